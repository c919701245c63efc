#pragma once
// Photos and files as the tests name them: a file URL (with a virtual copy's fragment when
// `copy` is set) and a small file made on the spot.
#include <filesystem>
#include <string>

#include <QUrl>

namespace k58::test {

QUrl urlOf(const std::filesystem::path& file, long long copy = 0);

// A folder and a photo's name for the features that keep a photo's path or write beside it:
// a Latin-1 name (as an old camera card or a Windows share leaves it) in a Latin-1 folder and
// in a UTF-8 one, beside the same with UTF-8 names.
struct NamedPlace {
    const char* folder;
    const char* name;
};
inline constexpr NamedPlace namedPlaces[] = {
    {"d\xE9p\xF4t", "caf\xE9"},
    {"d\xC3\xA9p\xC3\xB4t", "caf\xE9"},
    {"d\xC3\xA9p\xC3\xB4t", "caf\xC3\xA9"},
};

// Writes `text` to the file, making its folders first.
void touch(const std::filesystem::path& file, const std::string& text = "x");

}  // namespace k58::test
