#include "colour/grade_snapshot.h"

#include "edit/base64.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_name.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/log.h"
#include "platform/json_text.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace k58 {
namespace {

std::string isoDate(Clock::time_point when) {
    std::time_t seconds = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char text[80];  // room for any int fields, though real dates need 21
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Exactly "YYYY-MM-DDTHH:MM:SSZ" naming a real moment.
std::optional<Clock::time_point> parseIsoDate(const std::string& s) {
    if (s.size() != 20) return std::nullopt;
    const char* shape = "dddd-dd-ddTdd:dd:ddZ";
    for (size_t i = 0; i < 20; ++i)
        if (shape[i] == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i]) return std::nullopt;
    auto num = [&](size_t at, size_t n) { return std::stoi(s.substr(at, n)); };
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(5, 2) - 1;
    tm.tm_mday = num(8, 2);
    tm.tm_hour = num(11, 2);
    tm.tm_min = num(14, 2);
    tm.tm_sec = num(17, 2);
    std::tm wanted = tm;
    std::time_t t = ::timegm(&tm);
    // timegm normalises out-of-range fields (month 13, 31 February): refuse those.
    if (tm.tm_year != wanted.tm_year || tm.tm_mon != wanted.tm_mon || tm.tm_mday != wanted.tm_mday ||
        tm.tm_hour != wanted.tm_hour || tm.tm_min != wanted.tm_min || tm.tm_sec != wanted.tm_sec)
        return std::nullopt;
    // The clock counts nanoseconds: years before 1678 or after 2261 would wrap.
    using std::chrono::seconds;
    if (t < std::chrono::floor<seconds>(Clock::duration::min()).count() + 1 ||
        t > std::chrono::floor<seconds>(Clock::duration::max()).count() - 1)
        return std::nullopt;
    return Clock::from_time_t(t);
}

std::vector<GradeSnapshot> decodeFile(const std::string& bytes) {
    json j = parseJsonText(bytes);
    return jsonread::list(j, [](const json& e) { return decodeJson<GradeSnapshot>(e); });
}

}  // namespace

EditSettings GradeSnapshot::settings() const {
    if (auto s = EditSettings::decode(settingsJSON)) return *s;
    return EditSettings();
}

json toJson(const GradeSnapshot& s) {
    json j{{"id", s.id.text()},
           {"name", s.name},
           {"date", isoDate(s.date)},
           {"settingsJSON", base64Encode(s.settingsJSON)}};
    if (s.kind) j["kind"] = std::string(rawValue(*s.kind));
    return j;
}

GradeSnapshot fromJson(const json& j, GradeSnapshot*) {
    GradeSnapshot s;
    s.id = jsonread::uuid(jsonread::member(j, "id"));
    s.name = jsonread::text(j, "name");
    auto date = parseIsoDate(jsonread::text(j, "date"));
    if (!date) throw jsonread::JsonDecodeError("\"date\" is not an ISO 8601 date");
    s.date = *date;
    auto bytes = base64Decode(jsonread::text(j, "settingsJSON"));
    if (!bytes) throw jsonread::JsonDecodeError("\"settingsJSON\" is not Base64");
    s.settingsJSON = std::move(*bytes);
    if (const json* kind = jsonread::optionalMember(j, "kind"))
        s.kind = jsonread::enumFromName<SnapshotKind>(*kind, EnumNames<SnapshotKind>::raw);
    return s;
}

fs::path SnapshotStore::file(const QUrl& photo) {
    return EditStore::file(photo).replace_extension("snapshots.json");
}

bool SnapshotStore::save(const std::vector<GradeSnapshot>& snapshots, const QUrl& photo) {
    fs::path path = file(photo);
    // A file that did not read still holds the photo's snapshots: keep it aside rather than
    // replace or remove it.
    auto bytes = readFile(path, readLimit::record);
    bool damaged = bytes.unreadableFile();
    if (bytes) {
        try {
            decodeFile(*bytes);
        } catch (...) {
            damaged = true;
        }
    }
    if (damaged && !setAsideDamaged(path)) return false;
    if (snapshots.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
        return !ec;
    }
    json out = json::array();
    for (const auto& s : snapshots) out.push_back(toJson(s));
    try {
        writeJsonAtomically(path, out);
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("couldn't save the snapshots: ") + e.what());
        return false;
    }
}

std::vector<GradeSnapshot> SnapshotStore::load(const QUrl& photo) {
    fs::path path = file(photo);
    auto bytes = readFile(path, readLimit::record);
    auto tell = [&] {
        noticeDamage("The snapshots of \u201c" + photoFileName(photo) +
                     "\u201d couldn't be read, so none are shown; the file is kept as it was.");
    };
    if (bytes.refused()) logLine(bytes.problem + " The snapshots are not shown; the file is kept.");
    if (bytes.unreadableFile()) tell();
    if (!bytes) return {};
    try {
        return decodeFile(*bytes);
    } catch (...) {
        logLine("couldn't read the snapshots in " + path.string() + "; the file is kept");
        tell();
        return {};
    }
}

}  // namespace k58
