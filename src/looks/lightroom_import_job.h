#pragma once
// Bringing Lightroom and Camera Raw presets and profiles in: every file that carries a colour
// table becomes a look in My Looks, every file that is not a look profile becomes an edit
// preset when its settings touch a part of the edit (linked to the look its own table made,
// else to a look of its name made in the same run). The files are read a few at a time
// (readAtOnce), each let go before the next few, so the memory is those few files' and the
// looks made. A job value run off the window's thread, with progress and a stop token; the
// caller adds what it made to its lists and stores the presets.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "colour/look.h"
#include "edit/presets.h"

namespace k58 {

struct LightroomImportResult {
    std::vector<Look> looks;           // saved in My Looks, in the order made
    std::vector<EditPreset> presets;   // made, not yet stored
    std::vector<std::string> skipped;  // one per file not imported whole: "NAME (reason)"
    bool stopped = false;              // the stop came before every file was done

    friend bool operator==(const LightroomImportResult&, const LightroomImportResult&) = default;
};

struct LightroomImportJob {
    std::vector<std::filesystem::path> inputs;  // files and folders, as chosen
    // The names of the looks there are already: a look made under one of them, or under a
    // name this run has made, is named "NAME (Lightroom)", then "NAME (Lightroom 2)"….
    std::vector<std::string> takenNames;

    // The largest file read: an XMP preset or profile is a few kilobytes, one with the largest
    // colour table (64 points) a few megabytes.
    static constexpr std::uint64_t maxFileBytes = 16ull << 20;
    // How many files are read and parsed side by side: the import holds twice this many
    // files' texts and tables at the most (the next few are read while these are saved),
    // besides the looks it made.
    static constexpr std::size_t readAtOnce = 4;

    // The XMP files of the inputs, in their order: a folder's files (hidden ones too, links
    // to folders not followed) sorted by path, any other input when its extension is "xmp"
    // in any case. Checks the stop between entries.
    std::vector<std::filesystem::path> files(std::stop_token stop = {}) const;

    // The text of a file: as UTF-8, else as ISO Latin-1; none when it cannot be read, is
    // larger than maxFileBytes, is empty or is not text (UTF-16 included), with the reason in
    // `reason` (a clause: "it is empty").
    static std::optional<std::string> readText(const std::filesystem::path& file, std::string* reason = nullptr);

    // The name a look made under `name` takes when `taken` holds it: "NAME (Lightroom)",
    // then "NAME (Lightroom 2)"…, the first that is free.
    static std::string freeName(const std::string& name, const std::set<std::string>& taken);

    // Runs the import: `progress(done, total)` after each file read and each file made into a
    // look or preset, on the thread that runs the job.
    // A stop ends it between files: what was made so far is kept (the looks are saved
    // already) and `stopped` is set.
    LightroomImportResult run(const std::function<void(int done, int total)>& progress = {},
                              std::stop_token stop = {}) const;

    // "Imported 2 looks and 1 preset; couldn't read 3", with "; couldn't save the presets"
    // when the presets could not be stored (they are then not counted).
    static std::string toast(int looks, int presets, std::size_t skipped, bool presetsSaved = true);
    // The same, naming the first file not imported and why: "…; couldn't read 3: A.xmp (it
    // is empty) and 2 more".
    static std::string toast(int looks, int presets, const std::vector<std::string>& skipped, bool presetsSaved = true);
};

}  // namespace k58
