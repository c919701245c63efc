#pragma once
// Importing from cards and folders, the part that touches no catalogue: finding cards,
// listing what a folder holds, the files' import signatures, the copy plan, and running it.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "import/import_settings.h"
#include "library/date.h"

namespace k58 {

struct ImportPlan {
    // (source, destination) per file to copy, in the order of the input.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pairs;
    // The import signature of each pair's source (signature()).
    std::vector<std::string> signatures;
    // Sources left out as imported before or already at their destination.
    int duplicates = 0;
    bool empty() const { return pairs.empty(); }
};

struct ImportCopies {
    std::vector<std::filesystem::path> copied;  // destinations, in plan order
    std::vector<std::string> signatures;        // of their sources
    int failed = 0;
    bool stopped = false;  // cancelled: the files after the last copied one were not tried
};

struct Importer {
    // The roots of the mounted volumes, in the system's order (hidden ones left out).
    static std::vector<std::filesystem::path> mountedVolumes();
    // Of those volumes, the ones whose root holds "DCIM": memory cards.
    static std::vector<std::filesystem::path> cards(const std::vector<std::filesystem::path>& volumes = mountedVolumes());
    // The photos, raw files and clips under a folder, recursively, hidden files and folders
    // left out, sorted by full path as a file manager sorts (IMG_2 before IMG_10).
    static std::vector<std::filesystem::path> scan(const std::filesystem::path& folder);

    // "NAME|SIZE|CONTENT": the file name, its size and 16 hex digits of SHA-256 over its first
    // and last 64 KB, so two files of one name and size from different cameras differ. The
    // size is 0 and the content part empty when the file cannot be read.
    static std::string signature(const std::filesystem::path& file);
    // "NAME|SIZE", the form earlier versions stored; still counted as known.
    static std::string shortSignature(const std::filesystem::path& file);
    static bool isKnown(const std::filesystem::path& file, const std::set<std::string>& known);

    // The copy plan: known files skipped (when skipDuplicates), the destination folder and
    // name from the capture date (else `now`) and the settings, a file already at the
    // destination with the same size and content skipped, other clashes numbered "-2", "-3".
    static ImportPlan plan(const std::vector<std::filesystem::path>& files, const ImportSettings& settings,
                           const std::set<std::string>& known, Date now = Date::now());

    // Copies the plan one file after another: the parent folder made, the copy written whole
    // under a temporary name and named only when complete, never over an existing file;
    // then the backup copy of the source at the same path under `backup` (an existing
    // backup file is kept and not a failure). `progress(done, total)` after every file. A
    // stop ends the run between files or inside one, leaving nothing of that file behind.
    static ImportCopies copy(const ImportPlan& plan, const std::filesystem::path& destinationRoot,
                             const std::optional<std::filesystem::path>& backup,
                             const std::function<void(int done, int total)>& progress, std::stop_token stop = {});

    // Copies one file to a path where nothing is; throws QuillfernError; returns false when
    // stopped (nothing written).
    static bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::stop_token stop = {});

    // "Imported 24 files, 2 failed, with a backup copy", and how many were left out as
    // imported before ("…, 3 already imported").
    static std::string report(int copied, int failed, bool backup, int duplicates);
    // "Nothing new to import." with why, when files were left out as imported before.
    static std::string nothingNew(int duplicates);
};

}  // namespace k58
