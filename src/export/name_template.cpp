#include "export/name_template.h"

#include "edit/photo_url.h"
#include "platform/file_url.h"

#include <QUrl>

#include <cstdio>

namespace k58 {

namespace {

void replaceAll(std::string& s, const std::string& token, const std::string& value) {
    for (std::size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + value.size()))
        s.replace(at, token.size(), value);
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string stem(const QUrl& source) { return completeBaseNameBytes(pathOfUrl(source)); }

}  // namespace

std::string NameTemplate::make(const std::string& naming, const QUrl& source, int index,
                               const std::optional<std::string>& look, int rating, const std::optional<Date>& taken) {
    std::string s = naming.empty() ? "{name}" : naming;
    const long long copy = copyNumber(source);
    const std::tm day = taken.value_or(Date::now()).local();
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    char seq[32];
    std::snprintf(seq, sizeof seq, "%03d", index + 1);
    replaceAll(s, "{name}", stem(source));
    replaceAll(s, "{date}", date);
    replaceAll(s, "{seq}", seq);
    replaceAll(s, "{look}", look.value_or("Original"));
    replaceAll(s, "{rating}", std::to_string(rating));
    replaceAll(s, "{copy}", copy >= 1 ? std::to_string(copy + 1) : "");
    if (naming.find("{copy}") == std::string::npos && copy >= 1) s += "-" + std::to_string(copy + 1);
    for (char& c : s)
        if (std::string_view("/:\\?%*|\"<>").find(c) != std::string_view::npos) c = '-';
    return trimmed(s);
}

namespace {

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string outputNaming(const std::string& naming, const std::string& suffix) {
    const std::string base = naming.empty() ? "{name}" : naming;
    return suffix.empty() || endsWith(base, suffix) ? base : base + suffix;
}

std::string stemWithSuffix(const std::string& stem, const std::string& naming, const std::string& suffix) {
    if (suffix.empty() || endsWith(naming.empty() ? "{name}" : naming, suffix)) return stem;
    std::string safe = suffix;
    for (char& c : safe)
        if (std::string_view("/:\\?%*|\"<>").find(c) != std::string_view::npos) c = '-';
    return stem + safe;
}

std::string exportBaseName(const std::string& made, const QUrl& source) {
    auto usable = [](const std::string& s) { return !s.empty() && s != "." && s != ".."; };
    if (usable(made)) return made;
    const std::string own = stem(source);
    return usable(own) ? own : "Photo";
}

std::filesystem::path outputFolder(const std::filesystem::path& folder, const std::string& subfolder) {
    std::filesystem::path out = folder;
    for (const auto& part : std::filesystem::path(subfolder).relative_path()) {
        const std::string p = part.string();
        if (p.empty() || p == "." || p == "..") continue;
        out /= part;
    }
    return out;
}

}  // namespace k58
