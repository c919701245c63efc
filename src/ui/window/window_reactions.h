#pragma once
// The main window's reactions that belong to no pane: files dropped anywhere on it (colour
// tables become looks, the rest open), the photo strip coming up when the library grows
// to several photos, and the Lab window opened or raised on each new request for it. It
// watches the window through an event filter.
#include <QObject>

#include <cstddef>
#include <functional>

class QWidget;

namespace k58 {

class ModelState;

class WindowReactions : public QObject {
    Q_OBJECT
public:
    WindowReactions(ModelState& model, QWidget* window);
    // What opens the Lab window or brings it to the front.
    void setOpenLab(std::function<void()> open) { openLab_ = std::move(open); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModelState& model_;
    std::size_t count_;
    std::function<void()> openLab_;
};

}  // namespace k58
