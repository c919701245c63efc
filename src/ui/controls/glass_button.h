#pragma once
// The program's three button looks, painted by hand: Glass (solid when prominent or active),
// Ghost (outlined, full width) and Icon (32 × 28). A glass panel painter for cards and labels.
#include <QAbstractButton>

class QPainter;

namespace k58 {

enum class ButtonLook { glass, ghost, icon };

struct ButtonPaint {
    double opacity;  // disabled wins over pressed
    QColor fill, border, text;
    double radius, height;
};
// What a button of a look draws in a state.
ButtonPaint buttonPaint(ButtonLook look, bool solid, bool compact, bool enabled, bool pressed, bool hover);

class GlassButton : public QAbstractButton {
    Q_OBJECT
public:
    GlassButton(const QString& text, ButtonLook look = ButtonLook::glass, QWidget* parent = nullptr);
    void setProminent(bool on);
    void setActive(bool on);
    void setCompact(bool on);
    bool solid() const { return prominent_ || active_; }
    QSize sizeHint() const override;
    // The size it would ask for with this title (an icon-only button asks for its text's room).
    QSize sizeHintFor(const QString& text) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    ButtonLook look_;
    bool prominent_ = false, active_ = false, compact_ = false, hover_ = false;
};

// A glass panel behind a rectangle: the panel fill, its hairline and a soft shadow below.
void paintGlass(QPainter& p, const QRectF& rect, double radius);

}  // namespace k58
