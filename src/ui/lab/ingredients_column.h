#pragma once
// The Lab's left column: a catalogue of what can be added to the look, each a row that adds
// it with one click: a new layer of any kind, a colour picked on the photo, one of the
// photo's snapshots, the user's saved ingredients and the built-in ones on their shelves.
#include <QAbstractButton>
#include <QWidget>

#include <optional>

#include "platform/uuid.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace k58 {

class ModelState;
class LookBuilder;

// One row of the catalogue: symbol, name and a plus, the whole row a button that fills
// while pressed or under the pointer.
class ShelfRow : public QAbstractButton {
    Q_OBJECT
public:
    ShelfRow(const char* symbol, const QString& name, const QString& help, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hovered() const { return hover_; }
    // The row's fill now: pressed, under the pointer, or none.
    enum class Fill { none, hover, pressed };
    Fill fill() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QByteArray symbol_;
    bool hover_ = false;
};

class IngredientsColumn : public QWidget {
    Q_OBJECT
public:
    IngredientsColumn(ModelState& model, LookBuilder& builder, QWidget* parent = nullptr);
    // The rows in their sections, for tests: "Add a layer", "My Ingredients", the shelves.
    QList<ShelfRow*> rows() const;
    QToolButton* snapshotMenu() const { return snapshots_; }
    QLabel* myHint() const { return myHint_; }
    // Opens the rename question of a saved ingredient (what "Rename…" does); `ask` answers
    // it: the new name, or none when cancelled.
    void rename(const Uuid& id);
    std::function<std::optional<QString>(const QString& current)> ask;

private:
    void refreshSnapshots();
    void refreshMine();

    ModelState& model_;
    LookBuilder& builder_;
    QToolButton* snapshots_;
    QVBoxLayout* mine_;
    QLabel* myHint_;
    QList<ShelfRow*> myRows_;
};

}  // namespace k58
