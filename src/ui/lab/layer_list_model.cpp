/*
 * Presents the layer stack as a flat list and turns drops back into operations on the builder. The
 * cached rows say which groups and layers are shown and in what order; names, flags and summaries
 * are looked up in the current stack when a view asks. A drop does not edit the cached rows: it
 * calls the builder, whose stack change makes the model derive the rows again and either repaint
 * or reset.
 */
#include "ui/lab/layer_list_model.h"

#include "looks/look_builder.h"

#include <QMimeData>

#include <algorithm>

namespace k58 {

LayerListModel::LayerListModel(LookBuilder& builder, QObject* parent)
    : QAbstractListModel(parent), builder_(builder), rows_(layerRows(builder.stack())) {
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack) stackChanged();
    });
}

void LayerListModel::stackChanged() {
    std::vector<LayerRow> now = layerRows(builder_.stack());
    // With the same rows only their contents can differ, so a repaint is enough and the view keeps
    // its scroll position and current row. An empty list has no first or last index to report.
    if (now == rows_) {
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(now);
    ++resets_;
    endResetModel();
}

int LayerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// The pointer leads into rows_ and holds only until the next rebuild; a row out of range gives
// null.
const LayerRow* LayerListModel::rowAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

int LayerListModel::rowOf(const Uuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return int(i);
    return -1;
}

const LookLayer* LayerListModel::layer(const Uuid& id) const {
    for (const LookLayer& l : builder_.stack().layers)
        if (l.id == id) return &l;
    return nullptr;
}

const LayerGroup* LayerListModel::group(const Uuid& id) const {
    for (const LayerGroup& g : builder_.stack().groups)
        if (g.id == id) return &g;
    return nullptr;
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
    const LayerRow* row = rowAt(index.row());
    if (!row) return {};
    const LookStack& stack = builder_.stack();
    const bool isGroup = row->kind == LayerRow::Kind::group;
    const LayerGroup* g = isGroup ? group(row->id) : nullptr;
    const LookLayer* l = isGroup ? nullptr : layer(row->id);
    // An id that is no longer in the stack gives no data. Past this line exactly one of g and l is
    // set, which the choices below rely on.
    if (!g && !l) return {};
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(g ? g->name : l->name);
        case Qt::ToolTipRole: return g ? QVariant() : QVariant(QString::fromStdString(layerHelp(*l)));
        case IdRole: return QString::fromStdString(row->id.text());
        case IsGroupRole: return isGroup;
        case IndentedRole: return row->indented;
        case SummaryRole:
            return QString::fromStdString(g ? blendSummary(g->blend, g->amount) : layerSummary(stack, *l));
        case EnabledRole: return g ? g->enabled : l->enabled;
        case SelectedRole: return builder_.selection() == row->id;
        case SoloRole: return stack.solo == row->id;
        case CollapsedRole: return g && g->collapsed;
        case KindRole: return l ? int(l->kind) : -1;
        default: return {};
    }
}

Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the list itself, and accepting drops there allows them between
    // rows. Of the rows, only group headers accept a drop onto themselves.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (const LayerRow* r = rowAt(index.row()); r && r->kind == LayerRow::Kind::group) f |= Qt::ItemIsDropEnabled;
    return f;
}

QMimeData* LayerListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    // Only the first index is carried, so a drag moves one row.
    const LayerRow* r = rowAt(indexes.front().row());
    if (!r) return nullptr;
    auto* data = new QMimeData;
    data->setData(mimeType, QByteArray::fromStdString(r->id.text()));
    return data;
}

namespace {
std::optional<Uuid> draggedID(const QMimeData* data) {
    if (!data || !data->hasFormat(LayerListModel::mimeType)) return std::nullopt;
    return Uuid::parse(data->data(LayerListModel::mimeType).toStdString());
}
}  // namespace

bool LayerListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const {
    return action == Qt::MoveAction && draggedID(data).has_value();
}

bool LayerListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    // A negative row with a valid parent means a drop onto that row; without a parent it means
    // empty space, which counts as the bottom of the list.
    const std::optional<Uuid> id = draggedID(data);
    if (action != Qt::MoveAction || !id) return false;
    // The view removes nothing itself: the rows follow the stack.
    if (row < 0 && parent.isValid()) dropOnto(*id, parent.row());
    else dropRow(*id, row < 0 ? rowCount() : row);
    // False is returned even after a move: on true Qt's view would accept the move and then remove
    // the dragged row itself.
    return false;
}

bool LayerListModel::dropRow(const Uuid& id, int before) {
    // Dragging row 1 before row 4 gives target 3, because the rows between move up. Dropping it
    // before row 1 or row 2 gives target 1, where it already stands, so nothing happens.
    const int from = rowOf(id);
    if (from < 0) return false;
    // The row lands where `before` stands now; after taking it out, a row below moves up one.
    const int target = std::clamp(before > from ? before - 1 : before, 0, std::max(0, rowCount() - 1));
    if (target == from) return false;
    bool moved = false;
    // One place at a time through the Lab's own move rule, so groups are entered and left
    // as the move buttons do; the moves join into one step. Stops when a move gets no nearer.
    for (std::size_t guard = 0; guard < 4 * builder_.stack().layers.size() + 4; ++guard) {
        // rowOf reads the cached rows, so the loop depends on the builder's change signal reaching
        // this model before move returns. The guard bounds the rounds: three layers allow at most
        // 16.
        const int now = rowOf(id);
        if (now < 0 || now == target) break;
        // Inside the loop this name hides the parameter. An unchanged stack after the move means
        // the builder had nowhere to take the row.
        const LookStack before = builder_.stack();
        // Row 0 is the top of the list, so +1 moves towards smaller row numbers.
        builder_.move(id, now > target ? +1 : -1);
        if (builder_.stack() == before) break;
        moved = true;
        const int after = rowOf(id);
        // A move can change the stack and leave the row number alone, or jump past the target:
        // going from 5 towards 3 and landing on 2 ends here instead of swinging back.
        if (after == now || (now > target && after < target) || (now < target && after > target)) break;
    }
    return moved;
}

bool LayerListModel::dropOnto(const Uuid& id, int onto) {
    const LayerRow* target = rowAt(onto);
    // Only a layer can join a group; the id of a dragged group finds no layer and is refused.
    if (!target || target->kind != LayerRow::Kind::group || !layer(id)) return false;
    // The id is copied because the update below may rebuild rows_, into which target points.
    const Uuid gid = target->id;
    if (layer(id)->group == gid) return false;
    builder_.updateLayer(id, "Group", [gid](LookLayer& l) { l.group = gid; });
    return true;
}

}  // namespace k58
