/*
 * Finds memory cards and the photos on them, works out a destination path for each file not
 * skipped as a duplicate, and copies the files one by one. The functions share no state and form a
 * chain: scan's sorted list goes into plan, and plan's pairs and signatures go into copy, which
 * hands back the signatures of the files that went through. Planning writes nothing to disk, so
 * the names it picks are known to be free only at that moment.
 */
#include "import/importer.h"

#include "library/known_photo.h"
#include "library/photo_library.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"

#include <QCryptographicHash>
#include <QStorageInfo>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <map>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// Part of what a signature means: with another size here, larger files could hash differently and
// no longer match signatures stored before.
constexpr std::int64_t kEdge = 64 * 1024;

std::int64_t sizeOf(const fs::path& file) {
    std::error_code ec;
    const auto n = fs::file_size(file, ec);
    return ec ? -1 : std::int64_t(n);
}

// Closes its descriptor on every way out of a scope, exceptions included. It must not be copied,
// as both copies would close the same number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Fills exactly `size` bytes or fails. pread may return less than asked, so the loop moves on by
// what came; a file that ends too early gives false.
bool readAt(int fd, char* data, std::int64_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// 16 hex digits of SHA-256 over the first and last 64 KB; empty when unreadable.
std::string contentPart(const fs::path& file, std::int64_t size) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe with no writer.
    Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0 || size < 0) return {};
    std::string head(size_t(std::min(size, kEdge)), '\0');
    if (!readAt(f.fd, head.data(), std::int64_t(head.size()), 0)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(head.data(), qsizetype(head.size())));
    // The tail starts no earlier than the head ends, so no byte is hashed twice: a 100 KB file
    // gives 64 KB and then its last 36 KB, a 200 KB file 64 KB and then the 64 KB from offset 136
    // KB.
    if (size > kEdge) {
        const std::int64_t tailSize = std::min(kEdge, size - kEdge);
        std::string tail(size_t(tailSize), '\0');
        if (!readAt(f.fd, tail.data(), tailSize, size - tailSize)) return {};
        hash.addData(QByteArrayView(tail.data(), qsizetype(tail.size())));
    }
    // An empty file still gets 16 digits, the hash of no bytes, so an empty result means failure
    // alone.
    return hash.result().toHex().left(16).toStdString();
}

std::string dayText(const std::tm& t) {
    char s[48];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return s;
}

}  // namespace

std::vector<fs::path> Importer::mountedVolumes() {
    std::vector<fs::path> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        const fs::path root = v.rootPath().toStdString();
        if (root.filename().string().rfind('.', 0) == 0) continue;
        out.push_back(root);
    }
    return out;
}

std::vector<fs::path> Importer::cards(const std::vector<fs::path>& volumes) {
    std::vector<fs::path> out;
    for (const fs::path& v : volumes) {
        std::error_code ec;
        if (fs::exists(v / "DCIM", ec)) out.push_back(v);
    }
    return out;
}

namespace {

// Folders that other systems keep on a drive beside the user's photos, holding files that
// are not the user's to import: Windows' recycle bins (deleted photos under new names) and
// index, a Synology NAS's thumbnails (a JPEG set per photo), recycle bin and snapshots
// (every photo again); and a Sony card's thumbnail of each clip. Hidden folders are skipped by
// their dot.
bool sameFolderName(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal takes its length from `a` alone. The casts are
    // needed as tolower is undefined for most negative values, which bytes of UTF-8 names can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool systemFolder(const fs::path& folder) {
    const std::string name = folder.filename().string();
    for (std::string_view known : {"$RECYCLE.BIN", "RECYCLER", "System Volume Information", "@eaDir", "#recycle",
                                   "#snapshot"})
        if (sameFolderName(name, known)) return true;
    return sameFolderName(name, "THMBNL") && sameFolderName(folder.parent_path().filename().string(), "M4ROOT");
}

}  // namespace

std::vector<fs::path> Importer::scan(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind('.', 0) == 0 || (it->is_directory(ec) && systemFolder(it->path()))) {
            // Leaving out the entry is not enough: without this call the next increment would go
            // down into the folder.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec) && PhotoLibrary::isPhoto(it->path())) found.push_back(it->path());
    }
    PhotoLibrary::sortByPath(found);
    return found;
}

std::string Importer::shortSignature(const fs::path& file) {
    const std::int64_t size = sizeOf(file);
    return file.filename().string() + "|" + std::to_string(std::max<std::int64_t>(size, 0));
}

std::string Importer::signature(const fs::path& file) {
    const std::int64_t size = sizeOf(file);
    return file.filename().string() + "|" + std::to_string(std::max<std::int64_t>(size, 0)) + "|" +
           contentPart(file, size);
}

bool Importer::isKnown(const fs::path& file, const std::set<std::string>& known) {
    return known.contains(signature(file)) || known.contains(shortSignature(file));
}

ImportPlan Importer::plan(const std::vector<fs::path>& files, const ImportSettings& settings,
                          const std::set<std::string>& known, Date now) {
    ImportPlan plan;
    const fs::path root = settings.destination;
    // Numbers run per day and start at 0001 in each plan. A file skipped as known uses none.
    std::map<std::string, int> counters;
    // Destinations given out so far. They are not on disk yet, so exists() cannot see them: when
    // two folders of a card both hold a DSC01234.JPG of one day and names are kept, this set makes
    // the second DSC01234-2.JPG.
    std::set<fs::path> planned;
    for (const fs::path& source : files) {
        if (settings.skipDuplicates && isKnown(source, known)) {
            ++plan.duplicates;
            continue;
        }
        const std::optional<Date> taken = KnownPhoto::read(urlOfPath(source)).taken;
        const std::tm when = taken.value_or(now).local();
        const std::string day = dayText(when), year = day.substr(0, 4);
        fs::path folder = root;
        if (settings.folders == ImportFolders::byDate) folder /= day;
        else if (settings.folders == ImportFolders::byYearAndDate) folder = folder / year / day;
        const std::string ext = source.extension().string();
        const std::string stem = source.stem().string();
        std::string base = stem;
        if (settings.naming == ImportNaming::dateSequence) {
            char n[32];
            std::snprintf(n, sizeof n, "%04d", ++counters[day]);
            base = day + "_" + n;
        } else if (settings.naming == ImportNaming::dateName) {
            base = day + "_" + stem;
        }
        fs::path candidate = folder / (base + ext);
        std::error_code ec;
        if (settings.skipDuplicates && fs::exists(candidate, ec)) {
            // The same photo already there: same size and same content at both ends.
            const std::int64_t size = sizeOf(source);
            // Contents are read only when the sizes agree. The test for empty is needed because
            // two unreadable files both give an empty content part and would pass as equal.
            if (size >= 0 && sizeOf(candidate) == size && contentPart(candidate, size) == contentPart(source, size) &&
                !contentPart(source, size).empty()) {
                ++plan.duplicates;
                continue;
            }
        }
        for (int n = 2; fs::exists(candidate, ec) || planned.contains(candidate); ++n)
            candidate = folder / (base + "-" + std::to_string(n) + ext);
        planned.insert(candidate);
        plan.pairs.emplace_back(source, candidate);
        // Signed from the source, under the card's own file name, since that is what a later
        // import looks up. Both lists must grow together, as copy matches them by index.
        plan.signatures.push_back(signature(source));
    }
    return plan;
}

// Reads up to 4 MB at a time and looks for a stop before each read, so a stop takes effect within
// one buffer. commitNew is reached only after a read has returned 0, the end of the source.
bool Importer::copyFile(const fs::path& from, const fs::path& to, std::stop_token stop) {
    Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0) throw QuillfernError("Couldn't read " + from.filename().string() + ": " + std::strerror(errno) + ".");
    OutputFile out(to);
    std::string buffer(size_t(4) << 20, '\0');
    for (;;) {
        if (stop.stop_requested()) return false;  // the unnamed file goes with `out`
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw QuillfernError("Couldn't read " + from.filename().string() + ": " + std::strerror(errno) + ".");
        if (n == 0) break;
        out.write(std::string_view(buffer.data(), size_t(n)));
    }
    out.commitNew();
    return true;
}

// `ok` decides each file's outcome. Exceptions are caught per file and counted, so one failure
// does not end the run, and `copied` and `signatures` get their entries together.
ImportCopies Importer::copy(const ImportPlan& plan, const fs::path& destinationRoot,
                            const std::optional<fs::path>& backup, const std::function<void(int, int)>& progress,
                            std::stop_token stop) {
    ImportCopies result;
    const int total = int(plan.pairs.size());
    for (int i = 0; i < total; ++i) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        const auto& [source, dest] = plan.pairs[size_t(i)];
        bool ok = false;
        try {
            std::error_code ec;
            fs::create_directories(dest.parent_path(), ec);
            if (ec) throw QuillfernError(ec.message());
            if (!copyFile(source, dest, stop)) {
                // Leaves before the counting below: a file stopped in this first copy is neither
                // copied nor failed, and progress is not called for it.
                result.stopped = true;
                break;
            }
            ok = true;
            if (backup) {
                // The path below the destination root, taken lexically.
                fs::path relative = dest.lexically_relative(destinationRoot);
                // For /P/2026-11-30/a.jpg under the root /P the path is 2026-11-30/a.jpg. One
                // outside the root would start with ".." and lead out of the backup folder, so its
                // bare file name is used.
                if (relative.empty() || *relative.begin() == "..") relative = dest.filename();
                const fs::path target = *backup / relative;
                fs::create_directories(target.parent_path(), ec);
                if (!fs::exists(fs::symlink_status(target, ec))) ok = copyFile(source, target, stop);
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok) {
            result.copied.push_back(dest);
            result.signatures.push_back(plan.signatures[size_t(i)]);
        } else {
            ++result.failed;
        }
        if (progress) progress(i + 1, total);
        // A file that went through is not cut short here; the check at the top of the loop ends
        // the run instead. A stop that comes once the last file is done therefore leaves `stopped`
        // false.
        if (stop.stop_requested() && !ok) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

// Zero counts are left out: 1 copied, 0 failed, no backup and 3 duplicates give "Imported 1 file,
// 3 already imported".
std::string Importer::report(int copied, int failed, bool backup, int duplicates) {
    std::string s = "Imported " + std::to_string(copied) + " file" + (copied == 1 ? "" : "s");
    if (failed >= 1) s += ", " + std::to_string(failed) + " failed";
    if (backup) s += ", with a backup copy";
    if (duplicates >= 1) s += ", " + std::to_string(duplicates) + " already imported";
    return s;
}

std::string Importer::nothingNew(int duplicates) {
    if (duplicates < 1) return "Nothing new to import.";
    return "Nothing new to import: " + std::string(duplicates == 1 ? "the file was" : "all " + std::to_string(duplicates) + " files were") +
           " imported before.";
}

}  // namespace k58
