#pragma once
// The look variations sheet: the edit in the middle of a 3 × 3 grid with eight takes around
// it; clicking a take makes it the middle, "Use This" applies the middle as one undo step.
#include "ui/controls/sheet.h"
#include <QImage>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "looks/variations.h"
#include "colour/look.h"

namespace k58 {

class ModelState;
class Segmented;

class VariationsSheet : public Sheet {
    Q_OBJECT
public:
    explicit VariationsSheet(ModelState& model, QWidget* parent = nullptr);

    const std::optional<EditSettings>& centre() const { return centre_; }
    const std::vector<LookVariation>& takes() const { return takes_; }
    const std::map<std::string, QImage>& images() const { return images_; }
    const std::optional<QImage>& centreImage() const { return centreImage_; }
    double step() const { return step_; }
    std::size_t historySize() const { return history_.size(); }
    QPushButton* backButton() const { return back_; }

    // A click on a tile: a take becomes the middle; the middle itself does nothing.
    void choose(const LookVariation& item);
    void goBack();
    void setStep(double step);
    void useThis();

protected:
    void showEvent(QShowEvent*) override;

private:
    void start();
    void regenerate(bool keepCentreImage);
    void renderPass(bool keep, EditSettings centre, std::optional<Look> look, std::size_t next);
    void rebuildGrid();

    ModelState& model_;
    std::optional<EditSettings> centre_;
    std::vector<LookVariation> takes_;
    std::map<std::string, QImage> images_;
    std::optional<QImage> centreImage_;
    double step_ = 1.0;
    std::vector<EditSettings> history_;
    bool opened_ = false;

    Segmented* steps_;
    QGridLayout* grid_;
    QPushButton* back_;
};

}  // namespace k58
