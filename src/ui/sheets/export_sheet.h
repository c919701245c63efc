#pragma once
// The export sheet: a preset or a hand-made list of outputs, the form of the selected output,
// and the button that hands the photos and outputs to the export queue as one job. It edits
// its own copy of the outputs; only Export and "Save as Preset…" reach the model.
#include "ui/controls/sheet.h"

#include <optional>
#include <vector>

#include "export/export_preset.h"
#include "model/model_types.h"

namespace k58 {

class ModelState;
class Segmented;

// The sizes offered, in order: none is full size.
struct ExportSize {
    std::optional<int> longEdge;
    const char* label;
};
extern const std::vector<ExportSize> exportSizes;

// Of the photos asked for, how many are clips (by their extension, any case).
int videoCount(const std::vector<QUrl>& urls);
// "Export…" for one photo with one output and no subfolder (the file is asked for), else
// "Choose Folder…".
QString exportButtonTitle(std::size_t photos, const std::vector<ExportOutput>& outputs);
// The job's title: the photo's file name, or "N photos".
std::string exportJobTitle(const std::vector<QUrl>& urls);
// The selection after removing one of the outputs: the same position, within the list.
int selectionAfterRemoving(int selected, std::size_t remaining);

class ExportSheet : public Sheet {
    Q_OBJECT
public:
    ExportSheet(ModelState& model, ExportRequest request, QWidget* parent = nullptr);

    const std::vector<ExportOutput>& outputs() const { return outputs_; }
    int selected() const { return selected_; }
    std::optional<Uuid> presetID() const { return presetID_; }

    // What the controls do, for the keyboard and for tests.
    void choosePreset(std::optional<Uuid> id);
    void selectOutput(int index);
    void removeOutput(int index);
    void addOutput();
    void savePreset(const QString& name);
    void exportNow();

    QComboBox* presetPicker() const { return presetPicker_; }
    QPushButton* exportButton() const { return export_; }
    QFormLayout* form() const { return form_; }
    // The form's controls by label ("Format", "Quality", "Amount", …).
    QWidget* control(const QString& label) const;
    bool rowShown(const QString& label) const;

private:
    ExportOutput& current() { return outputs_[std::size_t(selected_)]; }
    void edit(const std::function<void(ExportOutput&)>& change);
    void buildForm();
    void refreshRows();
    void refreshForm();
    void askPresetName();

    ModelState& model_;
    ExportRequest request_;
    std::optional<Uuid> presetID_;
    std::vector<ExportOutput> outputs_;
    int selected_ = 0;
    int videos_ = 0;

    QComboBox* presetPicker_;
    QVBoxLayout* rows_;
    QWidget* formHolder_;
    QFormLayout* form_ = nullptr;
    QPushButton* export_;
    std::vector<std::pair<QString, QWidget*>> controls_;

    QComboBox *format_, *space_, *video_, *size_, *sharpen_, *stops_, *corner_;
    QSlider *quality_, *markSize_, *opacity_;
    QLabel* qualityValue_;
    Segmented* amount_;
    QCheckBox *hdr_, *watermark_;
    QLineEdit *naming_, *subfolder_, *markText_;
};

}  // namespace k58
