/*
 * Edits the gradient stops of one layer, which stay in the layer and are reached through
 * LayerAccess. A colour well or the middle button writes to the layer; refresh then reads the
 * stops again, matches the number of wells to them, refills the wells and repaints the preview.
 */
#include "ui/lab/gradient_map_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>


#include "ui/controls/glass_button.h"
#include "ui/lab/colour_well.h"

namespace k58 {

namespace {

// The gradient through the layer's three-component stops, evenly spaced.
class GradientPreview : public QWidget {
public:
    // Takes a function, not a list, so each paint asks for the stops of that moment and a plain
    // update() is enough to show an edit.
    GradientPreview(std::function<std::vector<Vec3>()> stops, QWidget* parent)
        : QWidget(parent), stops_(std::move(stops)) {
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto stops = stops_();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        auto colour = [](const Vec3& v) {
            const auto c = lab::shownColour({v[0], v[1], v[2]});  // clamped, and grey for what is not a number
            return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
        };
        // An empty list, which is also the fallback passed to read, is drawn as flat grey.
        if (stops.empty()) g.setColorAt(0, QColor(128, 128, 128));
        // Stop i of n sits at i / (n - 1), so three stops land at 0, 0.5 and 1. A single stop is
        // placed at 0, since the division would be 0 / 0, and its colour fills the bar.
        for (std::size_t i = 0; i < stops.size(); ++i)
            g.setColorAt(stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1), colour(stops[i]));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(path, g);
    }

private:
    std::function<std::vector<Vec3>()> stops_;
};

}  // namespace

GradientMapEditor::GradientMapEditor(LayerAccess layer, QWidget* parent) : QWidget(parent), layer_(layer) {
    auto* column = labparts::column(this, 8);
    column->addWidget(labparts::eyebrow("Gradient map", this));
    preview_ = new GradientPreview(
        [this] { return layer_.read<std::vector<Vec3>>([](const LookLayer& l) { return l.gradientStops(); }, {}); },
        this);
    column->addWidget(preview_);
    wellRow_ = new QHBoxLayout;
    wellRow_->setSpacing(10);
    wellRow_->addStretch(1);
    column->addLayout(wellRow_);
    auto* buttonRow = new QHBoxLayout;
    middle_ = new GlassButton(lab::middleStopButtonTitle(2), ButtonLook::glass, this);
    middle_->setCompact(true);
    connect(middle_, &GlassButton::clicked, this, [this] {
        layer_.write("Gradient stops", [](LookLayer& l) { lab::toggleMiddleStop(l.gradient); });
    });
    buttonRow->addWidget(middle_);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addWidget(labparts::text("Colour blend maps only the colours; Normal gives a duotone.", 11,
                                     ThemeColour::dim, this));
    watchLab(this, layer_.builder(), [this] { refresh(); });
}

std::vector<std::vector<double>> GradientMapEditor::gradient() const {
    return layer_.read<std::vector<std::vector<double>>>([](const LookLayer& l) { return l.gradient; }, {});
}

void GradientMapEditor::refresh() {
    const auto g = gradient();
    const int n = int(g.size());
    // Wells are removed and added only at the end, so a well that stays keeps the index its write
    // function captured. Deleting a widget also takes it out of its layout, which leaves just the
    // vector to shorten.
    while (int(wells_.size()) > n) {
        delete wells_.back();
        wells_.pop_back();
    }
    while (int(wells_.size()) < n) {
        const int i = int(wells_.size());
        auto* well = new ColourWell({}, 11.5, this);
        well->setWrite([this, i](std::vector<double> c) {
            layer_.write("Gradient colour", [&](LookLayer& l) {
                // The index was fixed when the well was made, so it is checked against the layer's
                // present stops; a write past the end changes no colour.
                if (i < int(l.gradient.size())) l.gradient[std::size_t(i)] = c;
            });
        });
        // Inserting at i keeps the wells in stop order and ahead of the stretch the constructor
        // put in the row.
        wellRow_->insertWidget(i, well);
        wells_.push_back(well);
    }
    for (int i = 0; i < n; ++i) {
        // The label depends on the count as well as the index, so wells that stay are labelled
        // again too.
        wells_[std::size_t(i)]->setLabel(lab::stopLabel(i, n));
        wells_[std::size_t(i)]->showColour(lab::shownStop(g, i));
    }
    const QString title = lab::middleStopButtonTitle(g.size());
    if (middle_->text() != title) middle_->setText(title);
    preview_->update();
}

}  // namespace k58
