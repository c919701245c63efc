/*
 * Ties a colour well to the fill of one layer: a chosen colour goes out as a "Fill colour" write,
 * and refresh() shows the layer's current fill in the well.
 */
#include "ui/lab/colour_fill_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/lab/colour_well.h"

namespace k58 {

ColourFillEditor::ColourFillEditor(LayerAccess layer, QWidget* parent) : QWidget(parent), layer_(layer) {
    auto* column = labparts::column(this, 6);
    column->addWidget(labparts::eyebrow("Colour", this));
    well_ = new ColourWell("Fill", 12.5, this);
    well_->setWrite([layer](std::vector<double> c) {
        // The edit holds c by reference, so it has to run before write() returns.
        layer.write("Fill colour", [&](LookLayer& l) { l.fill = c; });
    });
    auto* row = new QHBoxLayout;
    row->addWidget(well_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(labparts::text("Soft Light gives a wash, Colour tints, Multiply darkens with it.", 11,
                                     ThemeColour::dim, this));
    watchLab(this, layer_.builder(), [this] { refresh(); });
}

void ColourFillEditor::refresh() {
    // Mid grey is the fallback passed for a read that yields no fill.
    well_->showColour(layer_.read<std::array<double, 3>>([](const LookLayer& l) { return lab::shownColour(l.fill); },
                                                         {0.5, 0.5, 0.5}));
}

}  // namespace k58
