/*
 * Builds a row of swatch and slider for each of eight hue bands, with a filter menu above them,
 * all editing the one optional mono mix of a layer. The sliders and choose() both write that mix
 * through layer_, and refresh() reads it back to set the filter title and the sliders. The filter
 * is not stored: it is worked out from the mix values, so moving a slider can change which filter
 * the title and check mark show.
 */
#include "ui/lab/mono_mix_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "colour/volume_renderer.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"

namespace k58 {

namespace {
// A filled circle of an OKLCh colour, lightness 0.7 and chroma 0.14.
class BandSwatch : public QWidget {
public:
    // The circle stands `top` points below the row's top, level with the slider's title.
    BandSwatch(double hue, int size, int top, QWidget* parent) : QWidget(parent), size_(size), top_(top) {
        // The colour is converted once here, so painting only has to fill the circle.
        const DisplayColour d = VolumeRenderer::color({0.7, 0.14, hue}, 1);
        colour_ = QColor::fromRgbF(float(d.red), float(d.green), float(d.blue));
        // The widget is taller than the circle by `top`: size 9 and top 4 give a 9 by 13 widget
        // with the circle from 4 to 13.
        setFixedSize(size, size + top);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(QRectF(0, top_, size_, size_));
    }

private:
    int size_, top_;
    QColor colour_;
};
}  // namespace

MonoMixEditor::MonoMixEditor(LayerAccess layer, QWidget* parent) : QWidget(parent), layer_(layer) {
    auto* column = labparts::column(this, 10);
    auto* heading = new QHBoxLayout;
    heading->addWidget(labparts::eyebrow("Black & white", this));
    heading->addStretch(1);
    filter_ = labparts::menuButton(this);
    filter_->setFont(Fonts::p(12, FontWeight::medium));
    filter_->setToolTip("The coloured filters used on the lens with black-and-white film");
    connect(filter_->menu(), &QMenu::aboutToShow, this, [this] { filterMenu(); });
    heading->addWidget(filter_);
    column->addLayout(heading);
    column->addWidget(labparts::text(
        "How light each colour's grey is: darken Blue for a deeper sky, lighten Orange for brighter skin.", 11,
        ThemeColour::dim, this));
    for (int i = 0; i < 8; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The index i picks the hue, the name and the mix value of a band, so those three must
        // keep the same order.
        auto* swatch = new BandSwatch(MonoMix::hues[std::size_t(i)], 9, 4, this);
        row->addWidget(swatch, 0, Qt::AlignTop);
        // Both callbacks capture i by value because they are used long after the loop ends. They
        // are handed the optional itself, so a layer that has no mix yet goes through the same
        // helpers.
        auto source = layer_.slider(
            "Black & white mix", [i](const LookLayer& l) { return lab::monoBand(l.mono, i); },
            [i](LookLayer& l, double v) { lab::setMonoBand(l.mono, i, v); }, 0);
        row->addWidget(bands_.add(MonoMix::names[std::size_t(i)], {-100, 100}, 0, lab::signedValueText, source, this), 1);
        column->addLayout(row);
    }
    watchLab(this, layer_.builder(), [this] { refresh(); });
}

void MonoMixEditor::refresh() {
    // A layer that cannot be read gives the same empty value as a layer without a mix.
    const auto mono = layer_.read<std::optional<MonoMix>>([](const LookLayer& l) { return l.mono; }, std::nullopt);
    labparts::setTitle(filter_, QString::fromStdString(lab::filterTitle(mono)));
    bands_.refresh();
}

QMenu* MonoMixEditor::filterMenu() {
    QMenu* menu = filter_->menu();
    menu->clear();
    const auto mono = layer_.read<std::optional<MonoMix>>([](const LookLayer& l) { return l.mono; }, std::nullopt);
    const std::optional<MonoMix::Filter> matched = mono ? mono->filter() : std::nullopt;
    // Qt menus do not show their actions' tooltips unless this is switched on.
    menu->setToolTipsVisible(true);
    for (MonoMix::Filter f : MonoMix::allFilters) {
        QAction* a = menu->addAction(MonoMix::title(f));
        a->setToolTip(lab::filterTip(f));
        // An empty `matched` equals no filter, so a mix set by hand to values no filter has leaves
        // the menu without a check mark.
        if (matched == f) a->setIcon(symbolIcon("checkmark", Theme::fg()));
        connect(a, &QAction::triggered, this, [this, f] { choose(f); });
    }
    return menu;
}

void MonoMixEditor::choose(MonoMix::Filter filter) {
    layer_.write("Filter", [filter](LookLayer& l) {
        // A fresh MonoMix replaces the old one whole, so slider changes are dropped, and a layer
        // without a mix gains one.
        MonoMix m;
        m.mix = MonoMix::preset(filter);
        l.mono = m;
    });
}

}  // namespace k58
