#pragma once
// The blend pad of a Look Mix layer: the pad with its corner names and the puck (a press or a
// drag puts the puck there), the four weights, and a menu per corner to choose what it holds.
// Shows nothing when the layer has gone or holds no mix.
#include <QWidget>

#include <array>
#include <optional>

#include "ui/lab/lab_binding.h"

class QLabel;
class QMenu;
class QToolButton;

namespace k58 {

class ModelState;

class MixEditor : public QWidget {
    Q_OBJECT
public:
    MixEditor(ModelState& model, LookBuilder& builder, Uuid id, QWidget* parent = nullptr);
    void refresh();
    // Corner i (0…3) to `stack`, or to an empty stack: one step "Blend pad corner".
    void setCorner(int corner, const std::optional<LookStack>& stack);
    // The puck to a point of the pad: one step "Blend pad" (joined while dragging).
    void movePuck(QPointF at);
    // The name corner i shows.
    QString cornerName(int corner) const;

    QWidget* pad() const { return pad_; }
    double side() const;
    QLabel* weights() const { return weights_; }
    QToolButton* cornerButton(int corner) const { return corners_[std::size_t(corner)]; }
    // Fills corner i's menu from the model as it is now (done each time it opens).
    QMenu* cornerMenu(int corner);

private:
    const LookMix* mix() const;
    ModelState& model_;
    LayerAccess layer_;
    QWidget* body_;
    QWidget* pad_;
    QLabel* weights_;
    std::array<QToolButton*, 4> corners_{};
};

}  // namespace k58
