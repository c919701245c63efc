/*
 * Asks for a new name, starting from that of the snapshot passed in, but applies it to the one the
 * model reports as being renamed when the button is clicked. If the model is gone or reports none,
 * nothing is renamed and the sheet still closes.
 */
#include "ui/sheets/snapshot_rename_alert.h"

#include "model/model_handle.h"
#include "model/snapshots_calls.h"
#include "ui/sheets/sheet_parts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

SnapshotRenameAlert::SnapshotRenameAlert(ModelState& model, const GradeSnapshot& snapshot, QWidget* parent)
    : Sheet(parent) {
    QVBoxLayout* col = column("Rename snapshot", 320);
    field_ = new QLineEdit(QString::fromStdString(snapshot.name), this);
    field_->setPlaceholderText("Name");
    // Typing replaces the old name at once.
    field_->selectAll();
    col->addWidget(field_);
    footer().cancel();
    QPushButton* rename = footer().primary("Rename");
    ModelHandle m(model);
    connect(rename, &QPushButton::clicked, this, [this, m] {
        // The snapshot the model holds now, if it still holds one; the presenter clears it.
        if (m && snapshots_calls::renamingSnapshot(*m)) snapshots_calls::renameSnapshot(*m, *snapshots_calls::renamingSnapshot(*m), field_->text().toStdString());
        accept();
    });
}

}  // namespace k58
