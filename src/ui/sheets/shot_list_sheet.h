#pragma once
// The shot list of the shoot: importing one from CSV, opening a saved one or turning it off,
// its naming template and frames per shot, and the board of its shots by SKU.
#include <filesystem>
#include <functional>
#include <optional>

#include "ui/controls/sheet.h"

#include "projects/shot_views.h"

class QToolButton;

namespace k58 {

class ModelState;
class Segmented;

// Asks for the CSV file to import; none when cancelled. Tests answer it themselves.
using CsvPanel = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;
CsvPanel& csvPanel();

class ShotListSheet : public Sheet {
    Q_OBJECT
public:
    explicit ShotListSheet(ModelState& model, QWidget* parent = nullptr);

    // For the checks.
    void importCSV();
    void setFilter(ShotFilter filter);
    QLineEdit* anglesField() const { return angles_; }
    QLineEdit* namingField() const { return naming_; }
    QSpinBox* framesStepper() const { return frames_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* progressLabel() const { return progress_; }
    QToolButton* openMenu() const { return open_; }
    QPushButton* cancelImportButton() const { return cancelImport_; }
    QWidget* board() const { return board_; }

private:
    void refresh();
    void rebuildBoard();
    void fillOpenMenu();

    ModelState& model_;
    ShotFilter filter_ = ShotFilter::all;
    QLabel* title_ = nullptr;
    QLabel* progress_ = nullptr;
    QLineEdit* angles_ = nullptr;
    QToolButton* open_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancelImport_ = nullptr;
    QLabel* importing_ = nullptr;
    QWidget* settings_ = nullptr;
    QLineEdit* naming_ = nullptr;
    QSpinBox* frames_ = nullptr;
    QLabel* framesLabel_ = nullptr;
    Segmented* filterPicker_ = nullptr;
    QWidget* board_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace k58
