#pragma once
// The Lab's layer list as an item model over the Lab's model: one row per group header and
// per shown layer, top of the list first, derived from the stack on every change. Dragging
// a row moves it through the Lab's move operation (one "Move" step however far it goes);
// dropping a layer on a group's header puts it in that group.
#include <QAbstractListModel>

#include <optional>
#include <vector>

#include "ui/lab/lab_rules.h"

namespace k58 {

class LookBuilder;

class LayerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,  // QString of the id
        IsGroupRole,
        IndentedRole,
        SummaryRole,
        EnabledRole,
        SelectedRole,
        SoloRole,
        CollapsedRole,
        KindRole,  // int(LayerKind) for a layer
    };
    static constexpr const char* mimeType = "application/x-k58-lab-row";

    explicit LayerListModel(LookBuilder& builder, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {mimeType}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    const std::vector<LayerRow>& rows() const { return rows_; }
    const LayerRow* rowAt(int row) const;
    int rowOf(const Uuid& id) const;
    // The drop of the row with `id` before list row `before` (rowCount: at the bottom), or
    // onto the row `onto` when it is a group header. False when nothing would change.
    bool dropRow(const Uuid& id, int before);
    bool dropOnto(const Uuid& id, int onto);
    // How many times the list was rebuilt (rows came or went) rather than repainted.
    int resets() const { return resets_; }

private:
    void stackChanged();
    const LookLayer* layer(const Uuid& id) const;
    const LayerGroup* group(const Uuid& id) const;

    LookBuilder& builder_;
    std::vector<LayerRow> rows_;
    int resets_ = 0;
};

}  // namespace k58
