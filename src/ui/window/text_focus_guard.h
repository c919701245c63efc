#pragma once
// Gives the window's one-key shortcuts back when the user is done with a text field, as in
// every photo organiser: Escape, or a click anywhere outside the field, ends the typing. And
// a field never takes the keyboard by itself: when the focused button goes away (hidden or
// disabled, as Cull and Done do), Qt hands the focus to the next widget in the chain, and a
// text field that gets it that way gives it straight back.
#include <QObject>
#include <QPointer>

class QWidget;

namespace k58 {

class TextFocusGuard : public QObject {
    Q_OBJECT
public:
    // Watches the application's events for the text fields of `window`.
    explicit TextFocusGuard(QWidget* window);
    ~TextFocusGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text field of this window being edited, if any.
    QWidget* field() const;
    void release(QWidget* field);

    QPointer<QWidget> window_;
};

}  // namespace k58
