#pragma once
// The rows of the Lab's layer list, drawn by one delegate over the layer list model: a
// group's header (eye, collapse chevron, folder, name and summary, solo) and a layer's row
// (eye, swatch, name and summary, solo), each 40 high, selected by a click, with a context
// menu of its operations.
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

#include "platform/uuid.h"

class QMenu;

namespace k58 {

class LookBuilder;

// Where the parts of a row lie in its rectangle.
struct RowParts {
    QRectF eye, chevron, icon, text, solo;
};
RowParts rowParts(const QRectF& rect, bool group, bool indented);
// What a click at `at` in a row hits.
enum class RowHit { eye, chevron, solo, row };
RowHit rowHit(const QRectF& rect, bool group, bool indented, QPointF at);

// One item of a row's context menu; an empty title is a divider.
struct RowMenuItem {
    std::string title;
    bool destructive = false;
    std::function<void()> run;
};
// The menu of the group or layer with `id` (empty when the stack has neither).
std::vector<RowMenuItem> rowMenuItems(LookBuilder& builder, const Uuid& id);
QMenu* rowMenu(LookBuilder& builder, const Uuid& id, QWidget* parent);

class LayerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    explicit LayerRowDelegate(LookBuilder& builder, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    LookBuilder& builder_;
};

}  // namespace k58
