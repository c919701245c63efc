/*
 * Shows and edits one layer group, found through the id given to the constructor. The widgets are
 * only a view: each edit goes out through a GroupAccess write, and refresh copies the group's
 * name, blend and strength back into them. With no group to read, the name is empty, the blend
 * normal and the strength 100.
 */
#include "ui/lab/group_inspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/controls/fonts.h"

namespace k58 {

GroupInspector::GroupInspector(LookBuilder& builder, Uuid id, QWidget* parent) : QWidget(parent), group_(builder, id) {
    auto* column = labparts::column(this, 14, 14);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(labparts::symbol("folder", ThemeColour::soft, 16, this));
    name_ = labparts::nameField("Group name", this);
    // textEdited fires for the user's typing but not for setText, so refresh can fill the field
    // without writing a rename back.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        group_.write("Rename group", [name = text.toStdString()](LayerGroup& g) { g.name = name; });
    });
    header->addWidget(name_, 1);
    column->addLayout(header);
    column->addWidget(labparts::text("The group's layers are built up on their own, then laid over the layers below "
                                     "with the group's blend and strength.",
                                     11.5, ThemeColour::dim, this));
    auto* blendRow = new QHBoxLayout;
    blendRow->addWidget(labparts::text("Blend", 12.5, ThemeColour::soft, this, FontWeight::regular, true));
    blendRow->addStretch(1);
    blend_ = labparts::menuButton(this);
    for (LayerBlend b : allLayerBlends)
        connect(blend_->menu()->addAction(title(b)), &QAction::triggered, this,
                [this, b] { group_.write("Group blend", [b](LayerGroup& g) { g.blend = b; }); });
    blendRow->addWidget(blend_);
    column->addLayout(blendRow);
    // A copy of the handle for the slider's closures, which then do not depend on this inspector.
    // They look the group up at each call and keep no pointer to it.
    GroupAccess access = group_;
    strength_ = sliders_.add(
        "Strength", {-100, 200}, 100, lab::percentText,
        SliderSource{.get = [access] { return access.group() ? access.group()->amount : 100.0; },
                     .set = [access](double v) { access.write("Group strength", [v](LayerGroup& g) { g.amount = v; }); },
                     .held = holdOf(builder)},
        this);
    column->addWidget(strength_);
    column->addStretch(1);
    watchLab(this, builder, [this] { refresh(); });
}

QMenu* GroupInspector::blendMenu() const { return blend_->menu(); }

void GroupInspector::refresh() {
    const LayerGroup* g = group_.group();
    const QString name = g ? QString::fromStdString(g->name) : QString();
    // setText moves the cursor to the end. Typing leads back here with the same text, so without
    // this test an edit in the middle of the name would lose its place.
    if (name_->text() != name) name_->setText(name);
    labparts::setTitle(blend_, title(g ? g->blend : LayerBlend::normal));
    sliders_.refresh();
}

}  // namespace k58
