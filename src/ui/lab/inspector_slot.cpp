/*
 * Holds at most one inspector and swaps it as the builder's selection moves between groups, layers
 * and nothing. The inspector is bound to one id for its whole life, so a new selection means a new
 * widget.
 */
#include "ui/lab/inspector_slot.h"

#include <QVBoxLayout>

#include "looks/look_builder.h"
#include "ui/lab/group_inspector.h"
#include "ui/lab/lab_binding.h"
#include "ui/lab/layer_inspector.h"

namespace k58 {

InspectorSlot::InspectorSlot(AppModel& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    watchLab(this, builder_, [this] { follow(); });
}

void InspectorSlot::follow() {
    const std::optional<Uuid> id = builder_.selection();
    const bool group = builder_.selectedGroup().has_value();
    // A group takes precedence, so the two flags are never both true.
    const bool layer = !group && builder_.selectedLayer().has_value();
    const std::optional<Uuid> next = group || layer ? id : std::nullopt;
    // Changes that leave the selection alone stop here. Rebuilding on each one would destroy the
    // field or slider the user is working in.
    if (next == shown_ && group == shownIsGroup_ && (inspector_ != nullptr) == next.has_value()) return;
    delete inspector_;
    inspector_ = nullptr;
    shown_ = next;
    shownIsGroup_ = group;
    if (!next) return;
    if (group) inspector_ = new GroupInspector(builder_, *next, this);
    else inspector_ = new LayerInspector(model_, builder_, *next, this);
    layout()->addWidget(inspector_);
}

}  // namespace k58
