#pragma once
// The Lab: the one window of the look builder, shared by the whole application. Closing it
// hides it; its work belongs to the model, so opening it again shows the same work.
#include <QWidget>

namespace k58 {

class AppModel;

// What the Lab shows: in its own window, or docked in the main window's Looks workspace.
class LabView : public QWidget {
    Q_OBJECT
public:
    LabView(AppModel& model, bool docked, QWidget* parent = nullptr);
    bool docked() const { return docked_; }

private:
    bool docked_;
};

class LabWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* windowId = "look-builder";
    explicit LabWindow(AppModel& model, QWidget* parent = nullptr);
    // Shows the window (creating nothing new) and brings it to the front.
    void present();

Q_SIGNALS:
    // The Lab became or stopped being the active window.
    void keyChanged(bool key);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AppModel& model_;
};

}  // namespace k58
