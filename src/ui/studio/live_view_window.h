#pragma once
// The live view's own window: what the camera sees, graded with the open photo's look, and
// a bar with the look switch, the look's name, the frame rate and the shutter. One window for
// the whole program; closing it ends the live view.
#include <QWidget>

class QCheckBox;
class QLabel;

namespace k58 {

class GlassButton;
class ModelState;

class LiveViewWindow : public QWidget {
    Q_OBJECT
public:
    LiveViewWindow(ModelState& model, QWidget* parent = nullptr);
    // Shows the model's live view (its title set once per camera), or hides without one.
    void follow();
    QWidget* picture() const { return picture_; }

protected:
    void closeEvent(QCloseEvent*) override;

private:
    ModelState& model_;
    QWidget* picture_ = nullptr;
    QCheckBox* graded_ = nullptr;
    QLabel* look_ = nullptr;
    QLabel* fps_ = nullptr;
    GlassButton* take_ = nullptr;
    const void* titled_ = nullptr;
};

}  // namespace k58
