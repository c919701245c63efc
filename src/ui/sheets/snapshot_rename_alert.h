#pragma once
// "Rename snapshot": a name field over the window while a snapshot's name is being edited.
#include "ui/controls/sheet.h"

#include "colour/grade_snapshot.h"

namespace k58 {

class ModelState;

class SnapshotRenameAlert : public Sheet {
    Q_OBJECT
public:
    SnapshotRenameAlert(ModelState& model, const GradeSnapshot& snapshot, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

}  // namespace k58
