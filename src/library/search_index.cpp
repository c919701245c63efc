/*
 * Keeps what analysis found per photo, with the named people, in memory, and moves both to and
 * from two files. Loading decodes each file whole or not at all; saving copies the data under the
 * lock, then encodes and writes the copy with that lock released. Searches go through a flat table
 * built from the entries, the people and the catalogue; a version and a set of stale keys decide
 * whether it is built again, mended row by row or used as it stands. The search methods expect the
 * caller to hold the lock, while the short accessors, saving and setting the people take it
 * themselves.
 */
#include "library/search_index.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "library/print_table.h"
#include "library/search_table.h"
#include "platform/damage_notice.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/json_text.h"

namespace k58 {

namespace {

// Far above what the index holds (a few kilobytes per photo for a million photos), low
// enough that a wrong file fails at once.
constexpr std::uint64_t kIndexReadLimit = 4096 * readLimit::kMiB;

// Widening float to double loses nothing, so readFloatMap narrows back to exactly the value that
// was stored.
Plist floatMap(const std::map<std::string, float>& m) {
    PlistDict d;
    d.reserve(m.size());
    for (const auto& [k, v] : m) d.emplace_back(k, Plist(double(v)));
    return Plist(std::move(d));
}

// A missing dictionary fails, an empty one succeeds. On failure `out` may already hold some pairs,
// so the caller has to drop it, as searchEntryFromPlist does.
bool readFloatMap(const Plist* p, std::map<std::string, float>& out) {
    if (!p || !p->dict()) return false;
    for (const auto& [k, v] : *p->dict()) {
        auto n = v.number();
        if (!n) return false;
        out[k] = float(*n);
    }
    return true;
}

// An optional data member: absent is fine, present must be data.
bool readData(const Plist* p, std::optional<std::string>& out) {
    if (!p) return true;
    if (!p->data()) return false;
    out = p->data()->bytes;
    return true;
}

}  // namespace

// "labels", "colours" and "faces" are written even when empty, because searchEntryFromPlist
// refuses an entry without them. The prints and the person are left out when unset, and their
// absence reads back as unset.
Plist toPlist(const SearchEntry& entry) {
    PlistDict d;
    d.emplace_back("labels", floatMap(entry.labels));
    d.emplace_back("colours", floatMap(entry.colours));
    if (entry.print) d.emplace_back("print", Plist(PlistData{*entry.print}));
    PlistArray faces;
    for (const auto& f : entry.faces) {
        PlistDict fd;
        PlistArray box;
        for (double v : f.box) box.emplace_back(v);
        fd.emplace_back("box", Plist(std::move(box)));
        if (f.print) fd.emplace_back("print", Plist(PlistData{*f.print}));
        if (f.person) fd.emplace_back("person", Plist(*f.person));
        faces.emplace_back(std::move(fd));
    }
    d.emplace_back("faces", Plist(std::move(faces)));
    return Plist(std::move(d));
}

// One bad value rejects the entry, and through decode() the whole index, so load() sets the file
// aside instead of continuing with part of it.
std::optional<SearchEntry> searchEntryFromPlist(const Plist& plist) {
    SearchEntry e;
    if (!plist.dict()) return std::nullopt;
    if (!readFloatMap(plist.find("labels"), e.labels) || !readFloatMap(plist.find("colours"), e.colours))
        return std::nullopt;
    if (!readData(plist.find("print"), e.print)) return std::nullopt;
    const Plist* faces = plist.find("faces");
    if (!faces || !faces->array()) return std::nullopt;
    for (const auto& f : *faces->array()) {
        FaceEntry face;
        const Plist* box = f.find("box");
        if (!box || !box->array()) return std::nullopt;
        for (const auto& v : *box->array()) {
            auto n = v.number();
            if (!n) return std::nullopt;
            face.box.push_back(*n);
        }
        if (!readData(f.find("print"), face.print)) return std::nullopt;
        if (const Plist* person = f.find("person")) {
            if (!person->string()) return std::nullopt;
            face.person = *person->string();
        }
        e.faces.push_back(std::move(face));
    }
    return e;
}

std::string encodePeople(const std::vector<Person>& people) {
    auto a = nlohmann::json::array();
    for (const auto& p : people) a.push_back({{"id", p.id}, {"name", p.name}});
    return a.dump();
}

// An empty array gives an empty list, which differs from none: load() takes the first as a good
// file and the second as damage. Further keys in an element are ignored.
std::optional<std::vector<Person>> decodePeople(std::string_view text) {
    auto j = parseJsonTextOrDiscarded(text);
    if (j.is_discarded() || !j.is_array()) return std::nullopt;
    std::vector<Person> out;
    for (const auto& e : j) {
        if (!e.is_object()) return std::nullopt;
        auto id = e.find("id"), name = e.find("name");
        if (id == e.end() || name == e.end() || !id->is_string() || !name->is_string()) return std::nullopt;
        out.push_back({id->get<std::string>(), name->get<std::string>()});
    }
    return out;
}

// Bytes 0 to 3 are the tag, 4 the kind, 5 to 8 the count, and the floats follow from 9. Two floats
// make 9 + 2 × 4 = 17 bytes, and 1.0 (0x3F800000) is stored as 00 00 80 3F. Shifting the bytes out
// keeps the form the same on any machine's byte order.
std::string encodePrint(const std::vector<float>& values, PrintKind kind) {
    std::string out = "k58p";
    out.push_back(char(kind));
    const auto n = std::uint32_t(values.size());
    for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xFF));
    for (float v : values) {
        const auto u = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(char((u >> (8 * i)) & 0xFF));
    }
    return out;
}

std::optional<PrintKind> printKind(std::string_view bytes) {
    // Nine bytes is the header alone. The count and the floats are not looked at here, so a kind
    // can come back for bytes that decodePrint refuses.
    if (bytes.size() < 9 || bytes.substr(0, 4) != "k58p") return std::nullopt;
    switch (PrintKind(std::uint8_t(bytes[4]))) {
    case PrintKind::pattern: return PrintKind::pattern;
    case PrintKind::faceNetwork: return PrintKind::faceNetwork;
    case PrintKind::faceRecognition: return PrintKind::faceRecognition;
    }
    return std::nullopt;
}

std::optional<std::vector<float>> decodePrint(std::string_view bytes) {
    if (!printKind(bytes)) return std::nullopt;
    std::uint32_t n = 0;
    // The cast through uint8_t matters where char is signed: byte 0x80 would otherwise widen to
    // 0xFFFFFF80 and set all the higher bits.
    for (int i = 0; i < 4; ++i) n |= std::uint32_t(std::uint8_t(bytes[5 + std::size_t(i)])) << (8 * i);
    // Checked before the vector is allocated, so a wrong count cannot ask for a huge one. A count
    // of 128 needs exactly 9 + 512 = 521 bytes. An empty print encodes but does not decode.
    if (n == 0 || bytes.size() != 9 + std::size_t(n) * 4) return std::nullopt;
    std::vector<float> out(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(bytes[9 + 4 * k + std::size_t(i)])) << (8 * i);
        out[k] = std::bit_cast<float>(u);
        // A single NaN would make every distance to this print NaN, and NaN compares false with
        // any threshold.
        if (!std::isfinite(out[k])) return std::nullopt;
    }
    return out;
}

// The vectors carry no kind, so only their lengths are checked and keeping kinds apart is left to
// the caller. For (1, 0) and (0, 1) the sum is 1 + 1 = 2 and the distance about 1.41.
std::optional<float> printDistance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size()) return std::nullopt;
    float sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// ---- the index ----

SearchIndex& SearchIndex::shared() {
    static SearchIndex index(supportDirectory());
    return index;
}

SearchIndex::SearchIndex(std::filesystem::path folder) : folder_(std::move(folder)) {
    // Registered before load(), which already reports a change for this map. The map's address is
    // what gets passed, and it holds for the object's life: load() replaces the contents, not the
    // map, and copying is deleted.
    keepPrints(&entries, true);
    load();
}

// The destructor's body runs before the members are destroyed, so the map is still alive at this
// call. Nothing is saved here; writing is left to save().
SearchIndex::~SearchIndex() { keepPrints(&entries, false); }

std::string SearchIndex::encode(const std::unordered_map<std::string, SearchEntry>& entries) {
    // Sorted by key, so the same index always gives the same bytes.
    std::map<std::string, const SearchEntry*> sorted;
    // Pointers spare a copy of each entry; they stay valid because `entries` is not changed while
    // this runs.
    for (const auto& [k, e] : entries) sorted.emplace(k, &e);
    PlistDict root;
    root.reserve(sorted.size());
    for (const auto& [k, e] : sorted) root.emplace_back(k, toPlist(*e));
    return writeBinaryPlist(Plist(std::move(root)));
}

std::optional<std::unordered_map<std::string, SearchEntry>> SearchIndex::decode(std::string_view bytes) {
    auto plist = readBinaryPlist(bytes);
    if (!plist || !plist->dict()) return std::nullopt;
    std::unordered_map<std::string, SearchEntry> out;
    out.reserve(plist->dict()->size());
    for (const auto& [k, v] : *plist->dict()) {
        auto e = searchEntryFromPlist(v);
        if (!e) return std::nullopt;
        out[k] = std::move(*e);
    }
    return out;
}

void SearchIndex::load() {
    std::lock_guard hold(lock);
    unsaved = false;
    tableVersion_.reset();
    printsChanged(&entries);
    // Kept aside and told once, in the words of what the user loses.
    auto keepAside = [](const std::filesystem::path& file, const std::string& sentence) {
        const auto aside = setAsideDamaged(file);
        noticeDamage(sentence + (aside ? "; the file is kept as \u201c" + aside->filename().string() + "\u201d."
                                       : "; the file is kept as it was."));
    };
    const FileRead index = readFile(indexFile(), kIndexReadLimit);
    // Two ways lead to setting the file aside: it could not be read, or it was read but did not
    // decode. A read that gives no bytes without being unreadable leaves the index empty and tells
    // the user nothing.
    bool indexRead = !index.unreadableFile();
    if (index) {
        auto e = decode(*index);
        if (e) entries = std::move(*e);
        indexRead = e.has_value();
    }
    if (!indexRead) keepAside(indexFile(), "The search index couldn't be read, so your photos are analysed again for search");
    // Handled apart from the index, so damage to one file leaves what was loaded from the other in
    // place.
    const FileRead people = readFile(peopleFile(), readLimit::store);
    bool peopleRead = !people.unreadableFile();
    if (people) {
        auto p = decodePeople(*people);
        if (p) peopleList = std::move(*p);
        peopleRead = p.has_value();
    }
    if (!peopleRead)
        keepAside(peopleFile(), "The names of the people in your photos couldn't be read, so their faces are unnamed");
}

std::optional<SearchEntry> SearchIndex::entry(const std::string& key) {
    std::lock_guard hold(lock);
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    // A copy, so the caller can go on using it after the lock is released and the entry replaced.
    return it->second;
}

// Takes the lock itself, and std::mutex is not recursive: a caller already holding it writes to
// `entries` and calls changed() instead, setting `unsaved` too, which changed() leaves alone.
void SearchIndex::store(const std::string& key, SearchEntry entry) {
    std::lock_guard hold(lock);
    entries[key] = std::move(entry);
    unsaved = true;
    changed(key);
}

void SearchIndex::changed(const std::string& key) {
    printsChanged(&entries);
    // With no version set, the next prepareTable builds from all the entries, so there is no row
    // to remember. A set version also means `table_` exists, since prepareTable creates it first.
    if (!tableVersion_) return;
    // Past a quarter of the table, building it again costs less than mending it row by row.
    if (tableStale_.size() > table_->size() / 4) tableVersion_.reset();
    else tableStale_.insert(key);
}

void SearchIndex::catalogueMarksChanged(CatalogueVersion version, const std::vector<std::string>& keys,
                                        const LibraryData& library) {
    // Only the very next revision of the same store can be mended: from 7, revision 8 is taken,
    // while 9 means a commit was missed. The version then stays at 7, and the next search finds it
    // different and builds again.
    if (!tableVersion_ || tableVersion_->store != version.store || tableVersion_->revision + 1 != version.revision)
        return;
    for (const auto& key : keys) table_->setTexts(key, library);
    tableVersion_ = version;
    // Dropping the version is how a rebuild is requested; it happens at the next prepareTable, not
    // here.
    if (table_->wasteful()) tableVersion_.reset();
}

std::vector<std::pair<std::string, double>> SearchIndex::rank(const std::vector<std::string>& words,
                                                              const LibraryData& library, CatalogueVersion version) {
    if (words.empty()) return {};
    prepareTable(library, version);
    return table_->rank(words);
}

std::vector<std::string> SearchIndex::rankedKeys(const std::vector<std::string>& words, const LibraryData& library,
                                                 CatalogueVersion version, bool* plain) {
    // Set before the early return, so the caller reads a defined value for an empty search too.
    if (plain) *plain = false;
    if (words.empty()) return {};
    prepareTable(library, version);
    return table_->rankedKeys(words, plain);
}

bool SearchIndex::prepareTable(const LibraryData& library, CatalogueVersion version) {
    if (!table_) table_ = std::make_unique<SearchTable>();
    // An unset version differs from every version, so each reset() elsewhere leads to a build
    // here.
    const bool build = tableVersion_ != version;
    if (build) {
        table_->build(library, entries, peopleList);
        tableVersion_ = version;
    } else {
        for (const auto& key : tableStale_) {
            const auto it = entries.find(key);
            // A key no longer in `entries` was erased, and the null pointer tells the table so.
            table_->setEntry(key, it == entries.end() ? nullptr : &it->second);
        }
    }
    // Right after a build as well, since build() has read the current entries, the stale ones
    // included.
    tableStale_.clear();
    return build;
}

std::size_t SearchIndex::count() {
    std::lock_guard hold(lock);
    return entries.size();
}

std::vector<Person> SearchIndex::people() {
    std::lock_guard hold(lock);
    return peopleList;
}

bool SearchIndex::hasUnsaved() {
    std::lock_guard hold(lock);
    return unsaved;
}

// `written` belongs to the file being written and is guarded by writeLock_. If copies 4 and 5 are
// taken and 5 lands first, `written` is 5 and 4 is dropped on arrival. It moves only after a
// successful write, so a failed 5 does not keep 4 out.
void SearchIndex::write(const std::filesystem::path& file, std::uint64_t generation, std::uint64_t& written,
                        const std::string& bytes) {
    std::lock_guard hold(writeLock_);
    if (generation < written) return;  // a newer copy is on disk already
    try {
        writeFileAtomically(file, bytes);
        written = generation;
    } catch (const QuillfernError&) {
        // Mirrored data: the in-memory index stays authoritative and a later save tries again.
    }
}

void SearchIndex::save() {
    std::unordered_map<std::string, SearchEntry> copy;
    std::uint64_t generation = 0;
    {
        std::lock_guard hold(lock);
        // The copy, the cleared flag and the number belong in one hold of the lock: a higher
        // number then always means a later copy, and a store() made during the encoding sets
        // `unsaved` again and keeps it set.
        copy = entries;
        unsaved = false;
        generation = ++saveGeneration_;
    }
    write(indexFile(), generation, savedGeneration_, encode(copy));
}

void SearchIndex::setPeople(std::vector<Person> people) {
    std::uint64_t generation = 0;
    {
        std::lock_guard hold(lock);
        // Copied, not moved, because `people` is encoded below after the lock is released.
        peopleList = people;
        generation = ++peopleGeneration_;
        // The table holds the names: it is built again at the next search.
        tableVersion_.reset();
    }
    write(peopleFile(), generation, peopleWritten_, encodePeople(people));
}

}  // namespace k58
