#pragma once
// The library's browsing state: what it shows (the source, the search, the filter and the
// catalogue's revision that moves the filter), the grid, culling, the search index's progress,
// the face groups and the offline copies' progress. Owned by the window's model
// (ModelState::libraryModel()); it keeps that state in its own table below and announces
// writes with `changed`; views read it through library_model_calls.h. The operations are the
// catalogue's, search's and photos' models'.
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/culler.h"
#include "library/face_groups.h"
#include "library/library_filter.h"
#include "library/library_source.h"
#include "model/feature_rows.h"
#include "model/model_types.h"

namespace k58 {

class ModelState;

// The library's state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads
// it. Every commit of the catalogue writes catalogueRevision, whose handler raises
// filterRevision, as a new cull does.
#define K58_LIBRARY_ROWS(X)                                                                               \
    X(librarySource, setLibrarySource, std::optional<LibrarySource>, std::nullopt, obs, now)             \
    X(searchText, setSearchText, std::string, {}, obs, no)                                               \
    X(filterRevision, setFilterRevision, int, 0, obs, no)                                                \
    X(gridMode, setGridMode, bool, false, obs, no)                                                       \
    X(gridSize, setGridSize, double, 170, obs, no)                                                       \
    X(gridColumns, setGridColumns, int, 4, plain, no)                                                    \
    X(openCollectionName, setOpenCollectionName, std::optional<std::string>, std::nullopt, obs, no)      \
    X(culling, setCulling, bool, false, obs, no)                                                         \
    X(cullProgress, setCullProgress, double, 0, obs, no)                                                 \
    X(cull, setCull, CullMap, {}, obs, now)                                                              \
    X(searchIndexProgress, setSearchIndexProgress, std::optional<Progress>, std::nullopt, obs, no)       \
    X(searchIndexRunning, setSearchIndexRunning, bool, false, plain, no)                                 \
    X(faceGroups, setFaceGroups, std::vector<FaceGroup>, {}, obs, no)                                    \
    X(offlineProgress, setOfflineProgress, std::optional<double>, std::nullopt, obs, no)                 \
    X(catalogueRevision, setCatalogueRevision, std::uint64_t, 0, obs, now)                               \
    X(libraryFilter, setLibraryFilter, LibraryFilter, {}, obs, no)

K58_FEATURE_STATE(LibraryProp, LibraryState, K58_LIBRARY_ROWS)

class LibraryModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Library, K58_LIBRARY_ROWS)
    // Sets a row read from a store before anyone watches: no handler runs and nobody is told.
    template <class T>
    void prime(T LibraryState::*row, T value) { state_.*row = std::move(value); }

Q_SIGNALS:
    // Every write of an observed row.
    void changed(LibraryProp prop);

private:
    K58_LIBRARY_ROWS(K58_ROW_HANDLER)
    ModelState& m_;
    LibraryState state_;
};

namespace core_calls {
// The core's LibraryModel (ModelState::libraryModel), for a view that holds only the core.
LibraryModel& libraryModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
