#pragma once
// The photo's histogram: three additive areas on a dark ground and the two clipping marks
// that light when the photo clips; a click on a mark toggles the clipping display. A drag's
// histograms, one a frame, are drawn at a rate a person can read: each repaint would delay
// the next frame's paint on the window's thread.
#include <QTimer>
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
    // The shortcut that does what a click does, for the tooltip; none where no key does.
    void setClippingKeys(const QString& keys);
    // Binds it to the model's histogram and clipping display.
    void bindToModel(ModelState& model);
    bool show(const std::optional<Histogram>& histogram, bool showClipping);
    // While `live` holds, a new histogram is drawn no sooner than kLiveRepaintMs after the last
    // repaint asked for, the newest one then; `nowMs` reads the clock the interval is kept by.
    void setLive(std::function<bool()> live, std::function<long long()> nowMs = {});
    static constexpr int kLiveRepaintMs = 100;
    // Whether a histogram shown waits to be drawn, and the repaints asked for so far.
    bool repaintWaiting() const { return waiting_.isActive(); }
    int repaintsAsked() const { return asked_; }
    bool lowActive() const { return histogram_ && clipMarkActive(histogram_->clipLow); }
    bool highActive() const { return histogram_ && clipMarkActive(histogram_->clipHigh); }
    std::function<void()> toggleClipping;
    QSize sizeHint() const override { return {260, 70}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    static bool clipMarkActive(double f) { return f > 0.002; }
    void askRepaint();
    std::optional<Histogram> histogram_;
    bool showClipping_ = false;
    std::function<bool()> live_;
    std::function<long long()> now_;
    std::optional<long long> askedAt_;
    QTimer waiting_;
    int asked_ = 0;
};

}  // namespace k58
