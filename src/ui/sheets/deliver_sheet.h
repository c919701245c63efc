#pragma once
// "Deliver": the picks (or the selected photos) exported with one preset into a dated folder
// for the client, with a delivery note and, when asked, a zip beside it.
#include "ui/controls/sheet.h"

#include <optional>
#include <string>

#include "export/export_preset.h"

namespace k58 {

class ModelState;

// "8 photos (the picks in “Wedding”): exported, zipped, with a delivery note.", or what to
// do first when there is nothing to deliver.
std::string deliverySummary(std::size_t targets, bool selected, const std::optional<std::string>& shown);

class DeliverSheet : public Sheet {
    Q_OBJECT
public:
    explicit DeliverSheet(ModelState& model, QWidget* parent = nullptr);
    // The chosen preset, else the first; none when there are no presets.
    std::optional<ExportPreset> preset() const;
    void go();

    QLineEdit* clientField() const { return client_; }
    QComboBox* presetPicker() const { return picker_; }
    QCheckBox* zipBox() const { return zip_; }
    QPlainTextEdit* noteEditor() const { return note_; }
    QLabel* summary() const { return summary_; }
    QPushButton* deliverButton() const { return deliver_; }

private:
    void refresh();
    ModelState& model_;
    std::optional<Uuid> presetID_;
    QLabel* summary_;
    QLineEdit* client_;
    QComboBox* picker_;
    QCheckBox* zip_;
    QPlainTextEdit* note_;
    QPushButton* deliver_;
};

}  // namespace k58
