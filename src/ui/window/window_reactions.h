#pragma once
// The main window's reactions that belong to no pane: files dropped anywhere on it (colour
// tables become looks, the rest open) and the photo strip coming up when the library grows
// to several photos. It watches the window through an event filter.
#include <QObject>

#include <cstddef>

class QWidget;

namespace k58 {

class AppModel;

class WindowReactions : public QObject {
    Q_OBJECT
public:
    WindowReactions(AppModel& model, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppModel& model_;
    std::size_t count_;
};

}  // namespace k58
