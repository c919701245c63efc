#pragma once
// Photos and files as the tests name them: a file URL (with a virtual copy's fragment when
// `copy` is set) and a small file made on the spot.
#include <filesystem>
#include <string>

#include <QUrl>

namespace k58::test {

QUrl urlOf(const std::filesystem::path& file, long long copy = 0);

// Writes `text` to the file, making its folders first.
void touch(const std::filesystem::path& file, const std::string& text = "x");

}  // namespace k58::test
