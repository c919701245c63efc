#pragma once
// Where the Lab's layers column shows the inspector of its selection: the layer inspector for
// a selected layer, the group inspector for a selected group, nothing otherwise. A new
// inspector is made only when the selection names another layer or group, so its own state
// starts over then and survives every other edit (a name being typed keeps its field).
#include <QWidget>

#include <optional>

#include "platform/uuid.h"

namespace k58 {

class AppModel;
class LookBuilder;

class InspectorSlot : public QWidget {
    Q_OBJECT
public:
    InspectorSlot(AppModel& model, LookBuilder& builder, QWidget* parent = nullptr);
    // The inspector shown; none without a selection.
    QWidget* inspector() const { return inspector_; }

private:
    void follow();
    AppModel& model_;
    LookBuilder& builder_;
    std::optional<Uuid> shown_;
    bool shownIsGroup_ = false;
    QWidget* inspector_ = nullptr;
};

}  // namespace k58
