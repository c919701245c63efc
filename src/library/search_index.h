#pragma once
// The search index: what analysis found in each photo of the library (labels, colour words,
// a visual print and the faces with their prints), keyed by photo key, and the named people.
// One shared object for the run behind one lock, kept in "Search index.plist" (a binary
// property list) and "People.json" in the support folder.
//
// A file that exists but does not read whole is set aside as "NAME (damaged)" before anything
// replaces it, so the naming work its faces carry is never written over. Saves are
// serialised: a save that took an older copy never lands after a newer one.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/library_data.h"
#include "platform/bplist.h"

namespace k58 {

class SearchTable;

struct FaceEntry {
    std::vector<double> box;            // x, y, width, height as fractions, origin top left
    std::optional<std::string> print;   // encoded print of the face's crop (encodePrint)
    std::optional<std::string> person;  // the id of the Person it was named as
    friend bool operator==(const FaceEntry&, const FaceEntry&) = default;
};

struct SearchEntry {
    std::map<std::string, float> labels;   // classifier identifier → confidence
    std::map<std::string, float> colours;  // colour word → share of the picture
    std::optional<std::string> print;      // encoded visual print of the photo
    std::vector<FaceEntry> faces;          // at most 8, in the finder's order
    friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
};

struct Person {
    std::string id;
    std::string name;
    friend bool operator==(const Person&, const Person&) = default;
};

// The plist form of an entry; decoding requires "labels", "colours" and "faces" (and "box"
// of each face) and fails on any value of the wrong type.
Plist toPlist(const SearchEntry& entry);
std::optional<SearchEntry> searchEntryFromPlist(const Plist& plist);

// "People.json": a compact array of {"id", "name"}; none when it does not decode (an
// element lacking either key fails the whole list).
std::string encodePeople(const std::vector<Person>& people);
std::optional<std::vector<Person>> decodePeople(std::string_view json);

// What made a print. The kind is the version byte of the stored form, so prints made by one
// descriptor are never compared with another's (an index read before the face network
// existed keeps its pattern prints, and they group only among themselves until re-read).
enum class PrintKind : std::uint8_t {
    pattern = 1,      // the classical brightness and gradient patterns
    // The face embedding network's print of a contrast-normalised crop, less the network's
    // answer to an empty input. Kind 2, its raw answer, told people apart poorly; entries
    // holding it are read again.
    faceNetwork = 3,
    // The face recognition network's print of the face aligned by its eyes and mouth.
    faceRecognition = 4,
};
// A print: a vector of floats made unit length, stored as "k58p" + the kind's byte + the
// count and the floats, little-endian.
std::string encodePrint(const std::vector<float>& values, PrintKind kind = PrintKind::pattern);
// The floats of a print of any kind; none when the bytes are no print.
std::optional<std::vector<float>> decodePrint(std::string_view bytes);
// The kind of a stored print; none when the bytes are no print.
std::optional<PrintKind> printKind(std::string_view bytes);
// The distance of two prints: the Euclidean distance of the unit vectors (0 the same, about
// 1.41 unrelated, 2 opposite); none when they differ in length or are empty.
std::optional<float> printDistance(const std::vector<float>& a, const std::vector<float>& b);

class SearchIndex {
public:
    // The run's index, loaded from the support folder at its first use (thread-safe).
    static SearchIndex& shared();

    // An index kept in `folder` ("Search index.plist" and "People.json" there), loaded now.
    explicit SearchIndex(std::filesystem::path folder);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    std::filesystem::path indexFile() const { return folder_ / "Search index.plist"; }
    std::filesystem::path peopleFile() const { return folder_ / "People.json"; }

    // Held for every read or write of the three fields below, only for a lookup, a store or a
    // copy; never across analysis, file work or a wait.
    std::mutex lock;
    std::unordered_map<std::string, SearchEntry> entries;
    std::vector<Person> peopleList;
    bool unsaved = false;

    // Short holds of the lock for the common uses.
    std::optional<SearchEntry> entry(const std::string& key);
    void store(const std::string& key, SearchEntry entry);  // sets unsaved
    std::size_t count();
    std::vector<Person> people();
    bool hasUnsaved();

    // LibrarySearch::rank of `words` over `library` and the entries, through a flat table
    // kept beside the entries: built again when the catalogue's version moves, one row
    // brought up to date for each entry changed since. The caller holds `lock`.
    std::vector<std::pair<std::string, double>> rank(const std::vector<std::string>& words,
                                                     const LibraryData& library, CatalogueVersion version);
    // The keys of the same photos in the same order; `plain`, when given, is set to whether
    // each is a plain path (plainStoredPath). The caller holds `lock`.
    std::vector<std::string> rankedKeys(const std::vector<std::string>& words, const LibraryData& library,
                                        CatalogueVersion version, bool* plain = nullptr);
    // Brings the table up to date for `library` at `version` as a search would, so a search
    // that follows answers at once; true when it was built again. The caller holds `lock`.
    bool prepareTable(const LibraryData& library, CatalogueVersion version);
    // Whether a search at `version` would answer from the table as it stands. The caller holds
    // `lock`.
    bool tableReady(CatalogueVersion version) const {
        return table_ && tableVersion_ == version && tableStale_.empty();
    }
    // The entry of `key` was changed or erased in `entries` directly. The caller holds `lock`.
    void changed(const std::string& key);
    // The catalogue reached `version` by one commit that changed the marks of `keys` and
    // added or removed no photo: when the table was built from the version just before, those
    // rows read their texts again from `library` (which may be newer still) and the table
    // stands for `version`; otherwise nothing changes. The caller holds `lock`.
    void catalogueMarksChanged(CatalogueVersion version, const std::vector<std::string>& keys,
                               const LibraryData& library);

    // Writes every entry atomically; clears unsaved. Failures are dropped (the next save
    // tries again).
    void save();
    // Replaces the people list and writes "People.json"; does not touch unsaved.
    void setPeople(std::vector<Person> people);

    // The bytes of the index file for these entries, and back (none when they do not read).
    static std::string encode(const std::unordered_map<std::string, SearchEntry>& entries);
    static std::optional<std::unordered_map<std::string, SearchEntry>> decode(std::string_view bytes);

private:
    void load();
    // Writes one file: the newest request wins, an older one that arrives late is dropped.
    void write(const std::filesystem::path& file, std::uint64_t generation, std::uint64_t& written,
               const std::string& bytes);

    std::filesystem::path folder_;
    // Under `lock`: the search table, the version it was built from and the entries changed
    // since.
    std::unique_ptr<SearchTable> table_;
    std::optional<CatalogueVersion> tableVersion_;
    std::unordered_set<std::string> tableStale_;
    std::mutex writeLock_;  // serialises file writes; never held with `lock`
    std::uint64_t saveGeneration_ = 0, savedGeneration_ = 0;
    std::uint64_t peopleGeneration_ = 0, peopleWritten_ = 0;
};

}  // namespace k58
