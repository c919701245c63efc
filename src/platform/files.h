#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

// ---- Reading a whole file ----

// The largest file of each kind that is read whole. Each is far above what the program
// writes, so no file of ours is ever refused, and low enough that a wrong file (a disk image
// given as a recipe) fails at once instead of filling memory. A file over its limit is
// refused, never read in part.
namespace readLimit {
inline constexpr std::uint64_t kMiB = 1ull << 20;
// A recipe: "--settings", edit files and their last good copies, ".k58" edit sidecars.
// Brush strokes make the largest; the bounded lists of a recipe stay within a few MB.
inline constexpr std::uint64_t recipe = 32 * kMiB;
// An edit history: up to 60 recipes.
inline constexpr std::uint64_t history = 256 * kMiB;
// Small records: look files ("look.json"), camera matches, grade snapshots.
inline constexpr std::uint64_t record = 16 * kMiB;
// Lists of records and other stores: presets and the other list stores (each preset holds a
// whole recipe), defaults, XMP sidecars (other programs keep histories and previews there).
inline constexpr std::uint64_t store = 64 * kMiB;
// The library catalogue ("Library.json"), and any file restored from a library backup:
// about a kilobyte for each of a million photos.
inline constexpr std::uint64_t catalogue = 1024 * kMiB;
// A ".cube" colour table: the largest accepted (256³ entries), each line up to about 60
// characters, with room for comments.
inline constexpr std::uint64_t cube = 1024 * kMiB;
}  // namespace readLimit

// Which version of a file is at a path: another process's replacement (a new file renamed
// into place) or rewrite differs in one of these.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0;
    bool exists = false;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of what is at `path` now (following a link); `exists` false when nothing is.
FileStamp fileStamp(const std::filesystem::path& path);

// What reading a whole file gave: the bytes, or none. `problem` says why when something is
// at the path but was not read (not a regular file, too large, unreadable); it stays empty
// when nothing is there.
struct FileRead : std::optional<std::string> {
    std::string problem;   // one sentence naming the file
    std::string reason;    // the same without the name: "it is a folder"
    bool regular = false;  // what is at the path is a regular file (or a link to one)
    FileStamp stamp;       // the version read, when it was read
    bool refused() const { return !has_value() && !problem.empty(); }
    // A regular file there that was not read (too large, unreadable): a store treats it like
    // a damaged one, set aside before anything replaces it. Anything else at the path (a
    // folder, a FIFO) is left where it is, and writing there fails.
    bool unreadableFile() const { return refused() && regular; }
    // Equal bytes (or both none), whatever the reason. Spelled out: std::optional's own
    // comparisons would take a FileRead for a value and never match none.
    friend bool operator==(const FileRead& a, const std::optional<std::string>& b) {
        return static_cast<const std::optional<std::string>&>(a) == b;
    }
    friend bool operator==(const FileRead& a, const FileRead& b) {
        return a == static_cast<const std::optional<std::string>&>(b);
    }
    // Exact matches for none and for text, which std::optional's own templates would tie with
    // the comparisons above.
    friend bool operator==(const FileRead& a, std::nullopt_t) { return !a.has_value(); }
    template <class Text>
        requires std::is_convertible_v<const Text&, std::string_view>
    friend bool operator==(const FileRead& a, const Text& b) {
        return a.has_value() && std::string_view(*a) == std::string_view(b);
    }
};

// Reads a whole regular file of at most `limit` bytes. A folder, FIFO, socket or device is
// refused without waiting on it (checked before opening, opened without blocking, checked
// again once open); so is a file over the limit.
FileRead readFile(const std::filesystem::path& path, std::uint64_t limit);

// For tests and tools reading back what they wrote: the largest limit. The program itself
// always names the limit of the kind it reads.
inline FileRead readFile(const std::filesystem::path& path) { return readFile(path, readLimit::catalogue); }

// ---- Writing a whole file ----

// A new file replacing `destination` whole. On Linux it is written unnamed in the
// destination's folder (O_TMPFILE) and named only once complete, then renamed into place,
// so a kill at any moment leaves the old file or the complete new one. Where the file
// system cannot make unnamed files, it is written under a temporary name of our own
// (".NAME.k58tmp-XXXXXXXX"); such temporaries older than a day are removed when a file is
// next written in that folder.
//
// The destination must be missing, a regular file, or a symbolic link to one (by default
// the link is kept and its target replaced; with LinkRule::replace the link itself is
// replaced by the new file); anything else (a folder, FIFO, device) is refused. A new file
// gets the ordinary permissions (0666 less the umask); a replaced file keeps its mode.
// Errors throw QuillfernError "Couldn't write NAME: REASON."; nothing is left behind.
enum class LinkRule { follow, replace };

class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& destination, bool makeFolders = false,
                        LinkRule links = LinkRule::follow);
    ~OutputFile();  // a file not committed disappears
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    // A path that opens the file being written, for writers that take a path (image
    // encoders, Exiv2). It may name nothing once the file is committed or dropped.
    const std::filesystem::path& writingPath() const { return writing_; }
    // Where the file goes: the destination, or the target of the link at the destination.
    const std::filesystem::path& destination() const { return destination_; }

    void write(std::string_view bytes);
    // Flushes the file to disk, names it and moves it over the destination.
    void commit();
    // The same, but only when nothing is at the destination by then: a copy that must never
    // replace a file. Throws "Couldn't write NAME: a file of that name is already there."
    void commitNew();

private:
    [[noreturn]] void fail(const std::string& reason) const;
    void linkInPlace(bool replacing);
    void flushToDisk();

    std::filesystem::path destination_, folder_, writing_;
    std::filesystem::path named_;  // our temporary name, when the file system can't do unnamed files
    int fd_ = -1;
    std::optional<unsigned> keepMode_;
    bool committed_ = false;
    bool replaceLink_ = false;  // a link at the destination is replaced, not followed
};

// Writes bytes to path whole through an OutputFile. Creates missing parent folders. Throws
// QuillfernError when the file cannot be written; the old file stays. A store inside the
// support folder is only ever a regular file there: a symbolic link in its place is
// replaced by the file (with a "K-58: " line), never written through to where it points.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// writeFileAtomically of the JSON pretty-printed (two-space indent, trailing newline).
void writeJsonAtomically(const std::filesystem::path& path, const nlohmann::json& value);

// Flushes a folder's entries to disk, so a name just made or renamed in it outlasts a power
// cut; quietly does nothing for a folder it cannot open.
void syncFolder(const std::filesystem::path& folder);

// Copies the regular files among `names` in `from` into a new folder `target`. The copy is
// made in a folder of our temporaries' pattern beside it (".NAME.k58tmp-XXXXXXXX"), flushed
// to disk and renamed into place only once complete, so a kill leaves no `target` or the
// whole one. Such work folders older than a day are removed first. Returns false, leaving
// nothing, when `target` exists or any copy fails.
bool copyIntoNewFolder(const std::filesystem::path& from, const std::vector<std::string>& names,
                       const std::filesystem::path& target);

// A folder made whole: written in a work folder of our temporaries' pattern beside
// `destination` (".NAME.k58tmp-XXXXXXXX") and put in place only by commit(), so a failure,
// a stop or a kill never leaves half a folder (a killed one's work folder goes a day later,
// when a folder is next made there). commit() puts it where nothing is, or in place of the
// folder there, which goes whole: the caller decides that folder may be replaced.
class OutputFolder {
public:
    // Makes the work folder (and the destination's missing parents). Throws QuillfernError
    // "Couldn't make the folder “NAME”: REASON.".
    explicit OutputFolder(const std::filesystem::path& destination);
    ~OutputFolder();  // not committed: the work folder goes with all it holds
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Where to write the folder's contents until it is committed.
    const std::filesystem::path& path() const { return work_; }
    const std::filesystem::path& destination() const { return destination_; }
    // Flushes the work folder and moves it to the destination. Throws QuillfernError
    // "Couldn't make the folder “NAME”: REASON." (the work folder then goes, and what was at
    // the destination stays).
    void commit();

private:
    [[noreturn]] void fail(const std::string& reason) const;
    std::filesystem::path destination_, work_;
    bool committed_ = false;
};

// Whether a file could be written at `destination`: its folder takes new files and nothing
// but a regular file (or a link to one) is there. Leaves nothing behind.
bool canWriteAt(const std::filesystem::path& destination);

// Moves a file that exists but failed to read out of the way, to "NAME (damaged)" beside
// it (numbered when taken), and logs a "K-58: " line, so a new save cannot replace what
// the user made. Returns the new path, or none when nothing was there or the move failed.
std::optional<std::filesystem::path> setAsideDamaged(const std::filesystem::path& path);

// The support folder: $QUILLFERN_SUPPORT when set, else "$XDG_DATA_HOME/K-58 Vela"
// ("~/.local/share/K-58 Vela" by default). Created when missing; a failure is ignored.
std::filesystem::path supportDirectory();
// The support folder a run without QUILLFERN_SUPPORT uses, whether or not this run does; not
// created.
std::filesystem::path defaultSupportDirectory();

// Whether `path` lies inside the support folder (compared as absolute paths, without
// following links).
bool insideSupportDirectory(const std::filesystem::path& path);

// Whether QUILLFERN_SUPPORT is set (a support or test run).
bool isSupportRun();

// The XDG configuration folder: "$XDG_CONFIG_HOME" when set, else "~/.config"; but in a
// support run without XDG_CONFIG_HOME, "config" inside the support folder, so that such a
// run writes nothing into the real home folder.
std::filesystem::path configHome();

namespace detail {
// For tests: write under temporary names as on a file system without unnamed files.
void useNamedTemporaries(bool on);
// Whether `name` is one of our temporaries (ours now, or an export's of earlier versions).
bool isOurTemporaryName(std::string_view name);
}  // namespace detail

}  // namespace k58
