/*
 * Paints the floating cards over the window straight from the model's state. A change in a watched
 * model row leads to refresh(), which places the spinner, takes over the toast's text and starts a
 * slide when the toast comes or goes; the slide's ticks move toastIn_, and positions follow from
 * that. The cards' rectangles are not stored: they are computed anew for painting, for the link
 * and for one another, stacked from columnTop() down as toast, import, colour match. The link over
 * a toast is a sibling of the layer, so placeLink() has to run after whatever moves the toast.
 */
#include "ui/window/overlays.h"

#include "model/core_calls_messages.h"
#include "model/core_calls_compare.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/looks_calls.h"
#include "model/import_calls.h"
#include "model/model_row_type.h"
#include "platform/file_url.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/theme.h"
#include "ui/controls/spinner.h"
#include "ui/controls/window_rules.h"
#include "ui/library/grid_toolbar.h"
#include "ui/window/header.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QPen>
#include <QResizeEvent>

namespace k58 {

namespace {
constexpr double kTop = 60, kGapOverlays = 10, kCardPad = 28;
QFont messageFont() { return Fonts::p(13, FontWeight::medium); }

// Takes the clicks on a toast about a folder; the layer itself draws the toast.
class ToastLink : public QWidget {
public:
    // Starts hidden; placeLink() shows it once there is a toast with a folder to cover.
    ToastLink(std::function<void()> clicked, QWidget* parent) : QWidget(parent), clicked_(std::move(clicked)) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Show this folder"));
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("toastLink"));
        hide();
    }

protected:
    // A click counts on release and inside the link, so a press can still be called off by
    // dragging away.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked_) clicked_();
    }
    // Accepted, so the press does not go on to the parent, as QWidget's own handler would let it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    std::function<void()> clicked_;
};

}  // namespace

Overlays::Overlays(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    spinner_ = new Spinner(Spinner::Size::large, this);
    spinner_->hide();
    // Stands in for the spring of the toast: about 0.3 s, settling without overshoot.
    slide_.setDuration(300);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        toastIn_ = v.toDouble();
        placeLink();
        update();
    });
    // The text has to outlast the slide out, since toastRect() is empty without it and the toast
    // would vanish at once. After a slide in, toastUp_ is true and the text stays.
    connect(&slide_, &QVariantAnimation::finished, this, [this] {
        if (!toastUp_) toastText_.clear();
        placeLink();
        update();
    });
    openFolder_ = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(urlOfPath(folder));
    };
    if (parent) {
        // Beside the layer, not in it: the layer lets every click through.
        link_ = new ToastLink(
            [this] {
                // The folder is looked up at the click, not when the link was placed, so a toast
                // that replaced another opens its own folder.
                if (core_calls::toast(model_) && core_calls::toastFolder(model_) && openFolder_) openFolder_(*core_calls::toastFolder(model_));
            },
            parent);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
        show();  // also when made after its window is up
    }
    namespace P = core;
    // These are the rows the cards read. A card that comes to read another row needs it in this
    // list, or it stays stale until something else repaints the layer.
    watchModel(model_, this, {P::isLoading, P::hasPhoto, P::photos, P::toast, P::toastFolder, import_calls::importProgressRow(),
                                 looks_calls::matchingRow(), P::referencePhoto},
               [this] { refresh(); });
}

bool Overlays::loadingCardShown() const { return k58::loadingCardShown(model_); }

void Overlays::refresh() {
    bool card = loadingCardShown();
    spinner_->setVisible(card);
    // No layout holds the spinner. cardRect() centres its square on the same point, so the glass
    // stays around it.
    if (card) spinner_->move(int(width() / 2.0 - spinner_->width() / 2.0), int(height() / 2.0 - spinner_->height() / 2.0));

    const auto& toast = core_calls::toast(model_);
    bool up = toast.has_value();
    if (up) toastText_ = QString::fromStdString(*toast);  // a replacement changes in place
    // A slide starts only when the toast comes or goes, and from where the last one stood: a toast
    // that returns at 0.4 of the way goes on from 0.4 instead of jumping.
    if (up != toastUp_) {
        toastUp_ = up;
        slide_.stop();
        slide_.setStartValue(toastIn_);
        slide_.setEndValue(up ? 1.0 : 0.0);
        slide_.start();
    }
    // Needed even when no slide starts: a replaced toast may differ in size, or have a folder
    // where the last had none.
    placeLink();
    update();
}

void Overlays::placeLink() {
    if (!link_) return;
    const QRectF r = toastRect();
    // A toast sliding out is still drawn but no longer clickable, as toastUp_ is already false.
    const bool on = toastUp_ && core_calls::toastFolder(model_) && !r.isEmpty();
    if (on) {
        // The rectangle is in the layer's coordinates, the link's geometry in the parent's.
        link_->setGeometry(mapTo(parentWidget(), r.toAlignedRect().topLeft()).x(),
                           mapTo(parentWidget(), r.toAlignedRect().topLeft()).y(), r.toAlignedRect().width(),
                           r.toAlignedRect().height());
        link_->raise();
    }
    link_->setVisible(on);
}

bool Overlays::eventFilter(QObject* watched, QEvent* event) {
    // A new child lands on top of its siblings, so the layer is raised again. That puts it over
    // the link too, which is why the link comes last. The event itself still reaches the parent.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
        if (link_) link_->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlays::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refresh();
}

QRectF Overlays::cardRect() const {
    if (!loadingCardShown()) return {};
    double side = spinner_->width() + 2 * kCardPad;
    return {width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side};
}

QSizeF Overlays::toastSize() const {
    QFontMetricsF fm(messageFont());
    // Lines centred, no wider than the window leaves.
    QRectF text = fm.boundingRect(QRectF(0, 0, std::max(40.0, width() - 80.0), 10000),
                                  Qt::AlignHCenter | Qt::TextWordWrap, toastText_);
    // Leaves 18 points at each side and 10 above and below, which paintEvent() takes off again
    // before drawing, so the two must change together. A text of 200 by 16 gives 236 by 36.
    return {std::ceil(text.width()) + 36, std::ceil(text.height()) + 20};
}

QSizeF Overlays::importSize() const {
    if (!import_calls::importProgress(model_)) return {};
    QFontMetricsF fm(messageFont());
    // The bar's 120, a gap of 10, the text and 16 at each end: a text 90 wide gives 252.
    // paintEvent() lays the card out by the same numbers.
    return {120 + 10 + fm.horizontalAdvance(importText(*import_calls::importProgress(model_))) + 32, fm.height() + 18};
}

double Overlays::columnTop() const {
    // Under the header and, over the grid, under its filter bar: a message never hides the
    // title or the controls it may be about.
    double top = kTop;
    QWidget* frame = parentWidget();
    if (!frame) return top;
    std::vector<QWidget*> above;
    if (auto* header = frame->findChild<Header*>()) above.push_back(header);
    if (auto* bar = frame->findChild<GridToolbar*>()) above.push_back(bar);
    for (QWidget* w : above) {
        if (!w->isVisible() || w->height() <= 0) continue;
        // Goes through global coordinates, so it does not matter how deep in the window a bar
        // sits. A bar ending at 88 puts the column at 98; one ending at 40 leaves it at 60.
        const QPoint bottom = mapFromGlobal(w->mapToGlobal(QPoint(0, w->height())));
        top = std::max(top, double(bottom.y()) + kGapOverlays);
    }
    return top;
}

QRectF Overlays::toastRect() const {
    if (toastText_.isEmpty() || toastIn_ <= 0) return {};
    QSizeF s = toastSize();
    // Slides in from the top edge: fully out, it sits just above the window.
    double y = columnTop() - (1 - toastIn_) * (columnTop() + s.height());
    return {width() / 2.0 - s.width() / 2, y, s.width(), s.height()};
}

QRectF Overlays::importRect() const {
    if (!import_calls::importProgress(model_)) return {};
    QSizeF s = importSize();
    double y = columnTop();
    // Under the toast, 10 points apart, while one is up (following it as it slides).
    if (!toastText_.isEmpty() && toastIn_ > 0) y += (toastSize().height() + kGapOverlays) * toastIn_;
    return {width() / 2.0 - s.width() / 2, y, s.width(), s.height()};
}

QString Overlays::workText() const {
    // An empty text means no card: workRect() and, through it, paintEvent() go by that.
    if (!looks_calls::matching(model_)) return {};
    const auto& ref = core_calls::referencePhoto(model_);
    const QString name = ref ? ref->fileName() : QString();
    return name.isEmpty() ? QStringLiteral("Matching\u2026")
                          : QStringLiteral("Matching to \u201C%1\u201D\u2026").arg(name);
}

QRectF Overlays::workRect() const {
    const QString text = workText();
    if (text.isEmpty()) return {};
    QFontMetricsF fm(messageFont());
    // Margins of 18, the ring's 16, a gap of 10 and the text: 140 of text gives 202. A long name
    // is held to 20 points from each side of the window.
    const QSizeF s(std::min(width() - 40.0, 18 + 16 + 10 + fm.horizontalAdvance(text) + 18), fm.height() + 18);
    double y = columnTop();
    // importRect() has already made room for the toast, so the toast's height is added only when
    // no import is shown.
    if (QRectF above = importRect(); !above.isEmpty()) y = above.bottom() + kGapOverlays;
    else if (!toastText_.isEmpty() && toastIn_ > 0) y += (toastSize().height() + kGapOverlays) * toastIn_;
    return {width() / 2.0 - s.width() / 2, y, s.width(), s.height()};
}

void Overlays::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (QRectF card = cardRect(); !card.isEmpty()) paintGlass(p, card, 12);

    QFont font = messageFont();
    p.setFont(font);
    if (QRectF r = importRect(); !r.isEmpty()) {
        paintGlass(p, r, 12);
        // There is progress to read here, because importRect() is empty without it.
        const Progress& pr = *import_calls::importProgress(model_);
        QRectF bar(r.left() + 16, r.center().y() - 2.5, 120, 5);
        QPainterPath track;
        track.addRoundedRect(bar, 2.5, 2.5);
        p.fillPath(track, Theme::line2());
        double f = importFraction(pr);
        if (f > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * f, bar.height()), 2.5, 2.5);
            p.fillPath(fill, Theme::fg());
        }
        p.setPen(Theme::fg());
        p.drawText(QRectF(bar.right() + 10, r.top(), r.right() - 16 - bar.right() - 10, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, importText(pr));
    }
    if (QRectF r = workRect(); !r.isEmpty()) {
        paintGlass(p, r, 12);
        // A ring with a gap: the work goes on, its length unknown.
        const QRectF ring(r.left() + 18, r.center().y() - 8, 16, 16);
        p.setPen(QPen(Theme::line2(), 2));
        p.drawEllipse(ring);
        p.setPen(QPen(Theme::fg(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
        // starts at the top and runs 100 degrees clockwise.
        p.drawArc(ring, 90 * 16, -100 * 16);
        p.setPen(Theme::fg());
        p.drawText(QRectF(ring.right() + 10, r.top(), r.right() - 18 - ring.right() - 10, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, workText());
    }
    // Drawn last: the opacity stays set on the painter and would fade any card painted after it.
    if (QRectF r = toastRect(); !r.isEmpty()) {
        p.setOpacity(std::clamp(toastIn_, 0.0, 1.0));
        paintGlass(p, r, 12);
        p.setPen(Theme::fg());
        // A toast about a folder reads as a link.
        QFont shown = font;
        shown.setUnderline(bool(core_calls::toastFolder(model_)));
        p.setFont(shown);
        p.drawText(r.adjusted(18, 10, -18, -10), Qt::AlignCenter | Qt::TextWordWrap, toastText_);
    }
}

}  // namespace k58
