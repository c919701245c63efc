// The generated setters of the import's state and the calls views make of it.
#include "model/import_model.h"
#include "model/import_calls.h"

#include "model/model_state.h"
#include "model/presented_row.h"
#include "model/model_row_type.h"
#include "import/importer.h"

#include <type_traits>
#include <utility>

namespace k58 {

// Turns the import's row table into ImportModel's setters, then defines the free functions through
// which other features reach the import. These hold no state: a call takes the ModelState it is
// given, gets the model with importModel() and passes its arguments on. The row calls come from a
// second table.
#define K58_IMPORT_SETTER(...) K58_ROW_SETTER(ImportModel, __VA_ARGS__)
K58_IMPORT_ROWS(K58_IMPORT_SETTER)
#undef K58_IMPORT_SETTER

ImportModel::ImportModel(ModelState& model) : m_(model) {}

ImportModel::~ImportModel() = default;

namespace import_calls {

#define K58_IMPORT_CALL(...) K58_CALL_DEFINE(importModel, ImportProp, __VA_ARGS__)
// This table repeats name, setter and type from K58_IMPORT_ROWS, so a row changed there must be
// changed here too.
K58_IMPORT_CALL_ROWS(K58_IMPORT_CALL)
#undef K58_IMPORT_CALL

K58_CALL_ON_CHANGED(importModel, ImportModel, ImportProp)

PresentedRow presentedImporting() {
#define K58_IMPORT_OF(m) (m).importModel()
    return K58_PRESENTED_FLAG(K58_IMPORT_OF, ImportProp, importing, setImporting);
#undef K58_IMPORT_OF
}

void sheetFlags(const ModelState& model, SheetFlags& out) { out.push_back({"importing", model.importModel().importing()}); }

bool runImport(ModelState& model, const std::vector<std::filesystem::path>& files, const ImportSettings& settings,
               std::function<void()> finished) {
    // No note is passed, so the toast gets no added ending. When this returns false, `finished` is
    // not called.
    return model.importModel().runImport(files, settings, std::move(finished));
}
int applyImportRules(ModelState& model, const std::vector<QUrl>& urls) { return model.importModel().applyImportRules(urls); }
void saveImportRules(ModelState& model) { model.importModel().saveImportRules(); }
void watchFolder(ModelState& model) { model.importModel().watchFolder(); }
void startWatching(ModelState& model, const std::optional<QUrl>& folder) { model.importModel().startWatching(folder); }
// A reference to the model's own member: assigning through it sets the panel, and it must not
// outlive the model.
std::function<std::optional<QUrl>()>& watchFolderPanel(ModelState& model) { return model.importModel().watchFolderPanel; }

}  // namespace import_calls

}  // namespace k58

#include "moc_import_model.cpp"  // here, so the target's shared meta-object unit skips this header
