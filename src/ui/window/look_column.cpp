#include "ui/window/look_column.h"

#include "model/model_state.h"
#include "ui/inspector/looks_tab.h"
#include "ui/window/snapshots_section.h"
#include "ui/controls/theme.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>

namespace k58 {

LookColumn::LookColumn(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The Looks tab at the column's width, scrolled; the list model stays for the tests of the
    // chosen row.
    names_ = new QStringListModel(this);
    list_ = new QListView(this);
    list_->setModel(names_);
    list_->hide();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pad = new QWidget;
    auto* padLayout = new QVBoxLayout(pad);
    padLayout->setContentsMargins(16, 14, 16, 20);
    padLayout->addWidget(new LooksTab(model_, model_.lookWidth(), pad));
    scroll->setWidget(pad);
    layout->addWidget(scroll, 1);
    connect(&model_, &ModelState::editChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::settings) markChosen();
    });
    line_ = new QFrame(this);
    line_->setFixedHeight(1);
    line_->setAutoFillBackground(true);
    layout->addWidget(line_);
    snapshots_ = new SnapshotsSection(model_, this);
    layout->addWidget(snapshots_);
    connect(&model_, &ModelState::looksChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::looks) refresh();
    });
    connect(&model_, &ModelState::photosChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::hasPhoto) refresh();
    });
    refresh();
}

void LookColumn::refresh() {
    QStringList names;
    for (const Look& l : model_.looks()) names << QString::fromStdString(l.name);
    if (names_->stringList() != names) names_->setStringList(names);
    bool photo = model_.hasPhoto();
    setEnabled(photo);
    line_->setVisible(photo);
    snapshots_->setVisible(photo);
    QPalette p = line_->palette();
    p.setColor(QPalette::Window, Theme::line());
    line_->setPalette(p);
    markChosen();
}

void LookColumn::markChosen() {
    const auto& looks = model_.looks();
    const auto& chosen = model_.settings().lookID;
    int row = -1;
    for (std::size_t i = 0; i < looks.size(); ++i)
        if (chosen && looks[i].id == *chosen) row = int(i);
    QItemSelectionModel* selection = list_->selectionModel();
    if (row < 0) {
        if (selection->hasSelection()) selection->clear();
        return;
    }
    QModelIndex index = names_->index(row, 0);
    if (list_->currentIndex() != index || !selection->isSelected(index))
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

}  // namespace k58
