#pragma once
// "Rename snapshot": a name field over the window while a snapshot's name is being edited.
#include <QDialog>

#include "colour/grade_snapshot.h"

class QLineEdit;

namespace k58 {

class ModelState;

class SnapshotRenameAlert : public QDialog {
    Q_OBJECT
public:
    SnapshotRenameAlert(ModelState& model, const GradeSnapshot& snapshot, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

}  // namespace k58
