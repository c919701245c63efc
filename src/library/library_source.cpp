/*
 * Gives a library source its title, its hash and its JSON form, and reads that form back strictly.
 * The table of case names ties the parts together: its positions are the values of Kind, toJson
 * writes the name and fromJson turns the position it finds back into the case. Two small
 * predicates say which cases carry a text or a list, and both the hash and the JSON code follow
 * them.
 */
#include "library/library_source.h"

#include "library/calendar_index.h"
#include "platform/file_url.h"
#include "platform/json_read.h"

#include <array>

#include <nlohmann/json.hpp>

namespace k58 {
namespace {

using Kind = LibrarySource::Kind;
using nlohmann::json;
using jsonread::JsonDecodeError;

// Indexed by Kind, so the order must match the enum exactly. The names are also what stored
// sessions contain: renaming one makes older session text unreadable.
constexpr std::array<const char*, 10> kCaseNames{"folder", "files",  "collection", "smart", "all",
                                                 "edited", "picks", "lastImport", "date",  "found"};

// Which values a case carries.
bool hasText(Kind k) { return k == Kind::folder || k == Kind::collection || k == Kind::smart || k == Kind::date || k == Kind::found; }
// A found source is in both groups, as it has a title and a list; files has only the list.
bool hasPaths(Kind k) { return k == Kind::files || k == Kind::found; }

// Trailing slashes are ignored: "/a/b/" has its last other character at 3 and the slash before it
// at 2, which gives "b". A path of slashes alone gives "/", an empty one stays empty.
std::string lastPathComponent(const std::string& path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? "" : "/";
    const auto start = path.rfind('/', end);
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Depends on the order of the calls, so the same paths in another order generally hash
// differently, in line with equality.
void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

}  // namespace

const char* caseName(Kind kind) { return kCaseNames[std::size_t(kind)]; }

std::string LibrarySource::title() const {
    switch (kind) {
        case Kind::folder: return lastPathComponent(text);
        // Any count but one is spelled as a number, so an empty list reads "0 photos".
        case Kind::files: return paths.size() == 1 ? lastPathComponent(paths.front()) : std::to_string(paths.size()) + " photos";
        case Kind::collection:
        case Kind::smart:
        case Kind::found: return text;
        case Kind::date: return CalendarIndex::title(text);
        case Kind::all: return "All photos";
        case Kind::edited: return "Edited";
        case Kind::picks: return "Picks";
        case Kind::lastImport: return "Last import";
    }
    return {};
}

// Values a case does not carry are left out. Equal sources still hash alike, since equality
// compares the kind, the text and the paths. Whether a list is known to be plain enters neither.
std::size_t LibrarySource::hash() const {
    std::size_t h = 0;
    const std::hash<std::string> text_hash;
    mix(h, std::size_t(kind));
    if (hasText(kind)) mix(h, text_hash(text));
    if (hasPaths(kind)) {
        mix(h, paths.size());
        for (const auto& p : paths) mix(h, text_hash(p));
    }
    return h;
}

// A case without values still gets an empty object, as in {"all": {}}, because fromJson insists on
// one.
json toJson(const LibrarySource& source) {
    json payload = json::object();
    if (hasText(source.kind)) payload["_0"] = source.kind == Kind::folder ? storedPathText(source.text) : source.text;
    if (source.kind == Kind::files) payload["_0"] = source.paths.get();
    if (source.kind == Kind::found) payload["_1"] = source.paths.get();
    return json{{caseName(source.kind), std::move(payload)}};
}

LibrarySource fromJson(const json& j, LibrarySource*) {
    if (!j.is_object()) throw JsonDecodeError("a library source is not an object");
    std::optional<Kind> kind;
    int count = 0;
    // Counts the cases instead of stopping at the first: {"all": {}, "x": 1} is accepted, while {}
    // and {"all": {}, "picks": {}} both throw.
    for (std::size_t i = 0; i < kCaseNames.size(); ++i)
        if (j.contains(kCaseNames[i])) {
            kind = Kind(i);
            ++count;
        }
    if (count != 1) throw JsonDecodeError("Invalid number of keys found, expected one.");
    const json& payload = j.at(caseName(*kind));
    if (!payload.is_object()) throw JsonDecodeError(std::string("the values of ") + caseName(*kind) + " are not an object");
    auto texts = [](const json& list) {
        if (!list.is_array()) throw JsonDecodeError("expected a list of texts");
        std::vector<std::string> out;
        out.reserve(list.size());
        for (const auto& item : list) out.push_back(jsonread::text(item));
        return out;
    };
    LibrarySource source;
    source.kind = *kind;
    if (*kind == Kind::files) {
        source.paths = texts(jsonread::member(payload, "_0"));
    } else if (hasText(*kind)) {
        source.text = jsonread::text(payload, "_0");
        // Reverses the storedPathText that toJson applies to folders; the other texts are taken as
        // they are.
        if (*kind == Kind::folder) source.text = pathOfStoredText(source.text).native();
        if (*kind == Kind::found) source.paths = texts(jsonread::member(payload, "_1"));
    }
    return source;
}

}  // namespace k58
