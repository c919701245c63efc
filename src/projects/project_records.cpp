#include "projects/project_records.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "looks/look_change.h"
#include "platform/file_url.h"
#include "platform/json_read.h"
#include "platform/json_text.h"
#include "platform/name_text.h"

#include <QString>
#include <QUrl>

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

ProjectTime projectNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string projectDateText(ProjectTime time) { return isoDate(LookDate(std::chrono::seconds(time))); }

std::optional<ProjectTime> parseProjectDate(std::string_view text) {
    auto date = parseIsoDate(text);
    if (!date) return std::nullopt;
    return date->time_since_epoch().count();
}

ProjectComment ProjectComment::make(std::string photo, std::string author, std::string text) {
    return {Uuid::random(), std::move(photo), std::move(author), std::move(text), projectNow(), false};
}

// ---- Coding ----

namespace {

ProjectTime dateMember(const json& object, const char* key) {
    auto time = parseProjectDate(jr::text(object, key));
    if (!time) throw jr::JsonDecodeError(std::string("\"") + key + "\" is not a date");
    return *time;
}

std::optional<json> parseObjectOrArray(std::string_view bytes) {
    auto value = parseJsonTextOrDiscarded(bytes);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

json commentJson(const ProjectComment& c) {
    return json{{"id", c.id.text()}, {"photo", c.photo},   {"author", c.author},
                {"text", c.text},    {"date", projectDateText(c.date)}, {"resolved", c.resolved}};
}

// JSON text holds no bytes that are not UTF-8: the original of a name that is not (a Latin-1
// card's) is written as its file URL, the bytes percent-encoded, and its name as that URL
// shows it; read back, the two name the file again. Other originals stay plain paths.
json photoJson(const ProjectPhoto& p) {
    if (isValidUtf8(p.original) && isValidUtf8(p.name)) return json{{"id", p.id}, {"name", p.name}, {"original", p.original}};
    const QUrl url = urlOfPath(p.original);
    return json{{"id", p.id}, {"name", url.fileName().toStdString()}, {"original", url.toString(QUrl::FullyEncoded).toStdString()}};
}

ProjectPhoto photoOf(const json& p) {
    ProjectPhoto photo{jr::text(p, "id"), jr::text(p, "name"), jr::text(p, "original")};
    // A plain original starts with "/": one that starts with "file:" is such a URL.
    if (photo.original.starts_with("file:")) {
        const QUrl url(QString::fromStdString(photo.original), QUrl::StrictMode);
        const std::filesystem::path path = url.isValid() ? pathOfUrl(url) : std::filesystem::path();
        if (!path.empty() && url.fileName().toStdString() == photo.name) {
            photo.original = path.string();
            photo.name = path.filename().string();
        }
    }
    return photo;
}

}  // namespace

std::string encodeProjectFile(const ProjectFile& file) {
    json photos = json::array();
    for (const auto& p : file.photos) photos.push_back(photoJson(p));
    json value{{"name", file.name}, {"created", projectDateText(file.created)}, {"owner", file.owner}, {"photos", std::move(photos)}};
    return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<ProjectFile> decodeProjectFile(std::string_view bytes) {
    auto value = parseObjectOrArray(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    try {
        ProjectFile file;
        file.name = jr::text(*value, "name");
        file.created = dateMember(*value, "created");
        file.owner = jr::text(*value, "owner");
        file.photos = jr::list(jr::member(*value, "photos"), photoOf);
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string encodeComments(const std::vector<ProjectComment>& comments) {
    json list = json::array();
    for (const auto& c : comments) list.push_back(commentJson(c));
    return list.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<std::vector<ProjectComment>> decodeComments(std::string_view bytes) {
    auto value = parseObjectOrArray(bytes);
    if (!value || !value->is_array()) return std::nullopt;
    try {
        return jr::list(*value, [](const json& c) {
            ProjectComment comment;
            comment.id = jr::uuid(jr::member(c, "id"));
            comment.photo = jr::text(c, "photo");
            comment.author = jr::text(c, "author");
            comment.text = jr::text(c, "text");
            comment.date = dateMember(c, "date");
            comment.resolved = jr::boolean(c, "resolved");
            return comment;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- Names ----

std::string personFolderName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/') c = '-';
    for (char& c : out)
        if (c == ':') c = '-';
    for (char& c : out) {
        if (c != '.') break;
        c = '-';
    }
    if (out.empty()) out = "-";
    return out;
}

bool isPhotoId(std::string_view text) {
    if (text.size() != 20) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}


bool acceptableOriginal(std::string_view original, std::string_view name) {
    if (original.size() < 2 || original.front() != '/' || name.empty()) return false;
    for (unsigned char c : original)
        if (c < 0x20 || c == 0x7f) return false;
    std::size_t start = 1;
    std::string_view last;
    while (start <= original.size()) {
        std::size_t end = original.find('/', start);
        if (end == std::string_view::npos) end = original.size();
        std::string_view step = original.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        last = step;
        start = end + 1;
    }
    return last == name;
}

std::optional<std::string> photoRecordProblem(const ProjectPhoto& photo) {
    if (!isPhotoId(photo.id)) return "its id \u201c" + photo.id + "\u201d is not a photo id";
    if (!acceptableOriginal(photo.original, photo.name))
        return "its original \u201c" + photo.original + "\u201d is not a plain path to \u201c" + photo.name + "\u201d";
    return std::nullopt;
}

namespace {

bool isLowerHex(std::string_view text, std::size_t size) {
    if (text.size() != size) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool containsWithoutCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < word.size() && same; ++j) {
            char c = text[i + j];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            same = c == word[j];
        }
        if (same) return true;
    }
    return false;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The stem without a last bracketed note of a copy: " (conflicted copy …)", " (conflict)",
// " (2)", nested brackets inside the note allowed.
std::optional<std::string_view> withoutCopyNote(std::string_view stem) {
    if (stem.empty() || stem.back() != ')') return std::nullopt;
    int depth = 0;
    for (std::size_t i = stem.size(); i-- > 0;) {
        if (stem[i] == ')') ++depth;
        else if (stem[i] == '(' && --depth == 0) {
            if (i < 2 || stem[i - 1] != ' ') return std::nullopt;
            std::string_view note = stem.substr(i + 1, stem.size() - i - 2);
            if (!containsWithoutCase(note, "conflict") && !allDigits(note)) return std::nullopt;
            return stem.substr(0, i - 1);
        }
    }
    return std::nullopt;
}

}  // namespace

bool isWriterId(std::string_view text) { return isLowerHex(text, 32); }

std::optional<std::string> conflictCopyOf(std::string_view fileName) {
    if (fileName.empty() || fileName.front() == '.') return std::nullopt;
    // A marker after the extension: "a.json.conflict".
    if (auto at = fileName.rfind(".json."); at != std::string_view::npos && at > 0 &&
                                            containsWithoutCase(fileName.substr(at + 6, 8), "conflict"))
        return std::string(fileName.substr(0, at + 5));
    // The extension stays after the marker in the other forms.
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view stem = fileName.substr(0, dot);
    const std::string ext(fileName.substr(dot));
    for (std::string_view marker : {std::string_view(".sync-conflict-"), std::string_view("_conflict-")})
        if (auto at = stem.find(marker); at != std::string_view::npos && at > 0)
            return std::string(stem.substr(0, at)) + ext;
    if (auto base = withoutCopyNote(stem)) return std::string(*base) + ext;
    // OneDrive keeps both by adding the machine's name: told apart only after an id.
    for (std::size_t idSize : {std::size_t(32), std::size_t(20)})
        if (stem.size() > idSize + 1 && stem[idSize] == '-' && isLowerHex(stem.substr(0, idSize), idSize))
            return std::string(stem.substr(0, idSize)) + ext;
    return std::nullopt;
}

bool sameFile(std::string_view a, std::string_view b) {
    auto normal = [](std::string_view p) {
        for (std::string_view prefix : {"/private/var/", "/private/etc/", "/private/tmp/"})
            if (p.substr(0, prefix.size()) == prefix) return p.substr(8);
        return p;
    };
    return normal(a) == normal(b);
}

}  // namespace k58
