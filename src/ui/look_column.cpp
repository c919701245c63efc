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
    top->addWidget(list_, 1);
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
}

}  // namespace k58
