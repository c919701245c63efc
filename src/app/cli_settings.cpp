#include "app/cli_settings.h"

#include "app/cli.h"
#include "platform/codec.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace k58::cli {

using nlohmann::json;

namespace {

// "KEY=VALUE" split at the first "=", both pieces non-empty.
std::optional<std::pair<std::string, std::string>> keyAndValue(const std::string& text) {
    const auto eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = text.substr(0, eq), value = text.substr(eq + 1);
    if (key.empty() || value.empty()) return std::nullopt;
    return std::pair{std::move(key), std::move(value)};
}

std::vector<std::string> dottedPath(const std::string& key) {
    std::vector<std::string> path;
    size_t start = 0;
    while (start <= key.size()) {
        const size_t dot = std::min(key.find('.', start), key.size());
        if (dot > start) path.push_back(key.substr(start, dot - start));
        start = dot + 1;
    }
    return path;
}

// A text stays a text; otherwise a number, then exactly true or false, else the text.
json newValue(const json* current, const std::string& value) {
    if (current && current->is_string()) return value;
    if (auto n = parseNumber(value)) return *n;
    if (value == "true") return true;
    if (value == "false") return false;
    return value;
}

// The writer refuses what JSON cannot hold, as the platform's serialiser does.
bool serialisable(const json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& item : value)
            if (!serialisable(item)) return false;
    return true;
}

// The edit in a "--settings" file; none, with a warning naming the file, when it cannot be used.
std::optional<EditSettings> settingsFile(const std::string& path) {
    const std::string named = "--settings file “" + path + "” ";
    const char* fallback = "; the default edit is used";
    const FileRead data = readFile(path, readLimit::recipe);
    if (!data) {
        warn(named + (data.refused() ? "can't be read (" + data.reason + ")" : std::string("doesn't exist")) + fallback);
        return std::nullopt;
    }
    auto read = EditSettings::decode(*data);
    if (!read) warn(named + "isn't an edit K-58 can read" + fallback);
    return read;
}

}  // namespace

FilmPreset filmValues(const EditSettings& edit) {
    FilmPreset p;
#define K58_COPY_FILM_FIELD(type, name, fallback) p.name = edit.name;
    K58_FILM_PRESET_FIELDS(K58_COPY_FILM_FIELD)
#undef K58_COPY_FILM_FIELD
    return p;
}

EditSettings applySetList(const EditSettings& edit, const std::vector<std::string>& sets) {
    if (sets.empty()) return edit;
    json object;
    try {
        object = json::parse(edit.json(false));
    } catch (const json::exception&) {
        return edit;
    }
    if (!object.is_object()) return edit;

    // What is passed over is named, so a misspelt key in a batch shows; the rest still applies.
    auto passedOver = [](const std::string& text, const char* why) {
        warn("--set “" + text + "” " + why + "; passed over");
    };
    const auto& known = EditSettings::fieldNames();
    for (const std::string& text : sets) {
        auto kv = keyAndValue(text);
        if (!kv) {
            passedOver(text, "isn't KEY=VALUE");
            continue;
        }
        const auto path = dottedPath(kv->first);
        if (path.empty() || std::find(known.begin(), known.end(), path[0]) == known.end()) {
            passedOver(text, "names no setting of the edit");
            continue;
        }
        if (path.size() == 1) {
            const json* current = object.contains(path[0]) ? &object[path[0]] : nullptr;
            object[path[0]] = newValue(current, kv->second);
            continue;
        }
        // Two levels at most; deeper pieces are not used.
        auto outer = object.find(path[0]);
        if (outer == object.end() || !outer->is_object() || !outer->contains(path[1])) {
            passedOver(text, "names no setting of the edit");
            continue;
        }
        (*outer)[path[1]] = newValue(&(*outer)[path[1]], kv->second);
    }

    std::optional<EditSettings> decoded;
    // A value that is not UTF-8 is written with replacement characters, as the recipe's own
    // writer does, rather than throwing out of the run.
    if (serialisable(object)) decoded = EditSettings::decode(object.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!decoded) {
        warn("--set values didn't apply; check names and values");
        return edit;
    }
    for (const std::string& text : sets)
        if (text.rfind("filmOn=", 0) == 0) return *decoded;
    if (!(filmValues(*decoded) == filmValues(edit))) decoded->filmOn = true;
    return *decoded;
}

EditSettings cliSettings(const LookReader& looks) {
    EditSettings edit;
    if (auto path = value("--settings")) {
        // A missing, unreadable or undecodable file leaves the defaults, with a warning.
        if (auto read = settingsFile(*path)) edit = *read;
    }
    if (auto id = value("--look")) {
        edit.lookID = *id;
        if (has("--film") && looks) {
            try {
                for (const Look& look : looks()) {
                    if (look.id != *id) continue;
                    if (look.film) {
                        look.film->apply(edit);
                        edit.filmOn = true;
                    }
                    break;
                }
            } catch (const std::exception&) {
                // Without the built-in looks the edit stays as it is.
            }
        }
    }
    return applySetList(edit, values("--set"));
}

std::optional<ExportFormat> outputFormat(const std::optional<std::string>& text) {
    return text ? exportFormatFromRaw(*text) : std::nullopt;
}

std::optional<ExportColorSpace> outputColorSpace(const std::optional<std::string>& text) {
    return text ? exportColorSpaceFromRaw(*text) : std::nullopt;
}

std::optional<ExportFormat> formatOfExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return ExportFormat::jpeg;
    if (ext == ".tif" || ext == ".tiff") return ExportFormat::tiff;
    if (ext == ".png") return ExportFormat::png;
    if (ext == ".heic" || ext == ".heif") return ExportFormat::heic;
    return std::nullopt;
}

std::optional<std::string> foreignImageType(const std::string& path) {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    if (formatOfExtension(path) || name.extension().empty()) return std::nullopt;
    if (isRawFileName(name)) return std::string("camera raw file");
    // The desktop's own table of file types knows every image type by its extension.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(name.string()), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || !type.name().startsWith(QStringLiteral("image/"))) return std::nullopt;
    const QString comment = type.comment();
    return (comment.isEmpty() ? type.name() : comment).toStdString();
}

const Look* lookByEdit(const std::vector<Look>& looks, const EditSettings& edit) {
    if (!edit.lookID || edit.lookID->empty()) return nullptr;
    for (const Look& look : looks)
        if (look.id == *edit.lookID) return &look;
    return nullptr;
}

}  // namespace k58::cli
