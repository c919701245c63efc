/*
 * Turns the library's data into the catalogue's JSON text and back. Writing encodes one member at
 * a time and then joins the texts under their names; the same `pretty` choice has to reach both
 * steps. Reading lets the JSON parser drive CatalogueReader, which puts finished entries straight
 * into the result and counts what it could not take, so damage shows up as a list of problems
 * beside the data that was read. CatalogueMember values serve as indexes into catalogueMemberNames
 * and the array of member texts, so these must keep one order.
 */
#include "library/catalogue_file.h"

#include "library/json_writer.h"
#include "platform/file_url.h"
#include "platform/json_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace k58 {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Writing

void writeJson(JsonWriter& out, const PhotoMeta& m) {
    // Keys are written in alphabetical order, here and in the two writers below. A member added
    // here has to be added to photoMetaFromJson too, or reading the file back would report it as
    // one it could not read.
    out.beginObject();
    out.key("caption");
    out.value(std::string_view(m.caption));
    out.key("flag");
    out.value(m.flag);
    out.key("keywords");
    out.textList(m.keywords);
    out.key("label");
    out.value(std::string_view(m.label));
    out.key("rating");
    out.value(m.rating);
    out.endObject();
}

void writeJson(JsonWriter& out, const KnownPhoto& k) {
    out.beginObject();
    out.key("added");
    out.value(k.added.sinceReference);
    out.key("camera");
    out.value(std::string_view(k.camera));
    out.key("iso");
    out.value(k.iso);
    out.key("lens");
    out.value(std::string_view(k.lens));
    out.key("raw");
    out.value(k.raw);
    out.key("size");
    out.value(k.size);
    if (k.taken) {
        out.key("taken");
        out.value(k.taken->sinceReference);
    }
    out.key("video");
    out.value(k.video);
    out.endObject();
}

void writeJson(JsonWriter& out, const SmartRules& r) {
    out.beginObject();
    out.key("camera");
    out.value(std::string_view(r.camera));
    out.key("editedOnly");
    out.value(r.editedOnly);
    out.key("flag");
    out.value(std::string_view(r.flag));
    out.key("isoMax");
    out.value(r.isoMax);
    out.key("isoMin");
    out.value(r.isoMin);
    out.key("keyword");
    out.value(std::string_view(r.keyword));
    out.key("kind");
    out.value(std::string_view(r.kind));
    out.key("label");
    out.value(std::string_view(r.label));
    out.key("lens");
    out.value(std::string_view(r.lens));
    out.key("minRating");
    out.value(r.minRating);
    if (r.takenAfter) {
        out.key("takenAfter");
        out.value(r.takenAfter->sinceReference);
    }
    if (r.takenBefore) {
        out.key("takenBefore");
        out.value(r.takenBefore->sinceReference);
    }
    out.endObject();
}

namespace {

// The entries of a hashed map in key order.
template <class Map>
std::vector<const typename Map::value_type*> sortedEntries(const Map& map) {
    // Pointers spare copying the entries, and hold only while the map is unchanged. Sorting makes
    // equal data give equal text, since a hashed map's own order is unspecified.
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    return entries;
}

template <class Map, class WriteValue>
void writeMap(JsonWriter& out, const Map& map, WriteValue&& writeValue) {
    out.beginObject();
    auto emit = [&](const auto& entry) {
        out.key(entry.first);
        writeValue(entry.second);
    };
    if constexpr (requires { map.key_comp(); }) {
        for (const auto& entry : map) emit(entry);
    } else {
        for (const auto* entry : sortedEntries(map)) emit(*entry);
    }
    out.endObject();
}

}  // namespace

bool writesPretty(const LibraryData& data) { return data.known.size() <= 3000; }

// Gives the member's value alone; assembleCatalogue adds its name and the commas. The kind of
// value written in each case must agree with isMapMember, which tells the reader whether to expect
// an object or a list.
std::string encodeCatalogueMember(const LibraryData& data, CatalogueMember member, bool pretty) {
    JsonWriter out(pretty, 1);
    switch (member) {
        case CatalogueMember::collections:
            writeMap(out, data.collections, [&](const auto& keys) { out.textList(keys); });
            break;
        case CatalogueMember::copies:
            writeMap(out, data.copies, [&](std::int64_t n) { out.value(n); });
            break;
        case CatalogueMember::imported: out.textList(data.imported); break;
        case CatalogueMember::known:
            out.reserve(data.known.size() * (pretty ? 260 : 170));
            writeMap(out, data.known, [&](const KnownPhoto& k) { writeJson(out, k); });
            break;
        case CatalogueMember::lastImport: out.textList(data.lastImport); break;
        case CatalogueMember::meta:
            out.reserve(data.meta.size() * (pretty ? 200 : 120));
            writeMap(out, data.meta, [&](const PhotoMeta& m) { writeJson(out, m); });
            break;
        case CatalogueMember::recentFolders: {
            // A folder whose name is not UTF-8 is written as its file URL, as a photo's key is.
            std::vector<std::string> stored;
            for (const std::string& folder : data.recentFolders) stored.push_back(storedPathText(folder));
            out.textList(stored);
            break;
        }
        case CatalogueMember::smart:
            writeMap(out, data.smart, [&](const SmartRules& r) { writeJson(out, r); });
            break;
    }
    return out.take();
}

// `members` must be in CatalogueMember order and already valid JSON, as the texts are pasted in
// unchanged. The total is an estimate for reserving memory and does not limit the result.
std::string assembleCatalogue(const std::array<std::string, catalogueMemberCount>& members, bool pretty) {
    std::size_t total = 16;
    for (int i = 0; i < catalogueMemberCount; ++i) total += members[i].size() + 24;
    std::string text;
    text.reserve(total);
    text.push_back('{');
    for (int i = 0; i < catalogueMemberCount; ++i) {
        if (i > 0) text.push_back(',');
        if (pretty) text.append("\n  ");
        text.push_back('"');
        text.append(catalogueMemberNames[i]);
        text.append(pretty ? "\": " : "\":");
        text.append(members[i]);
    }
    text.append(pretty ? "\n}\n" : "}");
    return text;
}

std::string encodeCatalogue(const LibraryData& data) {
    bool pretty = writesPretty(data);
    std::array<std::string, catalogueMemberCount> members;
    for (int i = 0; i < catalogueMemberCount; ++i)
        members[i] = encodeCatalogueMember(data, CatalogueMember(i), pretty);
    return assembleCatalogue(members, pretty);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Problems counted by kind, so a file with thousands of bad entries logs one short line.
class Problems {
public:
    // The texts serve as map keys, so they must not name the single damaged entry, or problems of
    // one kind would no longer add up. The list comes out in text order, not in the order met.
    void add(const std::string& what) { ++counts_[what]; }
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        for (const auto& [what, n] : counts_) out.push_back(n == 1 ? what : what + " (" + std::to_string(n) + " times)");
        return out;
    }

private:
    std::map<std::string, int> counts_;
};

// The library's is_number_integer is also true for unsigned values, hence the double test. An
// unsigned value above the signed maximum is refused instead of turning negative. Floats count
// when they have no fraction: 3.0 gives 3, 3.5 gives none.
std::optional<std::int64_t> wholeNumber(const json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::int64_t(u);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return std::int64_t(d);
    }
    return std::nullopt;
}

// Each reader sets `lossy` when the value was there but could not be taken as it is; a null
// is the same as a missing member and loses nothing.
void readInt64(const json& v, std::int64_t& field, bool& lossy) {
    if (v.is_null()) return;
    if (auto n = wholeNumber(v)) field = *n;
    else lossy = true;
}

// The range is checked before narrowing: 3000000000 is a whole number but does not fit a 32-bit
// int, so the field keeps its value and `lossy` is set.
void readInt(const json& v, int& field, bool& lossy) {
    if (v.is_null()) return;
    auto n = wholeNumber(v);
    if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max()) field = int(*n);
    else lossy = true;
}

void readText(json& v, std::string& field, bool& lossy) {
    if (v.is_null()) return;
    if (v.is_string()) field = std::move(v.get_ref<std::string&>());
    else lossy = true;
}

void readBool(const json& v, bool& field, bool& lossy) {
    if (v.is_null()) return;
    if (v.is_boolean()) field = v.get<bool>();
    else lossy = true;
}

void readDate(const json& v, std::optional<Date>& field, bool& lossy) {
    if (v.is_null()) return;
    if (v.is_number()) field = Date{v.get<double>()};
    else lossy = true;
}

// Texts of a list; an item that is not a text is left out alone.
void readTexts(json& v, std::vector<std::string>& field, bool& lossy) {
    if (v.is_null()) return;
    if (!v.is_array()) {
        lossy = true;
        return;
    }
    field.clear();
    field.reserve(v.size());
    for (auto& item : v) {
        if (item.is_string()) field.push_back(std::move(item.get_ref<std::string&>()));
        else lossy = true;
    }
}

}  // namespace

// Starts from the defaults, so a member that is missing, null or of the wrong type leaves its
// default in place. An unknown name sets `lossy` because it has no field here and the next save
// would not write it. The texts are moved out of `object`, which is spent afterwards.
PhotoMeta photoMetaFromJson(json& object, bool& lossy) {
    PhotoMeta m;
    for (auto& [name, v] : object.items()) {
        if (name == "rating") readInt(v, m.rating, lossy);
        else if (name == "flag") readInt(v, m.flag, lossy);
        else if (name == "keywords") readTexts(v, m.keywords, lossy);
        else if (name == "caption") readText(v, m.caption, lossy);
        else if (name == "label") readText(v, m.label, lossy);
        else lossy = true;
    }
    return m;
}

KnownPhoto knownPhotoFromJson(json& object, Date decodeTime, bool& lossy) {
    // The values follow the order of KnownPhoto's fields, so a change of order there has to be
    // made here too.
    KnownPhoto k{decodeTime, std::nullopt, {}, {}, 0, false, false, 0};
    for (auto& [name, v] : object.items()) {
        if (name == "added") {
            // Read into a temporary because `added` must end up with a value: a null or wrong one
            // leaves the decode time in place.
            std::optional<Date> added;
            readDate(v, added, lossy);
            if (added) k.added = *added;
        } else if (name == "taken") readDate(v, k.taken, lossy);
        else if (name == "camera") readText(v, k.camera, lossy);
        else if (name == "lens") readText(v, k.lens, lossy);
        else if (name == "iso") readInt64(v, k.iso, lossy);
        else if (name == "video") readBool(v, k.video, lossy);
        else if (name == "raw") readBool(v, k.raw, lossy);
        else if (name == "size") readInt64(v, k.size, lossy);
        else lossy = true;
    }
    return k;
}

SmartRules smartRulesFromJson(json& object, bool& lossy) {
    SmartRules r;
    for (auto& [name, v] : object.items()) {
        if (name == "minRating") readInt64(v, r.minRating, lossy);
        else if (name == "flag") readText(v, r.flag, lossy);
        else if (name == "editedOnly") readBool(v, r.editedOnly, lossy);
        else if (name == "kind") readText(v, r.kind, lossy);
        else if (name == "camera") readText(v, r.camera, lossy);
        else if (name == "lens") readText(v, r.lens, lossy);
        else if (name == "keyword") readText(v, r.keyword, lossy);
        else if (name == "isoMin") readInt64(v, r.isoMin, lossy);
        else if (name == "isoMax") readInt64(v, r.isoMax, lossy);
        else if (name == "takenAfter") readDate(v, r.takenAfter, lossy);
        else if (name == "takenBefore") readDate(v, r.takenBefore, lossy);
        else if (name == "label") readText(v, r.label, lossy);
        else lossy = true;
    }
    return r;
}

namespace {

// The index doubles as the CatalogueMember value; -1 stands for an unknown name and has to be
// tested for before the names are indexed with it.
int memberIndex(std::string_view name) {
    for (int i = 0; i < catalogueMemberCount; ++i)
        if (name == catalogueMemberNames[i]) return i;
    return -1;
}

// The members not named here are lists of texts. A new map member left out here would be reported
// as not being a list and passed over.
bool isMapMember(int m) {
    auto member = CatalogueMember(m);
    return member == CatalogueMember::meta || member == CatalogueMember::collections ||
           member == CatalogueMember::copies || member == CatalogueMember::known || member == CatalogueMember::smart;
}

std::string quoted(int m) { return std::string("\u201C") + catalogueMemberNames[m] + "\u201D"; }

// Reads the file's events as they come: the top two levels by hand, each entry of a map
// into a small JSON value that is then turned into its record, so one damaged entry loses
// only itself and a file that breaks off keeps what came before the break.
class CatalogueReader {
public:
    // Values, keys and brackets are judged in the same order: inside a value being passed over
    // (skip_) they change nothing but the depth; inside an entry (building_) they add to that
    // entry's tree; otherwise where_ says what they mean. Handlers return true to go on, and false
    // ends the parse. Both references must outlive the reader.
    CatalogueReader(LibraryData& out, Problems& problems, Date decodeTime)
        : out_(out), problems_(problems), decodeTime_(decodeTime) {}

    bool null() { return scalar(json()); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return scalar(json(v)); }
    bool binary(json::binary_t&) { return scalar(json()); }

    // A text in a list member goes straight into the list, so scalar() sees list items only when
    // they are not texts. Recent folders may be stored as file URLs and are turned back into
    // paths, the reverse of what encodeCatalogueMember does.
    bool string(std::string& v) {
        if (skip_ || building_ || where_ != Where::listItems) return scalar(json(std::move(v)));
        if (CatalogueMember(member_) == CatalogueMember::recentFolders) v = pathOfStoredText(v).native();
        list().push_back(std::move(v));
        return true;
    }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        if (skip_) return true;
        if (building_) {
            // Creates the member as null and remembers where it is for place() to fill. A name
            // given twice in one entry leads to the same member, so the later value wins.
            pending_ = &(*stack_.back())[k];
            return true;
        }
        if (where_ == Where::root) {
            // A member named twice is not refused: the second map adds to the entries of the first
            // and replaces those with equal keys, and a second list is appended.
            member_ = memberIndex(k);
            memberName_ = k;
            where_ = Where::member;
        } else if (where_ == Where::mapEntries) {
            entryKey_ = std::move(k);
        }
        return true;
    }

    // The state reached tells the cases apart: nothing read yet, a complete catalogue with text
    // after it, or a break in between. Entries finished before the break stay in the result; the
    // one being built is dropped, as it is stored only when it closes.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        if (where_ == Where::start)
            problems_.add("the file is not JSON");
        else if (where_ == Where::done)
            problems_.add("the file goes on after the catalogue");
        else
            problems_.add("the file breaks off or is damaged at byte " + std::to_string(position));
        return false;
    }

private:
    // The first brace leads from start to root. A key in root leads to member, where its value is
    // awaited; that value leads to mapEntries or listItems, or back to root if it is a scalar or
    // is passed over. Their closing bracket leads back to root, and closing root gives done.
    enum class Where { start, root, member, mapEntries, listItems, done };

    std::vector<std::string>& list() {
        switch (CatalogueMember(member_)) {
            case CatalogueMember::recentFolders: return out_.recentFolders;
            case CatalogueMember::lastImport: return out_.lastImport;
            default: return out_.imported;
        }
    }

    // Counts the bracket just opened. For [[1], 2] the depth goes 1, 2, 1, 0, and at 0 normal
    // reading resumes. A scalar needs no skipping, as it is over in one event.
    void startSkipping() { skip_ = 1; }

    bool open(bool object) {
        if (skip_) {
            ++skip_;
            return true;
        }
        if (building_) {
            json* made = place(object ? json::object() : json::array());
            stack_.push_back(made);
            return true;
        }
        switch (where_) {
            case Where::start:
                if (!object) {
                    problems_.add("the file holds no catalogue object");
                    return false;
                }
                where_ = Where::root;
                return true;
            case Where::member:
                where_ = Where::root;
                if (member_ < 0) {
                    problems_.add("an unknown member \u201C" + memberName_ + "\u201D");
                    startSkipping();
                } else if (object && isMapMember(member_)) {
                    where_ = Where::mapEntries;
                } else if (!object && !isMapMember(member_)) {
                    where_ = Where::listItems;
                } else {
                    problems_.add(quoted(member_) + (object ? " is not a list" : " is not an object"));
                    startSkipping();
                }
                return true;
            case Where::mapEntries: {
                auto member = CatalogueMember(member_);
                bool wantsObject = member == CatalogueMember::meta || member == CatalogueMember::known ||
                                   member == CatalogueMember::smart;
                bool wantsList = member == CatalogueMember::collections;
                // Copies want neither an object nor a list, so either one is a bad entry there;
                // their numbers arrive in scalar().
                if ((object && wantsObject) || (!object && wantsList)) {
                    building_ = true;
                    entry_ = object ? json::object() : json::array();
                    stack_.assign(1, &entry_);
                } else {
                    badEntry();
                    startSkipping();
                }
                return true;
            }
            case Where::listItems:
                badItem();
                startSkipping();
                return true;
            // No opening bracket arrives in the two states left: in root a value comes after a
            // key, which has moved on to member, and text after the end goes to parse_error.
            default:
                return true;
        }
    }

    bool close() {
        if (skip_) {
            --skip_;
            return true;
        }
        if (building_) {
            // The entry is complete when its own container, the first one on the stack, is popped;
            // only then is it turned into a record and stored.
            stack_.pop_back();
            if (stack_.empty()) {
                building_ = false;
                finishEntry();
            }
            return true;
        }
        if (where_ == Where::mapEntries || where_ == Where::listItems) where_ = Where::root;
        else if (where_ == Where::root) where_ = Where::done;
        return true;
    }

    bool scalar(json v) {
        if (skip_) return true;
        if (building_) {
            place(std::move(v));
            return true;
        }
        switch (where_) {
            case Where::start:
                problems_.add("the file holds no catalogue object");
                return false;
            case Where::member:
                where_ = Where::root;
                if (member_ < 0) problems_.add("an unknown member \u201C" + memberName_ + "\u201D");
                else if (!v.is_null()) problems_.add(quoted(member_) + (isMapMember(member_) ? " is not an object" : " is not a list"));
                return true;
            case Where::mapEntries:
                // A value that is not whole, such as 1.5, falls through to the bad entry; so does
                // null, which inside a map is not taken as missing.
                if (CatalogueMember(member_) == CatalogueMember::copies) {
                    if (auto n = wholeNumber(v)) {
                        out_.copies.insert_or_assign(std::move(entryKey_), *n);
                        return true;
                    }
                }
                badEntry();
                return true;
            case Where::listItems:
                badItem();
                return true;
            default:
                return true;
        }
    }

    // Puts a value into the innermost open container and returns where it lies. The address stays
    // good while the value is open, as an array takes its next item only after the one before it
    // has closed. A key sets pending_ afresh before each value of an object, so it is not used
    // after an array has moved its items.
    json* place(json&& v) {
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *pending_ = std::move(v);
        return pending_;
    }

    void badEntry() {
        const char* want = CatalogueMember(member_) == CatalogueMember::copies      ? "a whole number"
                           : CatalogueMember(member_) == CatalogueMember::collections ? "a list"
                                                                                    : "an object";
        problems_.add("an entry of " + quoted(member_) + " that is not " + want);
    }

    void badItem() { problems_.add("an item of " + quoted(member_) + " that is not a text"); }

    // Only the members for which open() sets building_ get here. A record with an unreadable
    // member is still stored with what could be read, and counts as one problem however many of
    // its members failed. An entry key met twice keeps the later record.
    void finishEntry() {
        bool lossy = false;
        switch (CatalogueMember(member_)) {
            case CatalogueMember::meta:
                out_.meta.insert_or_assign(std::move(entryKey_), photoMetaFromJson(entry_, lossy));
                break;
            case CatalogueMember::known:
                out_.known.insert_or_assign(std::move(entryKey_), knownPhotoFromJson(entry_, decodeTime_, lossy));
                break;
            case CatalogueMember::smart:
                out_.smart.insert_or_assign(std::move(entryKey_), smartRulesFromJson(entry_, lossy));
                break;
            case CatalogueMember::collections: {
                std::vector<std::string> keys;
                readTexts(entry_, keys, lossy);
                out_.collections.insert_or_assign(std::move(entryKey_), std::move(keys));
                break;
            }
            default: break;
        }
        if (lossy) problems_.add("a record of " + quoted(member_) + " with a member it could not read");
    }

    LibraryData& out_;
    Problems& problems_;
    Date decodeTime_;
    Where where_ = Where::start;
    int member_ = -1;
    std::string memberName_;
    std::string entryKey_;
    int skip_ = 0;  // depth inside a value being passed over
    bool building_ = false;
    json entry_;
    std::vector<json*> stack_;
    json* pending_ = nullptr;  // the member of the innermost object that the next value fills
};

}  // namespace

CatalogueRead readCatalogue(std::string_view text, Date decodeTime) {
    CatalogueRead result;
    Problems problems;
    if (!jsonNestsWithin(text)) {
        // Entries are built as trees and walked recursively: nothing of such a file is taken.
        result.problems = {"it is nested deeper than any catalogue"};
        return result;
    }
    CatalogueReader reader(result.data, problems, decodeTime);
    // The last argument makes text after the closing brace an error. The returned success flag is
    // not needed: a handler that returns false has added its problem first, and the data read
    // until then is kept.
    json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
    result.problems = problems.list();
    return result;
}

// A key without marks gives a shared default object, and nothing is added to the map. The
// reference can point into `data`, so it lasts only while that entry does.
const PhotoMeta& metaOf(const LibraryData& data, const std::string& key) {
    static const PhotoMeta none;
    auto it = data.meta.find(key);
    return it == data.meta.end() ? none : it->second;
}

}  // namespace k58
