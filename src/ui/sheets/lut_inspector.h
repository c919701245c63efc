#pragma once
// The LUT inspector: one look's cube or a `.cube` file measured (with warnings), drawn as an
// arrow field, optionally from another look's colours, and smoothed into a new look.
#include "ui/controls/sheet.h"
#include <QString>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edit/enums.h"
#include "looks/lut_stats.h"
#include "ui/controls/file_panels.h"

namespace k58 {

class ModelState;
struct LUTInspectRequest;

class LUTArrowField;


// One row of the statistics grid: its label, the value as shown.
struct LUTStatRow {
    LUTMeasure measure;
    const char* label;
};
const std::vector<LUTStatRow>& lutStatRows();
QString formatMeasure(const LUTStats& stats, LUTMeasure measure);
// The amount as the readout and the saved look's note show it: truncated.
int wholeAmount(double amount);
// The statistics' footnote, and what it says instead for a table of a camera's log signal:
// what it is judged against.
extern const char* const lutFootnote;
std::string judgedAsText(LogProfile input);

class LUTInspector : public Sheet {
    Q_OBJECT
public:
    LUTInspector(ModelState& model, const LUTInspectRequest& request, QWidget* parent = nullptr);

    struct Loaded {
        std::vector<float> cube;
        int n = 0;
        std::string name;
        std::optional<LogProfile> input;  // the camera signal a log table takes
        std::vector<float> reference;     // what such a table does with no look; empty: the identity
    };
    const std::optional<Loaded>& loaded() const { return loaded_; }
    const LUTStats& stats() const { return stats_; }
    const std::optional<LUTStats>& repairedStats() const { return repairedStats_; }
    const std::optional<std::string>& error() const { return error_; }
    double smoothing() const { return smoothing_; }
    LUTArrowField* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QComboBox* lookPicker() const { return lookPicker_; }
    QComboBox* comparePicker() const { return comparePicker_; }
    QLabel* footnoteLabel() const { return footnote_; }
    QLabel* valueLabel(LUTMeasure measure, bool smoothed) const;

    void chooseLook(const std::string& id);
    void openFile(const std::filesystem::path& file);
    void chooseCompare(const std::optional<std::string>& id);
    // The amount set as a slider drag would leave it (the smoothed measures follow).
    void setSmoothing(double amount);
    void saveRepaired();

private:
    void load();
    void updateRepaired();
    void refreshArrows();
    void refreshPickers();
    void refreshStats();

    ModelState& model_;
    std::optional<std::string> lookID_;
    std::optional<std::filesystem::path> file_;
    std::optional<std::string> compareID_;
    double smoothing_ = 0;
    std::optional<Loaded> loaded_;
    std::optional<std::pair<std::vector<float>, int>> compareCube_;
    LUTStats stats_;
    std::optional<LUTStats> repairedStats_;
    std::optional<std::string> error_;
    // Raised by each measuring started, so a late result of an earlier one is dropped.
    std::uint64_t statsGeneration_ = 0;
    std::uint64_t repairedGeneration_ = 0;

    LUTArrowField* field_;
    QComboBox* lookPicker_;
    QComboBox* comparePicker_;
    QLabel* errorLabel_;
    QLabel* footnote_;
    QLabel* amountLabel_;
    QSlider* slider_;
    QPushButton* save_;
    std::vector<std::pair<QLabel*, QLabel*>> values_;  // per row: the value, the smoothed value
    std::vector<QLabel*> arrowsOfRows_;
};

}  // namespace k58
