// The generated setters of the library's state, its handlers and the calls views make of it.
#include "model/library_model.h"
#include "model/library_model_calls.h"

#include "model/catalogue_model.h"
#include "model/model_state.h"
#include "model/model_row_type.h"

#include <type_traits>
#include <utility>

namespace k58 {

#define K58_LIBRARY_SETTER(...) K58_ROW_SETTER(LibraryModel, __VA_ARGS__)
K58_LIBRARY_ROWS(K58_LIBRARY_SETTER)
#undef K58_LIBRARY_SETTER

LibraryModel::LibraryModel(ModelState& model) : m_(model) {}

LibraryModel::~LibraryModel() = default;

// The session remembers what the library shows on every write, equal or not.
void LibraryModel::librarySourceWritten() { m_.catalogueModel().librarySourceWritten(); }

void LibraryModel::catalogueRevisionWritten() { setFilterRevision(filterRevision() + 1); }

void LibraryModel::cullWritten() { setFilterRevision(filterRevision() + 1); }

namespace library_model_calls {

#define K58_LIBRARY_CALL(...) K58_CALL_DEFINE(libraryModel, LibraryProp, __VA_ARGS__)
K58_LIBRARY_CALL_ROWS(K58_LIBRARY_CALL)
#undef K58_LIBRARY_CALL

K58_CALL_ON_CHANGED(libraryModel, LibraryModel, LibraryProp)

}  // namespace library_model_calls

}  // namespace k58

#include "moc_library_model.cpp"  // here, so the target's shared meta-object unit skips this header
