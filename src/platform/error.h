#pragma once
#include <stdexcept>
#include <string>

// The program's one user-facing error: a single sentence, shown as it stands.
class QuillfernError : public std::runtime_error {
public:
    explicit QuillfernError(const std::string& sentence) : std::runtime_error(sentence) {}
    std::string message() const { return what(); }
};
