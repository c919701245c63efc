#include "ui/sheets/snapshot_rename_alert.h"

#include "model/model_state.h"
#include "model/snapshots_model.h"
#include "ui/sheets/sheet_parts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

SnapshotRenameAlert::SnapshotRenameAlert(ModelState& model, const GradeSnapshot& snapshot, QWidget* parent)
    : QDialog(parent) {
    QVBoxLayout* column = sheetColumn(this, "Rename snapshot", 320);
    field_ = new QLineEdit(QString::fromStdString(snapshot.name), this);
    field_->setPlaceholderText("Name");
    field_->selectAll();
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    auto* rename = new QPushButton("Rename", this);
    rename->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPointer<ModelState> m(&model);
    connect(rename, &QPushButton::clicked, this, [this, m] {
        // The snapshot the model holds now, if it still holds one; the presenter clears it.
        if (m && m->renamingSnapshot()) m->snapshotsModel().renameSnapshot(*m->renamingSnapshot(), field_->text().toStdString());
        accept();
    });
}

}  // namespace k58
