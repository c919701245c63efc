#pragma once
// File names of exported photos from an output's template.
#include <filesystem>
#include <optional>
#include <string>

#include "library/date.h"

class QUrl;

namespace k58 {

struct NameTemplate {
    // The file name, without extension, of one photo for one output. Tokens: {name} {date}
    // {seq} {look} {rating} {copy}; a virtual copy without "{copy}" gets "-N+1" appended;
    // the ten characters / : \ ? % * | " < > become "-"; spaces and tabs are trimmed. May be
    // empty; see fileName.
    static std::string make(const std::string& naming, const QUrl& source, int index,
                            const std::optional<std::string>& look, int rating, const std::optional<Date>& taken);
};

// The template an output's files are named by: its naming followed by its options' suffix,
// unless the naming already ends with that suffix (plain options made into an output carry it
// there).
std::string outputNaming(const std::string& naming, const std::string& suffix);

// A file name's stem with an output's suffix after it, made safe as make() makes names ("/"
// and its kin become "-"); the stem unchanged when the naming already ends with the suffix.
std::string stemWithSuffix(const std::string& stem, const std::string& naming, const std::string& suffix);

// A file name (without extension) that is safe as one component of a folder: make's result,
// or the source's own name (else "Photo") when that is empty, "." or "..".
std::string exportBaseName(const std::string& made, const QUrl& source);

// The folder an output writes into: `folder`, or the subfolder inside it. The subfolder is
// the user's text, so it is kept inside `folder` whatever it says: a leading "/" and any "."
// or ".." parts are dropped ("../../etc" and "/etc" both give folder/etc).
std::filesystem::path outputFolder(const std::filesystem::path& folder, const std::string& subfolder);

}  // namespace k58
