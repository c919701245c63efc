#pragma once
// The inspector of the Lab's selected group: its name, blend and strength, and a sentence on
// what a group does. It reads the group by id on every refresh and writes each edit as one
// named step; once the group has gone it shows the fallbacks and its edits change nothing.
#include <QWidget>

#include "ui/lab/lab_binding.h"

class QLineEdit;
class QMenu;
class QToolButton;

namespace k58 {

class ValueSlider;

class GroupInspector : public QWidget {
    Q_OBJECT
public:
    GroupInspector(LookBuilder& builder, Uuid id, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* nameField() const { return name_; }
    QToolButton* blendButton() const { return blend_; }
    ValueSlider* strength() const { return strength_; }
    QMenu* blendMenu() const;

private:
    GroupAccess group_;
    QLineEdit* name_;
    QToolButton* blend_;
    SliderSet sliders_;
    ValueSlider* strength_;
};

}  // namespace k58
