#pragma once
// The inspector: the scope, the tab switch with its change marks and buttons, and the
// scrolled panel of the current tab (one column, or two halves when spread). The panels
// themselves come with their own features; until then each tab shows its sections' names.
#include <QPointer>
#include <QWidget>

#include "ui/controls/window_frame.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace k58 {

class ModelState;
class Segmented;

class Inspector : public QWidget {
    Q_OBJECT
public:
    Inspector(ModelState& model, QWidget* parent = nullptr);
    void setSpread(bool spread);
    // The tab titles as shown, with their marks.
    std::vector<std::string> tabTitles() const;
    // Scrolls the section with this id to the top; false when the panel has none.
    bool scrollTo(const std::string& id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTabs();
    void refreshFind();
    void refreshIcons();
    void rebuildPanel();

    ModelState& model_;
    bool spread_ = false;
    Segmented* tabs_ = nullptr;
    QPushButton* edited_ = nullptr;
    QPushButton* find_ = nullptr;
    QPointer<QFrame> findPopup_;
    QScrollArea* scroll_ = nullptr;
    QWidget* panel_ = nullptr;
    std::optional<InspectorTab> shownTab_;
    bool shownExpanded_ = false;
};

}  // namespace k58
