#pragma once
// The bar under the photo during a match session: how much of the reference's grade is on
// the photo, the tone, colour and saturation strengths, the match points and the three ways
// to end the session.
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;

namespace k58 {

class ModelState;
class GlassButton;
class ValueSlider;

// The score block's two lines: "58%" and "Tone 40 · Colour 71 · Sat 90", whole numbers.
QString matchScoreText(double overall);
QString matchPartsText(double tone, double colour, double saturation);

// The Point button's title in each picking state.
QString matchPointTitle(bool pickingPhoto, bool pending);

class MatchBar : public QWidget {
    Q_OBJECT
public:
    explicit MatchBar(ModelState& model, QWidget* parent = nullptr);
    QLabel* scoreLabel() const { return score_; }
    QLabel* partsLabel() const { return parts_; }
    ValueSlider* slider(int which) const { return sliders_[std::size_t(which)]; }  // tone, colour, saturation
    GlassButton* pointButton() const { return point_; }
    const std::vector<GlassButton*>& chips() const { return chips_; }
    GlassButton* button(const QString& title) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    ModelState& model_;
    QLabel* score_;
    QLabel* parts_;
    std::vector<ValueSlider*> sliders_;
    GlassButton* point_;
    QHBoxLayout* chipRow_;
    std::vector<GlassButton*> chips_;
    std::vector<GlassButton*> enders_;
};

}  // namespace k58
