#pragma once
// The labelled number control: title, value text (a click opens a field to type a value)
// and the ruler tape under them. It shows what it is given and writes through its source;
// it repaints only when the value or the text it shows changed.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "ui/controls/slider_maths.h"

class QLineEdit;

namespace k58 {

// Where a slider reads and writes its value: an edit field of the model, or any pair of
// functions; and whom it tells that a drag starts (true, said again as it goes on) and ends
// (false), so the model's background work gives way to it. The slider keeps the newest one,
// so a write always goes through it.
struct SliderSource {
    std::function<double()> get;
    std::function<void(double)> set;
    std::function<void(bool)> held;
    explicit operator bool() const { return bool(set); }
};

class ValueSlider : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<std::string(double)>;
    ValueSlider(const QString& title, ValueRange range, double defaultValue, Format format = signedText,
                bool large = false, QWidget* parent = nullptr);

    void setSource(SliderSource source) { source_ = std::move(source); }
    // The tooltip: `help` (the title when empty) and how to drag and reset.
    void setHelp(const QString& help);
    static QString dragTip();
    // A fixed text shown instead of the formatted value.
    void setDisplay(std::optional<std::string> display);
    // Shows a value; false (and nothing redrawn) when the value and its text are unchanged.
    bool showValue(double value);

    double value() const { return value_; }
    const std::string& shown() const { return shown_; }
    const QString& title() const { return title_; }
    ValueRange range() const { return range_; }
    double defaultValue() const { return default_; }
    bool changed() const { return valueChanged(value_, default_, range_); }
    bool editing() const { return field_ != nullptr; }
    QLineEdit* field() const { return field_; }

    // What the face does, for its gestures, keys and accessibility.
    void nudge(double percent);
    void reset();
    void openField();
    void commitField();
    void cancelField();

    // How often a slider repainted for a new value since the count was last cleared.
    static long long updates();
    static void clearUpdates();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double current() const;
    void write(double v);
    QRectF tapeRect() const;
    QRectF titleRect() const;
    QRectF valueRect() const;
    void paintTape(QPainter& p, const QRectF& r);

    QString title_;
    ValueRange range_;
    double default_;
    Format format_;
    bool large_;
    SliderSource source_;
    std::optional<std::string> display_;
    double value_ = 0;
    std::string shown_;
    QLineEdit* field_ = nullptr;

    // The drag anchor on the tape.
    struct Anchor {
        double value, x;
        bool fine;
    };
    std::optional<Anchor> anchor_;
    bool pressedOnTape_ = false;
    double pressX_ = 0;
};

// Whether the fine-drag modifier is held: Alt, or Shift where the window manager keeps Alt-drag
// for moving windows.
bool fineDragHeld(Qt::KeyboardModifiers modifiers);

}  // namespace k58
