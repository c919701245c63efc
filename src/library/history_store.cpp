/*
 * Keeps two JSON arrays beside a photo's edit file: its undo steps, and the names given to changes
 * from one edit to another. Both writers look at the file on disk first, set it aside if it can't
 * be read or isn't an array, and write nothing if that fails. The steps are then rewritten whole
 * from the caller's list, while a name is appended to those already stored. Loading drops single
 * entries that don't fit and keeps the rest.
 */
#include "library/history_store.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {

fs::path HistoryStore::file(const QUrl& photo) {
    fs::path edit = EditStore::file(photo);
    return edit.replace_extension("history.json");
}

namespace {

// Valid JSON of another shape, such as an object, is refused as well as broken text; the elements
// are not looked at. Empty text gives false too, so callers test for an empty file first and
// simply write over it.
bool isHistory(const std::string& bytes) {
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string::npos && bytes[first] == '[' && acceptJsonText(bytes);
}

}  // namespace

void HistoryStore::save(const std::vector<EditSettings>& steps, const QUrl& photo) {
    const fs::path path = file(photo);
    // This comes before the test for empty steps, so a damaged file is set aside rather than
    // removed. When it can't be moved, returning leaves it untouched.
    if (auto old = readFile(path, readLimit::history); old.unreadableFile() || (old && !old->empty() && !isHistory(*old))) {
        if (!setAsideDamaged(path)) return;
    }
    if (steps.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
        return;
    }
    std::string data = "[";
    // With 75 steps and a limit of 60, `from` is 15 and steps 15 to 74 are written.
    const std::size_t from = steps.size() > limit ? steps.size() - limit : 0;
    for (std::size_t i = from; i < steps.size(); ++i) {
        std::string step = steps[i].json(false);
        if (step.empty()) continue;
        // Testing the text rather than `i` keeps the commas right when the first steps were
        // skipped as empty.
        if (data.size() > 1) data += ',';
        data += step;
    }
    data += ']';
    try {
        writeFileAtomically(path, data);
    } catch (const std::exception& e) {
        logLine(std::string("an edit history couldn't be saved: ") + e.what());
    }
}

std::vector<EditSettings> HistoryStore::load(const QUrl& photo) {
    std::vector<EditSettings> steps;
    auto bytes = readFile(file(photo), readLimit::history);
    if (!bytes) return steps;
    const auto parsed = parseJsonTextOrDiscarded(*bytes);
    if (!parsed.is_array()) {
        if (bytes->empty()) return steps;
        const std::string name = fileOnly(photo).fileName().toStdString();
        logLine("the edit history of " + name + " is damaged; it starts anew, and the file is kept aside when it is saved");
        noticeDamage("The edit history of \u201c" + name + "\u201d is damaged, so undo starts from its edit as it is.");
        return steps;
    }
    steps.reserve(parsed.size());
    for (const auto& element : parsed) {
        if (!element.is_object()) continue;
        if (auto step = EditSettings::decode(element.dump())) steps.push_back(std::move(*step));
    }
    return steps;
}

fs::path HistoryNames::file(const QUrl& photo) {
    fs::path edit = EditStore::file(photo);
    return edit.replace_extension("steps.json");
}

// The key is the first 32 of SHA-256's 64 hex digits. It rests on the exact text of json(false):
// if that text changes, names stored under the old keys no longer match.
std::string HistoryNames::key(const EditSettings& edit) {
    const std::string form = edit.json(false);
    return QCryptographicHash::hash(QByteArray::fromStdString(form), QCryptographicHash::Sha256).toHex().left(32).toStdString();
}

namespace {

// load() reads the three members without checking them, so the filter here must keep guaranteeing
// that they are strings.
nlohmann::json namesOf(const std::string& bytes) {
    auto parsed = parseJsonTextOrDiscarded(bytes);
    nlohmann::json out = nlohmann::json::array();
    if (!parsed.is_array()) return out;
    for (auto& e : parsed)
        if (e.is_object() && e.value("from", nlohmann::json()).is_string() && e.value("to", nlohmann::json()).is_string() &&
            e.value("name", nlohmann::json()).is_string())
            out.push_back(std::move(e));
    return out;
}

}  // namespace

void HistoryNames::add(const QUrl& photo, const EditSettings& from, const EditSettings& to, const std::string& name) {
    const fs::path path = file(photo);
    nlohmann::json names = nlohmann::json::array();
    if (auto old = readFile(path, readLimit::record); old.unreadableFile() || (old && !old->empty() && !isHistory(*old))) {
        if (!setAsideDamaged(path)) return;
    } else if (old) {
        names = namesOf(*old);
    }
    names.push_back({{"from", key(from)}, {"to", key(to)}, {"name", name}});
    if (names.size() > limit) names.erase(names.begin(), names.begin() + std::ptrdiff_t(names.size() - limit));
    try {
        writeFileAtomically(path, names.dump(2));
    } catch (const std::exception& e) {
        logLine(std::string("the names of an edit history couldn't be saved: ") + e.what());
    }
}

HistoryNames::Table HistoryNames::load(const QUrl& photo) {
    Table out;
    auto bytes = readFile(file(photo), readLimit::record);
    if (!bytes) return out;
    // add() doesn't look for an earlier name of the same change; as the newest stands last, it
    // overwrites the older one here.
    for (const auto& e : namesOf(*bytes)) out[{e["from"].get<std::string>(), e["to"].get<std::string>()}] = e["name"].get<std::string>();
    return out;
}

}  // namespace k58
