/*
 * Builds labels in layers: caption() uses the sized plainLabel(), which uses the basic one, so
 * each of them gets the plain text format set there; colours are applied through the widget's
 * palette.
 */
#include "ui/controls/text_label.h"

#include "ui/controls/fonts.h"

#include <QLabel>

namespace k58 {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render a text such as <b>x</b> as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* plainLabel(const QString& text, double size, FontWeight weight, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(Fonts::p(size, weight));
    return label;
}

QLabel* caption(const QString& text, double size, QWidget* parent) {
    QLabel* label = plainLabel(text, size, FontWeight::regular, parent);
    label->setWordWrap(true);
    makeSecondary(label);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// The secondary colour is the palette's placeholder text, which applyAppearance fills from the dim
// colour.
void makeSecondary(QWidget* widget) {
    QPalette p = widget->palette();
    setTextColour(widget, p.color(QPalette::PlaceholderText));
}

}  // namespace k58
