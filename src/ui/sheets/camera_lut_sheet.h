#pragma once
// "Looks for cameras and monitors": the devices that get a preview LUT of the current look,
// remembered between uses; the folder is asked for once the sheet has closed.
#include "ui/controls/sheet.h"

#include <set>
#include <string>
#include <vector>

namespace k58 {

class ModelState;

class CameraLUTSheet : public Sheet {
    Q_OBJECT
public:
    explicit CameraLUTSheet(ModelState& model, QWidget* parent = nullptr);
    const std::set<std::string>& chosen() const { return chosen_; }
    void exportLUTs();

    QLabel* description() const { return description_; }
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }
    QPushButton* exportButton() const { return export_; }

private:
    void refresh();
    ModelState& model_;
    std::set<std::string> chosen_;
    QLabel* description_;
    std::vector<QCheckBox*> boxes_;
    std::vector<QLabel*> fileNames_;
    QPushButton* export_;
};

}  // namespace k58
