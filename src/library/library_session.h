#pragma once
// What the window showed when the program was last used (the library source and the open
// photo) and how launch brings it back: whether a stored source is worth opening, the source
// to open instead, and the removal of the test chart that earlier versions put in the
// library. The model keeps the two session keys in the user defaults and opens the sources.
#include <optional>
#include <string>

#include "library/file_probe.h"

namespace k58 {

class CatalogueStore;
struct LibraryData;
struct LibrarySource;

// The data kept under "session.source": the source's JSON form.
std::string sessionSourceData(const LibrarySource& source);
// The source that data holds; none when it does not decode as a source.
std::optional<LibrarySource> sessionSource(const std::string& data);

// Whether a stored source is worth opening at launch: a folder that lists photos; listed
// files, a collection or all photos with at least one file on disk (offline copies do not
// count); the other sources always. A check that does not answer in time counts as there.
bool sourceHasPhotos(const LibrarySource& source, const LibraryData& library,
                     probe::milliseconds budget = probe::defaultBudget);

// The source to open when the stored one is of no use: the most recent folder that lists
// photos, else all photos when a known photo is on disk, else none.
std::optional<LibrarySource> fallbackSource(const LibraryData& library,
                                            probe::milliseconds budget = probe::defaultBudget);

// The session keys after the test chart is forgotten.
struct SessionKeys {
    std::optional<std::string> source;   // "session.source"
    std::optional<std::string> current;  // "session.current"
    friend bool operator==(const SessionKeys&, const SessionKeys&) = default;
};

// "Quillfern test chart.png" in the support folder, which earlier versions placed in the
// library.
inline constexpr const char* oldTestChartName = "Quillfern test chart.png";

// Removes every trace of the old test chart: its catalogue entries (facts, marks, collection
// memberships, the last import) in one commit when there are any, the session keys that
// point only at it, and its file, edit file and snapshots file. Returns the session keys to
// keep.
SessionKeys forgetOldTestChart(CatalogueStore& store, SessionKeys session);

}  // namespace k58
