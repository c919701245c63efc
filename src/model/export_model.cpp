// The generated setters of the export's state and the calls views make of it.
#include "model/export_model.h"
#include "model/export_calls.h"

#include "model/model_state.h"
#include "model/presented_row.h"
#include "model/model_row_type.h"
#include "export/export_queue.h"

#include <type_traits>
#include <utility>

namespace k58 {

// The table calls this once per row, so a row added there gets its setter without a change here.
// The variadic form lets a type with commas pass through whole.
#define K58_EXPORT_SETTER(...) K58_ROW_SETTER(ExportModel, __VA_ARGS__)
K58_EXPORT_ROWS(K58_EXPORT_SETTER)
#undef K58_EXPORT_SETTER

ExportModel::ExportModel(ModelState& model) : m_(model) {}

// Defined here, where export_queue.h is included, because deleting the held queue needs its
// complete type.
ExportModel::~ExportModel() = default;

namespace export_calls {

// The header declares its accessors from this same list, so declarations and definitions stay in
// step. Each row must also match the export's own table in name, setter and type.
#define K58_EXPORT_CALL(...) K58_CALL_DEFINE(exportModel, ExportProp, __VA_ARGS__)
K58_EXPORT_CALL_ROWS(K58_EXPORT_CALL)
#undef K58_EXPORT_CALL

K58_CALL_ON_CHANGED(exportModel, ExportModel, ExportProp)

PresentedRow presentedRequest() {
#define K58_EXPORT_OF(m) (m).exportModel()
    // The last argument gives the identity of the request as text. It dereferences the optional,
    // so it may be evaluated only while a request is set.
    return K58_PRESENTED_ITEM(K58_EXPORT_OF, ExportProp, exportRequest, setExportRequest,
                              m.exportModel().exportRequest()->id.text());
#undef K58_EXPORT_OF
}

void sheetFlags(const ModelState& model, SheetFlags& out) {
    // Adds to the list without clearing it, so flags already gathered in it stay.
    out.push_back({"exportRequest", model.exportModel().exportRequest().has_value()});
}

std::optional<Uuid> enqueueExport(ModelState& model, const std::vector<QUrl>& urls, const std::vector<ExportOutput>& outputs,
                                  const std::string& title, const std::optional<std::filesystem::path>& folder) {
    return model.exportModel().enqueueExport(urls, outputs, title, folder);
}
void exportPhotos(ModelState& model, const std::vector<QUrl>& urls, const ExportOptions& options,
                  const std::optional<std::filesystem::path>& folder) {
    model.exportModel().exportPhotos(urls, options, folder);
}
void saveExportPreset(ModelState& model, const std::string& name, const std::vector<ExportOutput>& outputs) {
    model.exportModel().saveExportPreset(name, outputs);
}
void cancelExport(ModelState& model, const Uuid& job) { model.exportModel().cancelExport(job); }
void clearFinishedExports(ModelState& model) { model.exportModel().clearFinishedExports(); }
std::optional<ExportMetadata> exportMetadata(const ModelState& model, const QUrl& url) {
    return model.exportModel().exportMetadata(url);
}
// Creates the queue if there is none yet, so even a caller that only wants to look brings it into
// being.
ExportQueue& exportQueue(ModelState& model) { return model.exportModel().exportQueue(); }
// This and the save below go to static members, so they need a defaults store but no model.
ExportOptions loadDefaultExportOptions(const DefaultsStore& defaults) { return ExportModel::loadDefaultExportOptions(defaults); }
void saveDefaultExportOptions(DefaultsStore& defaults, const ExportOptions& options) {
    ExportModel::saveDefaultExportOptions(defaults, options);
}
void pasteClientPicks(ModelState& model, const std::optional<std::string>& text) { model.exportModel().pasteClientPicks(text); }
std::vector<QUrl> deliveryTargets(const ModelState& model) { return model.exportModel().deliveryTargets(); }
void deliver(ModelState& model, const std::vector<QUrl>& urls, const ExportPreset& preset, const std::string& client,
             const std::string& note, bool zip, const std::filesystem::path& to) {
    model.exportModel().deliver(urls, preset, client, note, zip, to);
}
// Returns the stored function itself by reference: the window assigns through it to install its
// question. While it is empty, enqueueExport gives up unless it is passed a folder. The reference
// is good only as long as the export model lives.
std::function<std::optional<std::filesystem::path>(const ExportDestinationRequest&)>& chooseExportDestination(ModelState& model) {
    return model.exportModel().chooseExportDestination;
}
// Also a reference to assign through. Left empty, finished exports end with their message alone
// and no files are shown.
std::function<void(const std::vector<std::filesystem::path>&)>& revealFiles(ModelState& model) {
    return model.exportModel().revealFiles;
}

}  // namespace export_calls

}  // namespace k58

#include "moc_export_model.cpp"  // here, so the target's shared meta-object unit skips this header
