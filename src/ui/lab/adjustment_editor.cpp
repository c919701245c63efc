/*
 * Builds a tabbed editor for one look layer and keeps its controls in step with that layer. The
 * constructor makes the pages up front in one column, and refresh shows the page of the chosen
 * tab. Edits go out through the layer access, while changes in the Lab or the looks call refresh,
 * which reads the layer back into the controls. The chosen tab, curve channel and mixer band live
 * in an InspectorState held by reference, so it must outlive the editor. The select methods update
 * that state first, rebuild what is bound to the old choice, then refresh.
 */
#include "ui/lab/adjustment_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "colour/volume_renderer.h"
#include "model/core_calls.h"
#include "model/looks_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/colour_wheel.h"
#include "ui/controls/curve_editor.h"
#include "ui/controls/glass_segmented.h"

namespace k58 {

namespace {

// The order has to match the values of CurveChannel: the picker's index is cast straight to a
// channel, and back again in refresh.
constexpr std::array<const char*, 4> channelTitles{"RGB", "Red", "Green", "Blue"};

QColor channelColour(CurveChannel c) {
    switch (c) {
        case CurveChannel::master: return Theme::fg();
        case CurveChannel::red: return QColor(255, 59, 48);
        case CurveChannel::green: return QColor(52, 199, 89);
        case CurveChannel::blue: return QColor(0, 122, 255);
    }
    // Serves a value outside the enumerators, which a cast from an integer can produce.
    return Theme::fg();
}

// Lightness and chroma are fixed at 0.7 and 0.14, so the swatches differ by hue alone.
QColor lchColour(double hue) {
    const DisplayColour d = VolumeRenderer::color({0.7, 0.14, hue}, 1);
    return QColor::fromRgbF(float(d.red), float(d.green), float(d.blue));
}

// A mixer band's swatch: a 20-point circle, ringed while its band is the one edited.
class BandButton : public QWidget {
public:
    // The band indexes the hue and name tables without a check, so it must be in range; mixerPage
    // passes 0 to 7.
    BandButton(int band, std::function<bool()> selected, std::function<void()> click, QWidget* parent)
        : QWidget(parent), colour_(lchColour(MonoMix::hues[std::size_t(band)])), selected_(std::move(selected)),
          click_(std::move(click)) {
        // Just large enough for the ring: radius 13 plus half of the 2-wide pen is 14, half of 28.
        setFixedSize(28, 28);
        setToolTip(MixerBand::bandNames[std::size_t(band)]);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(c, 10, 10);
        // Asked at each paint and not stored, so a swatch must be repainted when the chosen band
        // changes; selectBand does that for all of them.
        if (selected_()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Theme::fg(), 2));
            p.drawEllipse(c, 13, 13);
        }
    }
    void mousePressEvent(QMouseEvent*) override { click_(); }

private:
    QColor colour_;
    std::function<bool()> selected_;
    std::function<void()> click_;
};

// Hands back two things: the page as the result and its layout through the reference, for the
// caller to fill.
QWidget* newPage(QWidget* parent, QVBoxLayout*& column) {
    auto* w = new QWidget(parent);
    column = columnLayout(w, {0, 0, 0, 0}, 10);
    return w;
}

// A number of the layer's recipe or basic controls.
template <class R>
SliderSource member(const LayerAccess& layer, R LookLayer::*record, double R::*field, const std::string& step,
                    double fallback) {
    // Two member pointers are followed in turn: record picks the part of the layer and field the
    // number in it, as with LookLayer::basic and then BasicAdjust::contrast. Both are captured by
    // value, so the closures need nothing of the caller's once the page is built.
    return layer.slider(
        step, [record, field](const LookLayer& l) { return (l.*record).*field; },
        [record, field](LookLayer& l, double v) { (l.*record).*field = v; }, fallback);
}

}  // namespace

AdjustmentEditor::AdjustmentEditor(ModelState& model, LayerAccess layer, InspectorState& state, QWidget* parent)
    : QWidget(parent), model_(model), layer_(layer), state_(state) {
    // Read once, with adjust as the fallback. The tabs and pages are fixed from here on, so a
    // layer of another kind needs a new editor.
    const LayerKind kind = layer_.read<LayerKind>([](const LookLayer& l) { return l.kind; }, LayerKind::adjust);
    tabs_ = lab::allowedTabs(kind);
    // The state may still name a tab chosen for another layer, such as Calibration, that this kind
    // does not offer. Basics replaces it in the shared state, so Basics must be among the allowed
    // tabs.
    if (std::find(tabs_.begin(), tabs_.end(), state_.tab) == tabs_.end()) state_.tab = lab::InspectorTab::basics;
    auto* column = labparts::column(this, 10);
    snapshot_ = labparts::text({}, 11.5, ThemeColour::dim, this);
    column->addWidget(snapshot_);
    std::vector<QString> titles;
    for (lab::InspectorTab t : tabs_) titles.push_back(lab::title(t));
    tabRow_ = new GlassSegmented(titles, 26, 11, this);
    // The row reports a position in tabs_, not an enum value, so it is translated through the
    // list. An index outside the list is ignored.
    tabRow_->setWrite([this](int i) {
        if (i >= 0 && std::size_t(i) < tabs_.size()) selectTab(tabs_[std::size_t(i)]);
    });
    column->addWidget(tabRow_);
    // Pages are stored by the tab's enum value, so those values must stay within the array's five
    // places. The curve, wheels and mixer pages are made for either kind, because refresh uses
    // their widgets without a null check.
    pageOf_[std::size_t(lab::InspectorTab::basics)] = basicsPage(kind == LayerKind::adjust);
    pageOf_[std::size_t(lab::InspectorTab::curve)] = curvePage();
    pageOf_[std::size_t(lab::InspectorTab::wheels)] = wheelsPage();
    pageOf_[std::size_t(lab::InspectorTab::mixer)] = mixerPage();
    // For other kinds this place stays null, which is why the loops over the pages test each one.
    if (kind == LayerKind::adjust) pageOf_[std::size_t(lab::InspectorTab::calibration)] = calibrationPage();
    for (QWidget* p : pageOf_)
        if (p) column->addWidget(p);
    // Connected last, since refresh needs the widgets that the page builders create.
    watchLab(this, layer_.builder(), [this] { refresh(); });
    looks_calls::onChanged(model_, this, [this] { refresh(); });
}

// Null for Calibration when the layer is not an adjustment.
QWidget* AdjustmentEditor::page(lab::InspectorTab tab) const { return pageOf_[std::size_t(tab)]; }

// With adjust false, the page holds just Warmth, Saturation, Vibrance and Fade.
QWidget* AdjustmentEditor::basicsPage(bool adjust) {
    QVBoxLayout* c;
    QWidget* w = newPage(this, c);
    auto signedText = lab::signedValueText;
    // The title serves twice, as the slider's label and as the step name given to the layer.
    auto basic = [&](const char* title, double BasicAdjust::*field, const char* help = "") {
        c->addWidget(sliders_.add(title, {-100, 100}, 0, signedText,
                                  member(layer_, &LookLayer::basic, field, title, 0), w, help));
    };
    auto recipe = [&](const char* title, double LookRecipe::*field) {
        c->addWidget(sliders_.add(title, {-100, 100}, 0, signedText,
                                  member(layer_, &LookLayer::recipe, field, title, 0), w));
    };
    if (adjust) {
        c->addWidget(labparts::eyebrow("Light", w));
        c->addWidget(sliders_.add("Exposure", {-3, 3}, 0, lab::exposureText,
                                  member(layer_, &LookLayer::basic, &BasicAdjust::exposure, "Exposure", 0), w,
                                  "Brighter or darker in stops; the brightest tones roll off into white rather than "
                                  "blowing out"));
        basic("Contrast", &BasicAdjust::contrast);
        basic("Highlights", &BasicAdjust::highlights,
              "The bright tones: down to bring back detail, up to brighten them. A look reshapes them everywhere alike");
        basic("Shadows", &BasicAdjust::shadows,
              "The dark tones: up to open them, down to deepen them. A look reshapes them everywhere alike");
        basic("Whites", &BasicAdjust::whites, "Where white sits: up pushes near-whites to white, down makes white a soft grey");
        basic("Blacks", &BasicAdjust::blacks, "Where black sits: down crushes near-blacks, up lifts black to a matte grey");
        c->addSpacing(4);
        c->addWidget(labparts::eyebrow("Colour", w));
    }
    recipe("Warmth", &LookRecipe::warmth);
    if (adjust) basic("Tint", &BasicAdjust::tint, "Green (−) or magenta (+)");
    recipe("Saturation", &LookRecipe::saturation);
    recipe("Vibrance", &LookRecipe::vibrance);
    c->addWidget(sliders_.add("Fade", {0, 100}, 0, lab::wholeText,
                              member(layer_, &LookLayer::recipe, &LookRecipe::fade, "Fade", 0), w));
    return w;
}

QWidget* AdjustmentEditor::curvePage() {
    QVBoxLayout* c;
    QWidget* w = newPage(this, c);
    channels_ = new GlassSegmented({channelTitles.begin(), channelTitles.end()}, 24, 11, w);
    // Clamped so that the cast cannot name a channel beyond the four titles.
    channels_->setWrite([this](int i) { selectChannel(CurveChannel(std::clamp(i, 0, 3))); });
    c->addWidget(channels_);
    // Square, as wide as the column up to 300 points, centred.
    curveHolder_ = new QHBoxLayout;
    curveHolder_->setContentsMargins(0, 0, 0, 0);
    c->addLayout(curveHolder_);
    // Needs channels_ for the parent widget and curveHolder_ for the place, so both are set before
    // this call.
    makeCurveEditor();
    c->addWidget(labparts::text("Click to add a point, drag to move it, double-click to remove it.", 11,
                                ThemeColour::dim, w));
    return w;
}

// Makes a new editor for each channel, because the line colour and the write callback are bound to
// one channel when it is built.
void AdjustmentEditor::makeCurveEditor() {
    // Null on the first call, which delete accepts. Later, deleting the widget also takes its item
    // out of the holder, so the loop below finds the two stretches; takeAt gives up ownership of
    // them, hence the delete there.
    delete curve_;
    const CurveChannel channel = state_.curveChannel;
    curve_ = new CurveEditor(channelColour(channel), channels_->parentWidget());
    curve_->setMaximumWidth(300);
    curve_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The channel is captured by value, so this editor's points go to the channel it was made for,
    // whatever the state says later.
    curve_->setWrite([this, channel](std::vector<Point> points) {
        layer_.write("Curve", [&](LookLayer& l) { l.recipe.curve.channel(channel) = points; });
    });
    while (curveHolder_->count()) delete curveHolder_->takeAt(0);
    // Stretches of 1, 1000 and 1 give the editor nearly the whole width until it reaches its
    // maximum, and the rest is split between the sides. A 500-point column gives an editor of 300
    // with 100 on each side.
    curveHolder_->addStretch(1);
    curveHolder_->addWidget(curve_, 1000);
    curveHolder_->addStretch(1);
    curve_->showPoints(layer_.read<std::vector<Point>>(
        [channel](const LookLayer& l) { return l.recipe.curve.channel(channel); }, CurveSet::line()));
}

QWidget* AdjustmentEditor::wheelsPage() {
    QVBoxLayout* c;
    QWidget* w = newPage(this, c);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // refresh fills wheels_ by index from its own list of fields, so both lists must keep this
    // order.
    const std::array<std::pair<const char*, GradeWheel LookRecipe::*>, 3> wheels{
        {{"Shadows", &LookRecipe::gradeShadows},
         {"Midtones", &LookRecipe::gradeMidtones},
         {"Highlights", &LookRecipe::gradeHighlights}}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto [title, field] = wheels[i];
        auto* wheel = new ColourWheel(title, w);
        // The bindings are copied under their own names because C++17 does not let a lambda
        // capture a structured binding directly.
        wheel->setWrite([this, title = std::string(title), field = field](GradeWheel g) {
            layer_.write(title, [&](LookLayer& l) { l.recipe.*field = g; });
        });
        wheels_[i] = wheel;
        row->addWidget(wheel);
    }
    c->addLayout(row);
    c->addWidget(sliders_.add("Balance", {-100, 100}, 0, lab::signedValueText,
                              member(layer_, &LookLayer::recipe, &LookRecipe::gradeBalance, "Balance", 0), w));
    // Blending rests at 50, not 0. The number is given both to the slider and to the layer source,
    // and the two should stay equal.
    c->addWidget(sliders_.add("Blending", {0, 100}, 50, lab::wholeText,
                              member(layer_, &LookLayer::recipe, &LookRecipe::gradeBlending, "Blending", 50), w));
    return w;
}

QWidget* AdjustmentEditor::mixerPage() {
    QVBoxLayout* c;
    QWidget* w = newPage(this, c);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    for (int i = 0; i < 8; ++i) {
        // The first closure reads the band from the state when the swatch paints, so the ring
        // follows the state and the button keeps no copy.
        auto* b = new BandButton(i, [this, i] { return state_.mixerBand == i; }, [this, i] { selectBand(i); }, w);
        swatches_.push_back(b);
        row->addWidget(b);
    }
    row->addStretch(1);
    c->addLayout(row);
    bandName_ = labparts::strongText({}, 12, FontWeight::semibold, w);
    c->addWidget(bandName_);
    mixerHolder_ = new QVBoxLayout;
    mixerHolder_->setContentsMargins(0, 0, 0, 0);
    c->addLayout(mixerHolder_);
    // Uses bandName_ and mixerHolder_, so it comes after both are created.
    makeMixerSliders();
    return w;
}

void AdjustmentEditor::makeMixerSliders() {
    // New sliders for another band, so nothing of a drag on the old band carries over.
    delete mixerSliders_;
    // Emptied together with the widgets it served, so a later refresh does not reach deleted
    // sliders.
    mixer_ = SliderSet();
    // The state's number is brought into 0 to 7 before it indexes the name table and the recipe's
    // bands.
    const int band = std::clamp(state_.mixerBand, 0, 7);
    mixerSliders_ = new QWidget(bandName_->parentWidget());
    auto* c = labparts::column(mixerSliders_, 10);
    const std::array<std::pair<const char*, double MixerBand::*>, 3> parts{
        {{"Hue", &MixerBand::hue}, {"Saturation", &MixerBand::sat}, {"Luminance", &MixerBand::lum}}};
    for (auto [title, field] : parts) {
        auto source = layer_.slider(
            "Mixer", [band, field = field](const LookLayer& l) { return lab::mixerBand(l.recipe, band).*field; },
            [band, field = field](LookLayer& l, double v) {
                // Reads the whole band, changes one field and writes the band back, so moving Hue
                // leaves Saturation and Luminance as they were.
                MixerBand b = lab::mixerBand(l.recipe, band);
                b.*field = v;
                lab::setMixerBand(l.recipe, band, b);
            },
            0);
        ValueSlider* s = mixer_.add(title, {-100, 100}, 0, lab::signedValueText, source, mixerSliders_);
        // Names are the title's first letter in lower case and the band's number: Hue of band 0 is
        // "h0", Luminance of band 7 is "l7".
        s->setObjectName(QString(QChar(std::tolower(title[0]))) + QString::number(band));
        c->addWidget(s);
    }
    mixerHolder_->addWidget(mixerSliders_);
    bandName_->setText(MixerBand::bandNames[std::size_t(band)]);
}

QWidget* AdjustmentEditor::calibrationPage() {
    QVBoxLayout* c;
    QWidget* w = newPage(this, c);
    c->addWidget(labparts::text("The three primaries every colour is mixed from: turn them and make them richer or "
                                "quieter, and the colours made from them follow. Greys stay grey.",
                                11, ThemeColour::dim, w));
    c->addWidget(labparts::eyebrow("Shadows", w));
    // The step is named "Shadows tint" to tell it from the Tint slider on the Basics page, which
    // has the same label.
    c->addWidget(sliders_.add("Tint", {-100, 100}, 0, lab::signedValueText,
                              member(layer_, &LookLayer::basic, &BasicAdjust::shadowTint, "Shadows tint", 0), w,
                              "Green (−) or magenta (+) in the shadows"));
    // One row of the table below: the member pointers say which two numbers of the layer the
    // primary's sliders edit.
    struct Primary {
        const char* title;
        double BasicAdjust::*hue;
        double BasicAdjust::*sat;
        QColor swatch;
    };
    const Primary primaries[] = {{"Red primary", &BasicAdjust::redHue, &BasicAdjust::redSat, QColor(255, 0, 0)},
                                 {"Green primary", &BasicAdjust::greenHue, &BasicAdjust::greenSat, QColor(0, 255, 0)},
                                 {"Blue primary", &BasicAdjust::blueHue, &BasicAdjust::blueSat, QColor(0, 0, 255)}};
    for (const Primary& p : primaries) {
        c->addSpacing(4);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        auto* dot = new QLabel(w);
        QPixmap pix(16, 16);
        // A new pixmap's contents are undefined, so it is cleared before the circle is drawn.
        pix.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed further and handed to
            // the label.
            QPainter painter(&pix);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.swatch);
            painter.drawEllipse(QRectF(0, 0, 16, 16));
        }
        // Set after painting, so the circle could be drawn in plain 16-pixel coordinates. At ratio
        // 2 the pixmap then shows at 8 by 8 points, the label's fixed size, and stays sharp on
        // dense screens.
        pix.setDevicePixelRatio(2);
        dot->setPixmap(pix);
        dot->setFixedSize(8, 8);
        heading->addWidget(dot);
        heading->addWidget(labparts::eyebrow(p.title, w));
        heading->addStretch(1);
        c->addLayout(heading);
        // The labels Hue and Saturation repeat for each primary, so the step name carries the
        // primary too, as in "Red primary hue".
        const std::string title = p.title;
        c->addWidget(sliders_.add("Hue", {-100, 100}, 0, lab::signedValueText,
                                  member(layer_, &LookLayer::basic, p.hue, title + " hue", 0), w));
        c->addWidget(sliders_.add("Saturation", {-100, 100}, 0, lab::signedValueText,
                                  member(layer_, &LookLayer::basic, p.sat, title + " saturation", 0), w));
    }
    return w;
}

void AdjustmentEditor::selectTab(lab::InspectorTab tab) {
    // A tab this layer's kind does not offer is ignored, which keeps the state on a page that
    // exists.
    if (std::find(tabs_.begin(), tabs_.end(), tab) == tabs_.end()) return;
    state_.tab = tab;
    refresh();
}

void AdjustmentEditor::selectChannel(CurveChannel channel) {
    // Choosing the current channel again must not rebuild, as that would delete the editor in use.
    if (channel == state_.curveChannel) return;
    // Stored before the rebuild, because makeCurveEditor takes its channel from the state.
    state_.curveChannel = channel;
    makeCurveEditor();
    refresh();
}

void AdjustmentEditor::selectBand(int band) {
    if (band < 0 || band > 7 || band == state_.mixerBand) return;
    state_.mixerBand = band;
    makeMixerSliders();
    // The rings are drawn from the state, so both the old and the new swatch need a repaint.
    for (QWidget* s : swatches_) s->update();
    refresh();
}

// Copies the layer and the state into the widgets. It can run at any time after construction, as
// it rebuilds nothing.
void AdjustmentEditor::refresh() {
    // May be null. The snapshot line is then hidden, and the reads below show their fallbacks: a
    // straight curve and default wheels.
    const LookLayer* l = layer_.layer();
    std::optional<std::string> line;
    if (l) line = lab::snapshotLine(*l, l->lookID ? core_calls::look(model_, l->lookID) : std::nullopt);
    snapshot_->setVisible(line.has_value());
    // The label is left alone when its text is already right.
    if (line && snapshot_->text().toStdString() != *line) snapshot_->setText(QString::fromStdString(*line));
    const auto at = std::find(tabs_.begin(), tabs_.end(), state_.tab);
    // Turns the tab back into its position in the row, the reverse of the row's write callback.
    tabRow_->setSelected(int(at - tabs_.begin()));
    for (std::size_t i = 0; i < pageOf_.size(); ++i)
        if (pageOf_[i]) pageOf_[i]->setVisible(lab::InspectorTab(i) == state_.tab);
    channels_->setSelected(int(state_.curveChannel));
    sliders_.refresh();
    mixer_.refresh();
    const CurveChannel channel = state_.curveChannel;
    curve_->showPoints(layer_.read<std::vector<Point>>(
        [channel](const LookLayer& l) { return l.recipe.curve.channel(channel); }, CurveSet::line()));
    // Same order as the wheels were built in: shadows, midtones, highlights.
    const std::array<GradeWheel LookRecipe::*, 3> wheelFields{&LookRecipe::gradeShadows, &LookRecipe::gradeMidtones,
                                                              &LookRecipe::gradeHighlights};
    for (std::size_t i = 0; i < 3; ++i)
        wheels_[i]->showWheel(layer_.read<GradeWheel>([f = wheelFields[i]](const LookLayer& l) { return l.recipe.*f; },
                                                      GradeWheel{}));
}

}  // namespace k58
