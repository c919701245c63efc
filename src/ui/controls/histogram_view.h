#pragma once
// The photo's histogram: three additive areas on a dark ground and the two clipping marks
// that light when the photo clips; a click on a mark toggles the clipping display.
#include <QWidget>

#include <functional>
#include <optional>

#include "engine/histogram.h"

namespace k58 {

class ModelState;

class HistogramView : public QWidget {
    Q_OBJECT
public:
    explicit HistogramView(QWidget* parent = nullptr);
    // Binds it to the model's histogram and clipping display.
    void bindToModel(ModelState& model);
    bool show(const std::optional<Histogram>& histogram, bool showClipping);
    bool lowActive() const { return histogram_ && clipMarkActive(histogram_->clipLow); }
    bool highActive() const { return histogram_ && clipMarkActive(histogram_->clipHigh); }
    std::function<void()> toggleClipping;
    QSize sizeHint() const override { return {260, 70}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    static bool clipMarkActive(double f) { return f > 0.002; }
    std::optional<Histogram> histogram_;
    bool showClipping_ = false;
};

}  // namespace k58
