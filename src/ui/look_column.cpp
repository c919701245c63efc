/*
 * Lists the model's looks by name and keeps the marked row in step with the look named in the edit
 * settings. A click only calls selectLook on the model; the mark is corrected when the model
 * reports changed settings. refresh brings names, enabled state and footer up to date and ends in
 * markChosen. Rows and looks share one order, so a row number is an index into model_.looks().
 */
#include "ui/look_column.h"

#include "model/app_model.h"
#include "ui/theme.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

namespace k58 {

LookColumn::LookColumn(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel("Looks", this);
    QFont f = title->font();
    f.setPointSizeF(12);
    f.setBold(true);
    title->setFont(f);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(16, 14, 16, 20);
    top->setSpacing(6);
    top->addWidget(title);
    layout->addLayout(top, 1);
    names_ = new QStringListModel(this);
    list_ = new QListView(this);
    list_->setModel(names_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSpacing(2);
    // The names stand on the column's own ground, not in a box.
    QPalette clear = list_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(clear);
    list_->viewport()->setAutoFillBackground(false);
    top->addWidget(list_, 1);
    // Choosing a name applies the look; choosing the chosen one again takes it off.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const auto& looks = model_.looks();
        // The row is checked against the model's list as it is now, which may be shorter than the
        // list on screen.
        if (!index.isValid() || index.row() >= int(looks.size())) return;
        const std::string& id = looks[std::size_t(index.row())].id;
        // With look "a" set, clicking "a" passes nullopt and clicking "b" passes a copy of "b".
        model_.selectLook(model_.settings().lookID == id ? std::nullopt : std::optional<std::string>(id));
    });
    connect(&model_, &AppModel::editChanged, this, [this](AppModel::Prop p) {
        if (p == AppModel::Prop::settings) markChosen();
    });
    line_ = new QFrame(this);
    line_->setFixedHeight(1);
    line_->setAutoFillBackground(true);
    layout->addWidget(line_);
    snapshots_ = new QLabel("Snapshots", this);
    snapshots_->setContentsMargins(16, 10, 16, 12);
    layout->addWidget(snapshots_);
    connect(&model_, &AppModel::looksChanged, this, [this](AppModel::Prop p) {
        if (p == AppModel::Prop::looks) refresh();
    });
    connect(&model_, &AppModel::photosChanged, this, [this](AppModel::Prop p) {
        if (p == AppModel::Prop::hasPhoto) refresh();
    });
    // The signals report only later changes, so the first fill happens here.
    refresh();
}

void LookColumn::refresh() {
    QStringList names;
    for (const Look& l : model_.looks()) names << QString::fromStdString(l.name);
    // setStringList resets the list model, which drops the selection, so equal names are left
    // alone. After a real change markChosen below restores the mark.
    if (names_->stringList() != names) names_->setStringList(names);
    bool photo = model_.hasPhoto();
    setEnabled(photo);
    line_->setVisible(photo);
    snapshots_->setVisible(photo);
    QPalette p = line_->palette();
    // The colour is read again at each refresh; it shows because the frame fills its own
    // background.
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
    // Reached when no look is chosen or its id is not in the list.
    if (row < 0) {
        if (selection->hasSelection()) selection->clear();
        return;
    }
    QModelIndex index = names_->index(row, 0);
    // Current and selected are separate states in Qt: a row can be current without being selected,
    // so both are tested.
    if (list_->currentIndex() != index || !selection->isSelected(index))
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

}  // namespace k58
