#pragma once
// What the library shows: a folder, a list of files, a collection, a smart collection, a
// calendar period, photos found elsewhere, or one of four fixed views. A small value with a
// title, equality, hashing and a JSON form (one member named after the case holding its
// values under "_0" and "_1"), the form the session keeps.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

// A list of paths that copies share: a found list holds tens of thousands, and the source is
// copied whole (the session writes it beside the window) where a copy of each path took
// several milliseconds. Never changed once made; an empty list holds nothing.
class SharedPaths {
public:
    SharedPaths() = default;
    SharedPaths(std::vector<std::string> paths)
        : list_(paths.empty() ? nullptr : std::make_shared<const std::vector<std::string>>(std::move(paths))) {}
    SharedPaths(std::initializer_list<std::string> paths) : SharedPaths(std::vector<std::string>(paths)) {}
    explicit SharedPaths(std::shared_ptr<const std::vector<std::string>> paths)
        : list_(paths && !paths->empty() ? std::move(paths) : nullptr) {}
    // Paths their maker knows to be plain, each its own catalogue key (plainStoredPath), so
    // a list of tens of thousands is not read through again to learn it.
    static SharedPaths plain(std::vector<std::string> paths) {
        SharedPaths out(std::move(paths));
        out.plain_ = true;
        return out;
    }
    bool knownPlain() const { return plain_ && list_; }

    const std::vector<std::string>& get() const { return list_ ? *list_ : none(); }
    operator const std::vector<std::string>&() const { return get(); }
    // The list itself, for work that keeps it beyond this source; null when empty.
    const std::shared_ptr<const std::vector<std::string>>& shared() const { return list_; }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const std::string& operator[](std::size_t i) const { return get()[i]; }
    const std::string& front() const { return get().front(); }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }

    friend bool operator==(const SharedPaths& a, const SharedPaths& b) { return a.list_ == b.list_ || a.get() == b.get(); }
    friend bool operator==(const SharedPaths& a, const std::vector<std::string>& b) { return a.get() == b; }

private:
    static const std::vector<std::string>& none() {
        static const std::vector<std::string> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<std::string>> list_;
    bool plain_ = false;
};

struct LibrarySource {
    // In declaration order; the order feeds the hash.
    enum class Kind : std::uint8_t { folder, files, collection, smart, all, edited, picks, lastImport, date, found };

    Kind kind = Kind::all;
    // folder: the folder's path; collection, smart: the name; date: the calendar key
    // ("yyyy", "yyyy-MM" or "yyyy-MM-dd"); found: the title. Empty for the other cases.
    std::string text;
    // files, found: the photos' paths, each optionally followed by "#copy-N"; empty otherwise.
    SharedPaths paths;

    static LibrarySource folder(std::string path) { return {Kind::folder, std::move(path), {}}; }
    static LibrarySource files(std::vector<std::string> paths) { return {Kind::files, {}, std::move(paths)}; }
    static LibrarySource collection(std::string name) { return {Kind::collection, std::move(name), {}}; }
    static LibrarySource smart(std::string name) { return {Kind::smart, std::move(name), {}}; }
    static LibrarySource all() { return {Kind::all, {}, {}}; }
    static LibrarySource edited() { return {Kind::edited, {}, {}}; }
    static LibrarySource picks() { return {Kind::picks, {}, {}}; }
    static LibrarySource lastImport() { return {Kind::lastImport, {}, {}}; }
    static LibrarySource date(std::string key) { return {Kind::date, std::move(key), {}}; }
    static LibrarySource found(std::string title, SharedPaths paths) {
        return {Kind::found, std::move(title), std::move(paths)};
    }

    // The name shown for it: a folder's last path component; one file's name or "N photos";
    // the collection's name; the calendar title of a date; the found title; "All photos",
    // "Edited", "Picks", "Last import".
    std::string title() const;
    // Fed the case's position, then its values (a list as its count and its elements).
    std::size_t hash() const;

    friend bool operator==(const LibrarySource&, const LibrarySource&) = default;
};

// The case's name as the single member of an object holding "_0" (and "_1" for found).
nlohmann::json toJson(const LibrarySource& source);
// Strict: exactly one member named after a case (other members ignored), its value an
// object with the case's values of the right kinds. Throws jsonread::JsonDecodeError;
// without exactly one case member its message is "Invalid number of keys found, expected one.".
LibrarySource fromJson(const nlohmann::json& json, LibrarySource*);

// The case's member name ("folder", "lastImport", ...).
const char* caseName(LibrarySource::Kind kind);

}  // namespace k58

template <>
struct std::hash<k58::LibrarySource> {
    std::size_t operator()(const k58::LibrarySource& source) const noexcept { return source.hash(); }
};
