// The generated setters of the import's state and the calls views make of it.
#include "model/import_model.h"
#include "model/import_calls.h"

#include "model/model_state.h"
#include "model/presented_row.h"
#include "import/importer.h"

#include <type_traits>
#include <utility>

namespace k58 {

#define K58_IMPORT_SETTER(...) K58_ROW_SETTER(ImportModel, __VA_ARGS__)
K58_IMPORT_ROWS(K58_IMPORT_SETTER)
#undef K58_IMPORT_SETTER

ImportModel::ImportModel(ModelState& model) : m_(model) {}

ImportModel::~ImportModel() = default;

namespace import_calls {

#define K58_IMPORT_CALL(...) K58_CALL_DEFINE(importModel, ImportProp, __VA_ARGS__)
K58_IMPORT_CALL_ROWS(K58_IMPORT_CALL)
#undef K58_IMPORT_CALL

QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then) {
    return QObject::connect(&model.importModel(), &ImportModel::changed, context,
                            [then = std::move(then)](ImportProp p) { then(p); });
}

PresentedRow presentedImporting() {
#define K58_IMPORT_OF(m) (m).importModel()
    return K58_PRESENTED_FLAG(K58_IMPORT_OF, ImportProp, importing, setImporting);
#undef K58_IMPORT_OF
}

void sheetFlags(const ModelState& model, SheetFlags& out) { out.push_back({"importing", model.importModel().importing()}); }

}  // namespace import_calls

}  // namespace k58

#include "moc_import_model.cpp"  // here, so the target's shared meta-object unit skips this header
