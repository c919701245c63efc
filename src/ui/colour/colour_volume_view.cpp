/*
 * Shows the colour volume: a dark panel with the model's rendered image between vector guides, a
 * toolbar at the top and bars at the bottom. The state shown lives in the colour model. Buttons,
 * drags, the wheel and pinches write to it, and watchModel answers its changes with refresh(),
 * which updates the controls, lays out the bars and repaints. The widget itself keeps the drag
 * under way, the zoom at the start of a pinch and the cloud's placed points for the hover test.
 * Painting and hit tests build their projection from the same camera and widget size, so a click
 * lands on what is seen.
 */
#include "ui/colour/colour_volume_view.h"
#include "engine/screen_picture.h"
#include "ui/commands/commands.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/pane_motion.h"

#include <cmath>
#include <functional>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "model/colour_model.h"
#include "model/core_ids_edit.h"
#include "model/model_row_type.h"
#include "ui/colour/precise_slider.h"
#include "ui/colour/colour_volume_drawing.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/spinner.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/icons.h"
#include "ui/photo/screen_colour.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
QColor whiteColourVolumeView(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

// A 26-point round button: a symbol (or a short text) on a filled circle.
class RoundButton : public QAbstractButton {
public:
    // The fixed size of 26 is what the menus' offset of 28 below a button counts on.
    RoundButton(std::string symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setFixedSize(26, 26);
        setCursor(Qt::ArrowCursor);
    }
    void setSymbol(std::string s) { symbol_ = std::move(s), update(); }
    // Colours are functions asked at paint time, so a button follows the model with a plain
    // update() and holds no state of its own that could fall behind.
    std::function<QColor()> fill = [] { return black(0.5); };
    std::function<QColor()> ink = [] { return whiteColourVolumeView(1); };
    std::function<QColor()> halo;  // a circle behind, when the button's state is on

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Painted first, so it shows through the translucent fill and at the half-point rim that
        // the fill leaves free.
        if (halo) p.setBrush(halo()), p.drawEllipse(rect());
        p.setBrush(fill());
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // A symbol without an icon falls back to the button's text, so whoever makes a button
        // should also set a short text.
        const QIcon icon = symbolIcon(symbol_, ink());
        if (!icon.isNull()) {
            icon.paint(&p, rect().adjusted(6, 6, -6, -6));
        } else {
            p.setPen(ink());
            p.setFont(Fonts::p(11, FontWeight::semibold));
            p.drawText(rect(), Qt::AlignCenter, text());
        }
    }

private:
    std::string symbol_;
};

// One button of the mode switch: the mode's title, white on the chosen one.
class ModeButton : public QAbstractButton {
public:
    ModeButton(ModelState& model, VolumeMode mode, QWidget* parent) : QAbstractButton(parent), model_(model), mode_(mode) {
        setText(QString::fromUtf8(label(mode).data()));
        setToolTip(QString::fromUtf8(volumeModeHelp(mode)));
        setFont(Fonts::p(10.5, FontWeight::semibold));
        setCursor(Qt::ArrowCursor);
    }
    // Measured with the font set in the constructor: 7 points of room on either side of the title.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 14, 22}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read from the model at each paint and not from a checked state, so just the button of
        // the camera's mode appears chosen, however the mode was changed.
        const bool on = core_calls::colourModel(model_).volumeCamera().mode == mode_;
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(whiteColourVolumeView(1));
            p.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        p.setPen(on ? black(1) : whiteColourVolumeView(1));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    ModelState& model_;
    VolumeMode mode_;
};

// A dark rounded strip behind a row of controls.
class Strip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.55));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

QString text(const std::string& s) { return QString::fromStdString(s); }

// The hue slider in the dark panel's colours, whatever the window's appearance.
class DarkHueSlider : public HueSlider {
public:
    using HueSlider::HueSlider;

protected:
    void paintEvent(QPaintEvent* e) override {
        const bool was = Theme::dark();
        // The theme's darkness is shared by the whole program, so it is switched for the base
        // class's painting alone and put back at once; without that, widgets painted later would
        // turn dark too.
        Theme::setDark(true);
        HueSlider::paintEvent(e);
        Theme::setDark(was);
    }
};

}  // namespace

ColorVolumeView::ColorVolumeView(ModelState& model, bool large, QWidget* parent)
    : QWidget(parent), model_(model), large_(large), drag_(model) {
    // The screen's colours are looked up here, on the main thread, and handed to the worker
    // that converts; again when the window moves to another screen.
    const auto convertFor = [this] {
        // The lambda holds the looked-up colours and not the widget, so it can run on another
        // thread and does not depend on this view's lifetime.
        core_calls::colourModel(model_).setVolumeConversion(
            [colours = screenColours(this)](const QImage& image) { return toScreenColours(image, *colours); });
    };
    convertFor();
    onScreenChanged(this, [this, convertFor] {
        convertFor();
        update();
    });
    // Without tracking, Qt sends move events just while a button is down, and the hover ring would
    // not follow the pointer.
    setMouseTracking(true);
    setMinimumSize(large ? 240 : 160, large ? 240 : 160);
    if (large) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Children inherit this palette. The lasso bar's count has no colour of its own and would be
    // hard to read on the dark panel in a light appearance.
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);
    // The toolbar, the bottom bars and the spinner have to exist before the model is watched,
    // because refresh() uses most of them without a test.
    buildToolbar();
    buildBottom();
    spinner_ = new Spinner(Spinner::Size::small, this);
    namespace P = core;
    // Lists what refresh() and paintEvent() show. A property read there but left out here would
    // stay stale on screen until something else changed.
    watchModel(model_, this,
               {ColourProp::volumeCamera, ColourProp::cloud, ColourProp::cloudProgress, ColourProp::volumeImage, ColourProp::gamutHull, ColourProp::gamutWall,
                ColourProp::gamutOutside, ColourProp::lassoMode, ColourProp::lassoIndices, ColourProp::showBeforeCloud, ColourProp::pinTool, P::settings,
                ColourProp::colourTarget, ColourProp::selectedPinID, ColourProp::hoverCloudIndex, ColourProp::volumeExpanded},
               [this] { refresh(); });
    // A new cloud places its colours again at the next hover.
    watchModel(model_, this, {ColourProp::cloud}, [this] { pointsOf_ = nullptr; });
}

QSize ColorVolumeView::sizeHint() const { return large_ ? QSize(520, 520) : QSize(300, 300); }

// Built anew for each paint and each event, so it follows a resize or a camera change without
// being kept in step.
VolumeProjection ColorVolumeView::projection() const {
    return VolumeProjection(core_calls::colourModel(model_).volumeCamera(), Size{double(width()), double(height())});
}

// Builds one of two toolbars. The small view has the modes, a menu button and the expand button,
// and returns early; the large one has the tools at the left, with the modes and the separate
// wall, lasso and ghost buttons at the right. Pointers to buttons that the chosen form lacks are
// tested in refresh().
void ColorVolumeView::buildToolbar() {
    top_ = new QWidget(this);
    auto* row = rowLayout(top_, {0, 0, 0, 0}, 4);

    auto* modes = new Strip(top_);
    auto* modeRow = rowLayout(modes, {2, 2, 2, 2}, 2);
    for (VolumeMode m : allCases<VolumeMode>()) {
        auto* b = new ModeButton(model_, m, modes);
        connect(b, &QAbstractButton::clicked, this, [this, m] {
            // Changes a copy with a new mode and writes it back whole, so zoom, angles and slice
            // hue are handed over unchanged.
            VolumeCamera c = core_calls::colourModel(model_).volumeCamera();
            c.mode = m;
            core_calls::colourModel(model_).setVolumeCamera(c);
        });
        modeRow->addWidget(b);
        modeButtons_.push_back(b);
    }

    // Makes a round button whose help serves as tooltip and accessible name; `fallback` is drawn
    // when the symbol has no icon.
    auto small = [this](const char* symbol, const QString& help, const char* fallback, std::function<void()> action) {
        auto* b = new RoundButton(symbol, top_);
        b->setToolTip(help);
        b->setText(QString::fromUtf8(fallback));
        b->setAccessibleName(help);
        connect(b, &QAbstractButton::clicked, this, std::move(action));
        return b;
    };
    // The symbol and tip depend on which form this view is, but the action is the same toggle in
    // both, so the large view's button leads back to the panel.
    auto* expand = small(large_ ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                         commandTip("colour.colourSpace", large_ ? QStringLiteral("Back into the panel") : QStringLiteral("Show beside the photo, large")),
                         large_ ? "\u2199" : "\u2197", [this] { withAnimation(250, [this] { core_calls::colourModel(model_).setVolumeExpanded(!core_calls::colourModel(model_).volumeExpanded()); }); });

    if (!large_) {
        row->addWidget(modes, 0, Qt::AlignTop);
        row->addStretch(1);
        auto* more = small("ellipsis", "Gamut wall, lasso, and the colours before", "\u2026", [] {});
        more->fill = [this] {
            // The condition covers both tests before the question mark: the button lights up when
            // a wall is chosen or the lasso is on, since the small view has no other button to
            // tell of either.
            return core_calls::colourModel(model_).gamutWall() != GamutWall::none || core_calls::colourModel(model_).lassoMode() ? whiteColourVolumeView(0.3) : black(0.5);
        };
        auto* menu = new QMenu(more);
        // The menu is emptied and filled as it opens, so its wording and ticks match the model at
        // that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            fillGamutMenu(menu->addMenu(QStringLiteral("Gamut Wall")));
            menu->addAction(core_calls::colourModel(model_).lassoMode() ? QStringLiteral("Stop Choosing Colours")
                                               : QStringLiteral("Choose Colours with a Lasso"),
                            this, [this] { toggleLasso(); });
            menu->addAction(core_calls::colourModel(model_).showBeforeCloud() ? QStringLiteral("Hide the Colours Before")
                                                     : QStringLiteral("Show the Colours Before"),
                            this, [this] { core_calls::colourModel(model_).setShowBeforeCloud(!core_calls::colourModel(model_).showBeforeCloud()); });
        });
        connect(more, &QAbstractButton::clicked, this, [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, 28))); });
        moreButton_ = more;
        row->addWidget(more, 0, Qt::AlignTop);
        row->addWidget(expand, 0, Qt::AlignTop);
        return;
    }

    auto* tools = new QWidget(top_);
    auto* toolColumn = columnLayout(tools, {0, 0, 0, 0}, 4);
    // Looked up by the tool's numeric value, as are the letters below, so both tables must keep
    // the order of PinTool's values and grow with it.
    static const char* helps[] = {
        "Move: drag sideways to change the hue, up and down to change saturation (M)",
        "Lift: drag up and down to make the colour lighter or darker (L)",
        "Twist: drag sideways to turn the hue, keeping saturation and lightness (T)",
        "Contrast: drag up to spread the lightness of these colours apart, down to bring it together (C)",
        "Gather: drag up to pull these colours together toward the pin's colour: even out skin, unify foliage (A)"};
    // The desktop's icon themes have no glyphs for most of the five tools: each shows the
    // letter of its key instead, alike for all five.
    static const char* keys[] = {"M", "L", "T", "C", "A"};
    for (PinTool t : allCases<PinTool>()) {
        auto* b = new RoundButton("", tools);
        b->setToolTip(QString::fromUtf8(helps[std::size_t(t)]));
        b->setAccessibleName(QString::fromUtf8(label(t).data()));
        b->setText(QString::fromUtf8(keys[std::size_t(t)]));
        // The tool is captured by value, because the loop's variable is gone by the time the
        // button paints. The chosen tool is black on white, the others white on black.
        b->fill = [this, t] { return core_calls::colourModel(model_).pinTool() == t ? whiteColourVolumeView(1) : black(0.5); };
        b->ink = [this, t] { return core_calls::colourModel(model_).pinTool() == t ? black(1) : whiteColourVolumeView(1); };
        connect(b, &QAbstractButton::clicked, this, [this, t] { core_calls::colourModel(model_).setPinTool(t); });
        toolColumn->addWidget(b);
        toolButtons_.push_back(b);
    }
    row->addWidget(tools, 0, Qt::AlignTop);
    row->addStretch(1);

    auto* right = new QWidget(top_);
    auto* rightColumn = columnLayout(right, {0, 0, 0, 0}, 6);
    rightColumn->addWidget(modes, 0, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    auto* gamut = small("cube.transparent",
                        "Gamut wall: the edge of sRGB, Display P3, Adobe RGB or your print profile, with the colours "
                        "outside it in red",
                        "\u25A3", [] {});
    gamut->fill = [this] { return core_calls::colourModel(model_).gamutWall() != GamutWall::none ? whiteColourVolumeView(0.3) : black(0.5); };
    auto* gamutMenu = new QMenu(gamut);
    // Refilled on opening for the same reason as the small view's menu: the tick must sit at the
    // present wall.
    connect(gamutMenu, &QMenu::aboutToShow, this, [this, gamutMenu] {
        gamutMenu->clear();
        fillGamutMenu(gamutMenu);
    });
    connect(gamut, &QAbstractButton::clicked, this,
            [gamut, gamutMenu] { gamutMenu->popup(gamut->mapToGlobal(QPoint(0, 28))); });
    auto* lasso = small("lasso", "Draw round colours in the cloud to see where they are in the photo (then pin or mask them)",
                        "\u25CC", [this] { toggleLasso(); });
    // Transparent when the lasso is off, so the halo is drawn in either case but shows in one.
    lasso->halo = [this] { return core_calls::colourModel(model_).lassoMode() ? whiteColourVolumeView(0.3) : QColor(Qt::transparent); };
    // The symbol is right for the moment of building; refresh() swaps it when the ghost is turned
    // on or off.
    auto* ghost = small(core_calls::colourModel(model_).showBeforeCloud() ? "eye" : "eye.slash",
                        "Show the colours before the Colour tab as a faint ghost", "\u25D0",
                        [this] { core_calls::colourModel(model_).setShowBeforeCloud(!core_calls::colourModel(model_).showBeforeCloud()); });
    // Kept so that refresh() can repaint these buttons, whose colours come from the model.
    gamutButton_ = gamut, lassoButton_ = lasso, ghostButton_ = ghost;
    for (QWidget* w : {static_cast<QWidget*>(gamut), static_cast<QWidget*>(lasso), static_cast<QWidget*>(ghost),
                       static_cast<QWidget*>(expand)})
        buttons->addWidget(w);
    rightColumn->addLayout(buttons);
    row->addWidget(right, 0, Qt::AlignTop);
}

// Shared by the small view's submenu and the large view's own menu. The ticks are set once, while
// filling, so the callers fill it again at each opening.
void ColorVolumeView::fillGamutMenu(QMenu* menu) {
    for (GamutWall w : allCases<GamutWall>()) {
        QAction* a = menu->addAction(QString::fromUtf8(label(w).data()), this, [this, w] { core_calls::colourModel(model_).setGamutWall(w); });
        a->setCheckable(true);
        a->setChecked(core_calls::colourModel(model_).gamutWall() == w);
    }
}

void ColorVolumeView::toggleLasso() {
    core_calls::colourModel(model_).setLassoMode(!core_calls::colourModel(model_).lassoMode());
    // Asks the model again after the switch: turning the lasso off also drops the choice it made,
    // while turning it on leaves any choice in place.
    if (!core_calls::colourModel(model_).lassoMode()) core_calls::colourModel(model_).clearLasso();
}

// Stacks the lasso bar, the slice slider and the status row. refresh() hides the first two when
// they do not apply, which changes the height that layoutBars() asks for.
void ColorVolumeView::buildBottom() {
    bottom_ = new QWidget(this);
    auto* column = columnLayout(bottom_, {0, 0, 0, 0}, 5);

    lassoBar_ = new Strip(bottom_);
    auto* lr = rowLayout(lassoBar_, {8, 5, 8, 5}, 6);
    chosen_ = new QLabel(lassoBar_);
    chosen_->setFont(Fonts::p(10.5, FontWeight::semibold));
    // Reserves the width of the longest text, so the label keeps its room as the share goes from
    // one digit to three. The font has to be set before it is measured.
    chosen_->setMinimumWidth(chosen_->fontMetrics().horizontalAdvance(QStringLiteral("Chosen: 100% of the photo")));
    lr->addWidget(chosen_);
    lr->addStretch(1);
    auto button = [this](const QString& title, const char* help, std::function<void()> action) {
        auto* b = new QPushButton(title, lassoBar_);
        b->setToolTip(QString::fromUtf8(help));
        b->setFont(Fonts::p(11, FontWeight::medium));
        b->setCursor(Qt::ArrowCursor);
        // Small light-on-dark buttons, as the dark panel asks whatever the window's style.
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,46); border: none;"
                                        " border-radius: 5px; padding: 2px 6px; }"
                                        " QPushButton:hover { background: rgba(255,255,255,72); }"
                                        " QPushButton:pressed { background: rgba(255,255,255,100); }"));
        connect(b, &QPushButton::clicked, this, std::move(action));
        return b;
    };
    lr->addWidget(button(QStringLiteral("Pin"), "A pin covering these colours, to change them together",
                         [this] { core_calls::colourModel(model_).pinLasso(); }));
    lr->addWidget(button(QStringLiteral("Mask"), "A mask layer of these colours (Masks tab)", [this] { core_calls::colourModel(model_).maskLasso(); }));
    auto* clear = button(QStringLiteral("\u2715"), "Clear the choice", [this] { core_calls::colourModel(model_).clearLasso(); });
    clear->setIcon(symbolIcon("xmark", Qt::white));
    // The cross as text stays when the icon set has no such symbol; otherwise the icon takes its
    // place and the two do not show side by side.
    if (!clear->icon().isNull()) clear->setText({});
    lr->addWidget(clear);
    column->addWidget(lassoBar_);

    sliceBar_ = new QWidget(bottom_);
    auto* sr = new QHBoxLayout(sliceBar_);
    sr->setContentsMargins(4, 0, 4, 0);
    slice_ = new DarkHueSlider(QStringLiteral("Slice"), sliceBar_);
    // The slider reads and writes the camera's slice hue in the model, so dragging in the volume
    // and dragging the slider move the same value. A copy of the camera is changed, which leaves
    // its other fields as they were.
    slice_->setSource({[this] { return core_calls::colourModel(model_).volumeCamera().sliceHue; },
                       [this](double hue) {
                           VolumeCamera c = core_calls::colourModel(model_).volumeCamera();
                           c.sliceHue = hue;
                           core_calls::colourModel(model_).setVolumeCamera(c);
                       },
                       holdOf(model_)});
    sr->addWidget(slice_, 1);
    column->addWidget(sliceBar_);

    auto* status = new QWidget(bottom_);
    auto* st = rowLayout(status, {0, 0, 0, 0}, 6);
    progress_ = new QProgressBar(status);
    // Matches the factor of 1000 in refresh(): whole percents would be coarser steps than the bar
    // needs.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 4);
    st->addWidget(progress_);
    hint_ = new QLabel(status);
    hint_->setFont(Fonts::p(10.5, FontWeight::medium));
    hint_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140)"));
    hint_->setTextFormat(Qt::PlainText);
    // With the ignored size policy, the hint takes the width left over and a long one is cut,
    // instead of pushing the gamut share out of the row.
    hint_->setMinimumWidth(10);
    hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    st->addWidget(hint_, 1);
    outside_ = new QLabel(status);
    outside_->setFont(Fonts::p(10.5, FontWeight::semibold));
    st->addWidget(outside_);
    column->addWidget(status);
}

// Brings the controls in line with the model, then lays out the bars and repaints. It keeps
// nothing between calls, so it can run after any change and in any order.
void ColorVolumeView::refresh() {
    const ModelState& m = model_;
    // The cast relies on buildToolbar() storing a RoundButton here; the small view has none.
    if (ghostButton_) static_cast<RoundButton*>(ghostButton_)->setSymbol(core_calls::colourModel(m).showBeforeCloud() ? "eye" : "eye.slash");
    lassoBar_->setVisible(bool(core_calls::colourModel(m).lassoIndices()));
    chosen_->setText(text(volumeChosenText(m)));
    sliceBar_->setVisible(core_calls::colourModel(m).volumeCamera().mode == VolumeMode::slice);
    slice_->refresh();
    progress_->setVisible(bool(core_calls::colourModel(m).cloudProgress()));
    // Clamped before scaling, so a progress slightly outside 0…1 stays in the bar's range; 0.42
    // sets 420.
    if (auto p = core_calls::colourModel(m).cloudProgress()) progress_->setValue(int(1000 * std::clamp(*p, 0.0, 1.0)));
    hint_->setText(text(volumeHint(m)));
    const auto outside = volumeOutsideText(m);
    outside_->setVisible(bool(outside));
    if (outside) {
        outside_->setText(text(*outside));
        // The limit is a share, not a percentage: up to 0.1% outside counts as fitting and reads
        // green, so 0.0004 is green and 0.02 is red.
        outside_->setStyleSheet(*core_calls::colourModel(m).gamutOutside() > 0.001 ? QStringLiteral("color: rgb(255,115,115)")
                                                          : QStringLiteral("color: rgba(0,255,0,204)"));
    }
    // Shown for as long as there is no cloud, whether or not progress is known.
    spinner_->setVisible(!core_calls::colourModel(m).cloud());
    setAccessibleName(text(volumeAccessibleName(m)));
    for (QWidget* w : modeButtons_) w->update();
    for (QWidget* w : toolButtons_) w->update();
    for (QWidget* w : {gamutButton_, lassoButton_, ghostButton_, moreButton_})
        if (w) w->update();
    // Needed after the visibility changes above, since a bar that appears or goes changes the
    // bottom's height.
    layoutBars();
    update();
}

// Places the bars by hand, as they lie over the painting and share no layout with it.
void ColorVolumeView::layoutBars() {
    const int w = width(), h = height();
    // The width is held at 0 or more, so a very narrow view does not ask for a negative one.
    top_->setGeometry(8, 8, std::max(0, w - 16), top_->sizeHint().height());
    const int bh = bottom_->sizeHint().height();
    // Anchored to the lower edge, so the bars grow upwards: at a height of 300 with bars 40 high,
    // they start at 300 - 7 - 40 = 253.
    bottom_->setGeometry(10, h - 7 - bh, std::max(0, w - 20), bh);
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry((w - s.width()) / 2, (h - s.height()) / 2, s.width(), s.height());
}

// Paints from back to front: panel, glow, far guides, the points' image, near guides, gamut wall,
// pins, then hover ring and lasso. The order alone gives the depth, as the marks and the image
// share no depth test.
void ColorVolumeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath panel;
    panel.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(panel, QColor::fromRgbF(0.055f, 0.055f, 0.055f));
    // Keeps the image and the marks inside the rounded corners.
    p.setClipPath(panel);
    QRadialGradient glow(r.center(), 0.6 * std::max(r.width(), r.height()));
    glow.setColorAt(0, whiteColourVolumeView(0.05));
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(r, glow);
    const VolumeProjection proj = projection();
    VolumeDrawing::guides(p, proj, model_, true);
    // Until there is a rendered image, the guides and pins are shown alone. The image is stretched
    // over the whole widget, so one made for an earlier size still fills the panel until the next
    // arrives.
    if (const QImage& img = core_calls::colourModel(model_).volumeImage(); !img.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, inScreenColours(img, this));
    }
    VolumeDrawing::guides(p, proj, model_, false);
    if (core_calls::colourModel(model_).gamutHull()) VolumeDrawing::wall(p, proj, *core_calls::colourModel(model_).gamutHull(), model_);
    VolumeDrawing::pins(p, proj, model_);
    VolumeDrawing::links(p, proj, model_, drag_.lassoPath());
    // The clip is lifted before the border is drawn, or the outer half of its line would be cut
    // away.
    p.setClipping(false);
    p.setPen(QPen(Theme::line2(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(panel);
}

void ColorVolumeView::resizeEvent(QResizeEvent*) {
    layoutBars();
    // The small and the large volume share the model's size: only the one on screen reports.
    if (isVisible()) core_calls::colourModel(model_).setVolumeSize({double(width()), double(height())});
}

// A resize while hidden is not reported, so the size is sent again here, before the render is
// asked for that should use it.
void ColorVolumeView::showEvent(QShowEvent*) {
    layoutBars();
    core_calls::colourModel(model_).setVolumeSize({double(width()), double(height())});
    core_calls::colourModel(model_).requestVolumeRender();
}

void ColorVolumeView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressAt_ = Point{e->position().x(), e->position().y()};
    // A first change with no offset lets the drag test for a pin at once, so the pin is already
    // selected when the button goes down.
    drag_.change(*pressAt_, *pressAt_, projection());
    update();
}

void ColorVolumeView::mouseMoveEvent(QMouseEvent* e) {
    const Point now{e->position().x(), e->position().y()};
    // Hands over the press point and the present one, not the step since the last event, as
    // VolumeDrag works from the whole offset.
    if (pressAt_ && (e->buttons() & Qt::LeftButton)) {
        drag_.change(*pressAt_, now, projection());
        update();
        return;
    }
    const ColorCloud* cloud = core_calls::colourModel(model_).cloud() ? &*core_calls::colourModel(model_).cloud() : nullptr;
    // The points are placed again when the cloud's address or count differs. A new cloud can have
    // the same address and count as the old one, which is why the watcher on the cloud also clears
    // pointsOf_.
    if (!cloud) points_.clear(), pointsOf_ = nullptr;
    else if (pointsOf_ != cloud || pointsCount_ != cloud->after.size())
        points_ = VolumeGestures::volumePoints(cloud->after), pointsOf_ = cloud, pointsCount_ = cloud->after.size();
    // No colour is hovered in lasso mode, where a press draws and does not pin.
    const auto hover = core_calls::colourModel(model_).lassoMode() || !cloud ? std::nullopt : VolumeGestures::hitSample(points_, now, projection());
    // Written just when it changes, so moving within one colour's reach does not set the model on
    // each event.
    if (hover != core_calls::colourModel(model_).hoverSampleIndex()) core_calls::colourModel(model_).setHoverSampleIndex(hover);
}

void ColorVolumeView::mouseReleaseEvent(QMouseEvent* e) {
    // A release without a press of the left button in this view is passed on, since there is no
    // drag to end.
    if (e->button() != Qt::LeftButton || !pressAt_) return QWidget::mouseReleaseEvent(e);
    drag_.end(projection());
    pressAt_.reset();
    update();
}

void ColorVolumeView::leaveEvent(QEvent*) {
    // No further moves arrive once the pointer has left, so the hover ring would otherwise stay.
    if (core_calls::colourModel(model_).hoverSampleIndex()) core_calls::colourModel(model_).setHoverSampleIndex(std::nullopt);
}

void ColorVolumeView::wheelEvent(QWheelEvent* e) {
    // Trackpads give points; a wheel gives notches of 120, each eight points of zoom.
    const double d = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * 8;
    // A purely sideways scroll is left for the parent to handle.
    if (d == 0) return e->ignore();
    const VolumeCamera c = core_calls::colourModel(model_).volumeCamera();
    // The exponential makes steps in opposite directions cancel out within the zoom limits: one
    // wheel notch is 8 points, so exp(0.096) or about 1.10 times, and a notch back divides by the
    // same.
    core_calls::colourModel(model_).setVolumeCamera(VolumeGestures::zoomed(c, c.zoom, std::exp(0.012 * d)));
    e->accept();
}

// Handles pinches, which reach a widget through event() and have no handler of their own. Other
// native gestures are taken as handled too and change nothing.
bool ColorVolumeView::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::BeginNativeGesture) pinchStart_ = core_calls::colourModel(model_).volumeCamera().zoom, pinchScale_ = 1;
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // A zoom that comes without a begin starts from the present camera.
            if (!pinchStart_) pinchStart_ = core_calls::colourModel(model_).volumeCamera().zoom, pinchScale_ = 1;
            // The values are relative steps, so they multiply: two of 0.1 give 1.1 × 1.1 = 1.21.
            pinchScale_ *= 1 + g->value();
            // Scales from the zoom at the start, not from the clamped one. From 3, a scale of 1.5
            // asks for 4.5 and is held at 3.5; pinching back to 1.2 asks for 3.6 and still shows
            // 3.5, so the fingers' spread and the zoom stay matched.
            core_calls::colourModel(model_).setVolumeCamera(VolumeGestures::zoomed(core_calls::colourModel(model_).volumeCamera(), *pinchStart_, pinchScale_));
        }
        if (g->gestureType() == Qt::EndNativeGesture) pinchStart_.reset();
        return true;
    }
    return QWidget::event(e);
}

}  // namespace k58
