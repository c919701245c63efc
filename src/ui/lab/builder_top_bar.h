#pragma once
// The strip across the top of the Lab: the look's name and what is being edited, the
// variant switcher, the stage's mode, Even out, Before (while held), undo and redo, moving
// the Lab between windows, and exporting, saving and applying the look.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace k58 {

class ModelState;
class ExportMenu;
class GlassButton;
class GlassSegmented;
class LookBuilder;

class BuilderTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 58;
    BuilderTopBar(ModelState& model, LookBuilder& builder, bool docked, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLabel* caption() const { return caption_; }
    GlassSegmented* modePicker() const { return modes_; }
    QCheckBox* evenOut() const { return evenOut_; }
    GlassButton* beforeButton() const { return before_; }
    GlassButton* undoButton() const { return undo_; }
    GlassButton* redoButton() const { return redo_; }
    GlassButton* windowButton() const { return window_; }
    ExportMenu* exportMenu() const { return export_; }
    GlassButton* saveAsNewButton() const { return saveAsNew_; }
    GlassButton* saveButton() const { return save_; }
    GlassButton* applyButton() const { return apply_; }

    // Ends a hold of Before that the release never reached (the window lost the keyboard).
    void endBeforeHold();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refresh();

    ModelState& model_;
    LookBuilder& builder_;
    bool docked_;
    bool holding_ = false;
    QLineEdit* name_;
    QLabel* caption_;
    GlassSegmented* modes_;
    QCheckBox* evenOut_;
    GlassButton* before_;
    GlassButton* undo_;
    GlassButton* redo_;
    GlassButton* window_;
    ExportMenu* export_;
    GlassButton* saveAsNew_;
    GlassButton* save_;
    GlassButton* apply_;
};

}  // namespace k58
