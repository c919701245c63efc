#pragma once
// What the other features and views ask of the library's browsing state, without the library
// model's table: an edit to that state then recompiles only the library model's own files and
// the views that show it.
#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/cull_map.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

namespace k58 {
struct FaceGroup;
struct LibraryFilter;
struct LibrarySource;
}  // namespace k58

// The rows here, each X(name, setter, type) as the library's table has them.
#define K58_LIBRARY_CALL_ROWS(X)                                              \
    X(librarySource, setLibrarySource, std::optional<LibrarySource>)         \
    X(searchText, setSearchText, std::string)                                \
    X(filterRevision, setFilterRevision, int)                                \
    X(gridMode, setGridMode, bool)                                           \
    X(gridSize, setGridSize, double)                                         \
    X(gridColumns, setGridColumns, int)                                      \
    X(openCollectionName, setOpenCollectionName, std::optional<std::string>) \
    X(culling, setCulling, bool)                                             \
    X(cullProgress, setCullProgress, double)                                 \
    X(cull, setCull, CullMap)                                                \
    X(searchIndexProgress, setSearchIndexProgress, std::optional<Progress>)  \
    X(searchIndexRunning, setSearchIndexRunning, bool)                       \
    X(faceGroups, setFaceGroups, std::vector<FaceGroup>)                     \
    X(offlineProgress, setOfflineProgress, std::optional<double>)            \
    X(catalogueRevision, setCatalogueRevision, std::uint64_t)                \
    X(libraryFilter, setLibraryFilter, LibraryFilter)

namespace k58::library_model_calls {

K58_LIBRARY_CALL_ROWS(K58_CALL_DECLARE)

// Runs `then` with the row after every write of an observed row of the library's, while
// `context` lives.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then);

}  // namespace k58::library_model_calls
