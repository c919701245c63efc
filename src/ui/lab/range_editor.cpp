/*
 * Builds a foldable block of sliders over one range that lives elsewhere: values are read through
 * range_.get, and edits go back through range_.set as a whole range. A slider edit passes through
 * write; a header click goes to toggleOpen, which may start a fold and then calls refresh. refresh
 * matches the widgets to the range, the open flag and the fold in progress. write does not call
 * it, so the header's buttons follow an edit when refresh next runs.
 */
#include "ui/lab/range_editor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/colour/precise_slider.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/icons.h"
#include "ui/lab/range_rules.h"

namespace k58 {

namespace {

using lab::RangeRules;

// The header row: the whole row takes the click that folds the block.
class RangeHeader : public QWidget {
public:
    RangeHeader(std::function<void()> click, QWidget* parent) : QWidget(parent), click_(std::move(click)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release has to land inside the row, so a press dragged off it does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click_();
    }
    // QWidget's own handler ignores a press and lets it travel to the parent; accepting it keeps
    // the click with this row.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    std::function<void()> click_;
};

// A black-to-white ramp of 64 bands, darkened where the tonal window shuts the layer out.
class TonesBar : public QWidget {
public:
    // The range is fetched again at each paint, so update() is enough to show an edit.
    TonesBar(std::function<LayerRange()> range, QWidget* parent) : QWidget(parent), range_(std::move(range)) {
        setFixedHeight(14);
        setToolTip("The bright part is where the layer applies");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        p.setClipPath(clip);
        const LayerRange r = range_();
        const double w = width(), h = height();
        const int n = RangeRules::toneBands;
        for (int i = 0; i < n; ++i) {
            const double v = double(i) / (n - 1);
            // Each band is a pixel wider than its share, so fractional edges leave no seams: at
            // 200 wide, band 1 runs from 3.125 to 7.25 and band 2 then paints over it from 6.25.
            const QRectF band(i * w / n, 0, w / n + 1, h);
            p.fillRect(band, QColor::fromRgbF(float(v), float(v), float(v)));
            // The veil's opacity stops at 0.75, so a band that is shut out entirely still keeps a
            // quarter of its brightness.
            p.fillRect(band, QColor::fromRgbF(0, 0, 0, float(RangeRules::bandVeil(r, i))));
        }
    }

private:
    std::function<LayerRange()> range_;
};

QToolButton* plainButton(const char* symbol, const QString& help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(help);
    labparts::themeIcon(b, symbol, ThemeColour::soft);
    b->setIconSize({14, 14});
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

RangeEditor::RangeEditor(RangeBinding range, std::function<void()> pick, std::optional<FlagBinding> showWhere,
                         QWidget* parent)
    : QWidget(parent), range_(std::move(range)), showWhere_(std::move(showWhere)) {
    auto* column = labparts::column(this, 8);

    header_ = new RangeHeader([this] { toggleOpen(); }, this);
    auto* row = rowLayout(header_, {0, 0, 0, 0}, 7);
    chevron_ = new QLabel(header_);
    chevron_->setFixedSize(12, 12);
    row->addWidget(chevron_);
    // The title wraps rather than being cut when the buttons beside it are shown.
    QLabel* title = labparts::text("Only on some tones or colours", 12.5, ThemeColour::fg, header_, FontWeight::medium);
    title->setMinimumWidth(60);
    row->addWidget(title, 1);
    if (pick) {
        pick_ = plainButton("eyedropper.halffull", "Pick the colour on the photo: the range follows it", header_);
        connect(pick_, &QToolButton::clicked, this, [pick = std::move(pick)] { pick(); });
        row->addWidget(pick_);
    }
    if (showWhere_) {
        eye_ = plainButton("eye", "Show where it applies on the photo", header_);
        connect(eye_, &QToolButton::clicked, this, [this] { showWhere_->set(!showWhere_->get()); });
        row->addWidget(eye_);
    }
    everywhere_ = new QToolButton(header_);
    everywhere_->setAutoRaise(true);
    everywhere_->setText("Everywhere");
    everywhere_->setFont(Fonts::p(11));
    everywhere_->setCursor(Qt::PointingHandCursor);
    followTheme(everywhere_, [b = everywhere_] { b->setStyleSheet("color: " + Theme::dim().name(QColor::HexArgb)); });
    // open_ stays as it is: a block unfolded only because its range was limited closes at the next
    // refresh, without the fold animation.
    connect(everywhere_, &QToolButton::clicked, this, [this] { range_.set(RangeRules::neutral()); });
    row->addWidget(everywhere_);
    column->addWidget(header_);

    controls_ = new QWidget(this);
    auto* c = labparts::column(controls_, 8);
    bar_ = new TonesBar(range_.get, controls_);
    c->addWidget(bar_);
    // Ties a slider to one field through a member pointer and a scale: with toShown 100, a stored
    // 0.25 shows as 25, and 25 is written back as 0.25. The field and the scale are captured by
    // value because the lambdas outlive this call.
    auto source = [this](double LayerRange::*field, double toShown) {
        return SliderSource{.get = [this, field, toShown] { return range_.get().*field * toShown; },
                            .set = [this, field, toShown](double v) {
                                write([&](LayerRange& r) { r.*field = v / toShown; });
                            },
                            .held = range_.held};
    };
    auto whole = [](double v) { return lab::wholeText(v); };
    c->addWidget(sliders_.add("From", {0, 100}, 0, whole, source(&LayerRange::tonesLow, 100), controls_));
    c->addWidget(sliders_.add("To", {0, 100}, 100, whole, source(&LayerRange::tonesHigh, 100), controls_));
    c->addWidget(sliders_.add("Softness", {1, 50}, 15, whole, source(&LayerRange::softness, 100), controls_));
    auto* divider = new QFrame(controls_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    followTheme(divider, [divider] { divider->setStyleSheet("background: " + Theme::line().name(QColor::HexArgb) + "; border: none;"); });
    c->addWidget(divider);
    c->addWidget(sliders_.add("Colours within", {0, 90}, 0, RangeRules::hueWidthText,
                              source(&LayerRange::hueWidth, 1), controls_));
    // Kept out of sliders_ because it has its own type, so refresh has to update it, and show or
    // hide it, separately.
    around_ = new HueSlider("Around", controls_);
    around_->setSource(SliderSource{.get = [this] { return range_.get().hue; },
                                    .set = [this](double v) { write([&](LayerRange& r) { r.hue = v; }); },
                                    .held = range_.held});
    c->addWidget(around_);
    c->addWidget(sliders_.add("Only colours over", {0, 100}, 0, RangeRules::chromaText,
                              SliderSource{.get = [this] { return RangeRules::chromaShown(range_.get().minChroma); },
                                           .set = [this](double v) {
                                               write([&](LayerRange& r) { r.minChroma = RangeRules::chromaStored(v); });
                                           },
                                           .held = range_.held},
                              controls_, "Leaves greys and muted colours alone"));
    column->addWidget(controls_);
    // The chevron and the eye are drawn in theme colours: again when the appearance changes.
    followTheme(this, [this] {
        // refresh redraws the chevron only if its direction changed or its pixmap is null, so
        // clearing it forces a redraw in the new colours.
        chevron_->clear();
        refresh();
    });
}

// Reads the range afresh, changes it and sends the whole of it back, so fields changed elsewhere
// since the last refresh are kept. The edit runs before this returns, which is why callers may
// capture their value by reference.
void RangeEditor::write(const std::function<void(LayerRange&)>& edit) {
    LayerRange r = range_.get();
    edit(r);
    range_.set(r);
}

// Compares whether the controls show before and after the flip. A limited range shows them either
// way, so then open_ flips with no fold, and its new value counts once the range covers
// everything. The two false arguments affect only the buttons, which are not read here.
void RangeEditor::toggleOpen() {
    const bool before = RangeRules::header(range_.get(), open_, false, false).controls;
    open_ = !open_;
    const bool after = RangeRules::header(range_.get(), open_, false, false).controls;
    // The fold starts before refresh because it sets foldingIn_, without which refresh would hide
    // the controls at once. An editor that is not on screen skips the animation.
    if (before != after && isVisible()) fold(!after);
    refresh();
}

bool RangeEditor::folding() const { return folding_ && folding_->state() == QAbstractAnimation::Running; }

void RangeEditor::settleFolding() {
    // Jumping to the end emits finished, whose handler lifts the height cap and refreshes; stop()
    // partway would not.
    if (folding()) folding_->setCurrentTime(folding_->duration());
}

void RangeEditor::fold(bool in) {
    // Made at the first fold and reused, so its signals are connected once.
    if (!folding_) {
        folding_ = new QVariantAnimation(this);
        folding_->setDuration(200);
        folding_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(folding_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { controls_->setMaximumHeight(v.toInt()); });
        connect(folding_, &QVariantAnimation::finished, this, [this] {
            // Lifts the cap so the controls can grow later, as when the "Around" slider appears.
            // foldingIn_ is cleared before refresh so that the controls are then hidden after
            // folding in.
            controls_->setMaximumHeight(QWIDGETSIZE_MAX);
            foldingIn_ = false;
            refresh();
        });
    }
    // Stopping partway emits no finished signal, so a second click simply turns the fold round
    // from the current height: closing at 120 pixels, it reopens from 120.
    folding_->stop();
    const int full = controls_->sizeHint().height();
    const int from = controls_->isVisible() ? controls_->height() : 0;
    foldingIn_ = in;
    // The cap is set while the controls may still be hidden; otherwise the refresh that follows
    // would show them at full height for a moment.
    controls_->setMaximumHeight(from);
    folding_->setStartValue(from);
    folding_->setEndValue(in ? 0 : full);
    folding_->start();
}

void RangeEditor::refresh() {
    const LayerRange r = range_.get();
    const auto h = RangeRules::header(r, open_, pick_ != nullptr, showWhere_.has_value());
    if (h.chevronDown != chevronDown_ || chevron_->pixmap().isNull()) {
        chevronDown_ = h.chevronDown;
        chevron_->setPixmap(symbolIcon(chevronDown_ ? "chevron.down" : "chevron.right", Theme::dim()).pixmap(10, 10));
    }
    // eye_ exists only when showWhere_ holds a binding, so the binding can be read here without
    // another test.
    if (eye_) {
        eye_->setVisible(h.eyeButton);
        const bool on = showWhere_->get();
        eye_->setIcon(symbolIcon(on ? "eye.fill" : "eye", on ? Theme::fg() : Theme::soft()));
    }
    everywhere_->setVisible(h.everywhereButton);
    controls_->setVisible(h.controls || foldingIn_);  // folding in: hidden once folded
    // Hidden or closing controls keep their last values; the next refresh that shows them brings
    // them up to date.
    if (!h.controls) return;
    sliders_.refresh();
    around_->setVisible(RangeRules::showsAround(r));
    around_->refresh();
    bar_->update();
}

}  // namespace k58
