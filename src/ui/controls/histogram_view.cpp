#include "ui/controls/histogram_view.h"

#include "model/core_calls.h"
#include "model/core_calls_photo_view.h"
#include "model/core_ids_photo_view.h"
#include "model/model_handle.h"
#include "model/render_model.h"
#include "ui/controls/binding.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <chrono>

namespace k58 {

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(70);
    setClippingKeys({});
    waiting_.setSingleShot(true);
    connect(&waiting_, &QTimer::timeout, this, [this] { askRepaint(); });
}

void HistogramView::setLive(std::function<bool()> live, std::function<long long()> nowMs) {
    live_ = std::move(live);
    now_ = nowMs ? std::move(nowMs) : [] {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

void HistogramView::setClippingKeys(const QString& keys) {
    QString tip = QStringLiteral("Shadows and highlights that clip light up the corners. Click to show clipping on the photo");
    setToolTip(keys.isEmpty() ? tip : tip + QStringLiteral(" (") + keys + QStringLiteral(")"));
}

void HistogramView::askRepaint() {
    waiting_.stop();
    if (now_) askedAt_ = now_();
    ++asked_;
    update();
}

void HistogramView::bindToModel(ModelState& model) {
    ModelHandle m(model);
    auto refresh = [this, m] {
        if (m) show(core_calls::histogram(*m), core_calls::showClipping(*m));
    };
    ModelBinder::of(model).watch(this, core::histogram, refresh);
    ModelBinder::of(model).watch(this, core::showClipping, refresh);
    toggleClipping = [m] {
        if (m) core_calls::renderModel(*m).toggleClipping();
    };
    // A drag's frames, and the live frames that follow its release until the settled one.
    setLive([m] { return m && (core_calls::sliderHeld(*m) || !core_calls::renderModel(*m).displaySettled()); });
}

bool HistogramView::show(const std::optional<Histogram>& h, bool showClipping) {
    if (h == histogram_ && showClipping == showClipping_) return false;
    const bool clicked = showClipping != showClipping_;
    histogram_ = h;
    showClipping_ = showClipping;
    // A click on a mark is answered at once.
    if (!clicked && live_ && askedAt_ && live_()) {
        const long long since = now_() - *askedAt_;
        if (since >= 0 && since < kLiveRepaintMs) {
            if (!waiting_.isActive()) waiting_.start(int(kLiveRepaintMs - since));
            return true;
        }
    }
    askRepaint();
    return true;
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0.055, 0.055, 0.055));
    const double w = width(), h = height();
    if (histogram_) {
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        auto area = [&](const std::array<float, 64>& bins, QColor c) {
            QPainterPath path;
            path.moveTo(0, h);
            for (std::size_t i = 0; i < bins.size(); ++i)
                path.lineTo(w * double(i) / 63.0, h - std::clamp(double(bins[i]), 0.0, 1.0) * h * 0.92);
            path.lineTo(w, h);
            path.closeSubpath();
            c.setAlphaF(0.5);
            p.fillPath(path, c);
        };
        area(histogram_->r, QColor::fromRgbF(1, 0.32, 0.32));
        area(histogram_->g, QColor::fromRgbF(0.3, 0.9, 0.45));
        area(histogram_->b, QColor::fromRgbF(0.35, 0.55, 1));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    auto mark = [&](bool right, bool active) {
        QPolygonF tri = right ? QPolygonF({QPointF(w - 4, 4), QPointF(w - 14, 4), QPointF(w - 4, 14)})
                              : QPolygonF({QPointF(4, 4), QPointF(14, 4), QPointF(4, 14)});
        QColor c = active ? QColor(255, 255, 255) : QColor(255, 255, 255, 70);
        p.setPen(QPen(c, 1));
        p.setBrush(showClipping_ ? QBrush(c) : Qt::NoBrush);
        p.drawPolygon(tri);
    };
    mark(false, lowActive());
    mark(true, highActive());
}

void HistogramView::mousePressEvent(QMouseEvent* e) {
    QPointF at = e->position();
    bool corner = at.y() < 20 && (at.x() < 20 || at.x() > width() - 20);
    if (corner && toggleClipping) toggleClipping();
}

}  // namespace k58
