#pragma once
// The Lab's Export button: a menu that writes the look as it is now as a colour table, a
// Lightroom profile and preset or versions for log footage, or hands it to the look-pack
// sheet. Disabled while the look has no layers.
#include <QToolButton>

namespace k58 {

class LookBuilder;

class ExportMenu : public QToolButton {
    Q_OBJECT
public:
    explicit ExportMenu(LookBuilder& builder, QWidget* parent = nullptr);

private:
    void refresh();
    LookBuilder& builder_;
};

}  // namespace k58
