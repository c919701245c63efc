#pragma once
// Calibrating the open photo's camera from a photographed colour chart: the chart is looked
// for at once; the user may click its four corner patches instead; the colour difference to
// the chart before and after the correction is shown, and the calibration saved as the
// camera's match.
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"

#include "tools/color_checker.h"

namespace k58 {

class ModelState;
class ChartPhotoArea;

// The status line's text and how it is shown.
struct ChartStatus {
    enum class Kind { searching, result, asking };
    Kind kind = Kind::asking;
    std::string text;
    bool operator==(const ChartStatus&) const = default;
};
ChartStatus chartStatus(bool searching, const std::optional<ColorChecker::Reading>& reading,
                        const std::optional<ColorChecker::Calibration>& calibration, std::size_t clicks);

class ChartCalibrationSheet : public Sheet {
    Q_OBJECT
public:
    ChartCalibrationSheet(ModelState& model, QWidget* parent = nullptr);

    // For the checks: what the sheet holds.
    const std::optional<ColorChecker::Reading>& reading() const { return reading_; }
    const std::optional<ColorChecker::Calibration>& calibration() const { return calibration_; }
    bool searching() const { return searching_; }
    const std::vector<PointF>& clicks() const { return clicks_; }
    void tap(PointF point);
    void clickCornersInstead();

private:
    void read(std::optional<std::vector<PointF>> corners);
    void refresh();
    void save();

    ModelState& model_;
    std::optional<ColorChecker::Reading> reading_;
    std::optional<ColorChecker::Calibration> calibration_;
    bool searching_ = true;
    std::vector<PointF> clicks_;
    std::string camera_;
    ChartPhotoArea* area_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* instead_ = nullptr;
    QPushButton* use_ = nullptr;
};

}  // namespace k58
