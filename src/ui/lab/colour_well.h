#pragma once
// A labelled colour well: a swatch of the colour it is shown and its label; a click opens the
// desktop's colour chooser (no opacity), and every colour chosen there is written at once.
#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QColorDialog;

namespace k58 {

class ColourWell : public QWidget {
    Q_OBJECT
public:
    ColourWell(const QString& label, double fontSize, QWidget* parent = nullptr);
    // Shows sRGB components (0…1).
    void showColour(const std::array<double, 3>& colour);
    QColor colour() const { return colour_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // Receives the chosen colour's sRGB components (grey when it cannot be converted).
    void setWrite(std::function<void(std::vector<double>)> write) { write_ = std::move(write); }
    // What choosing `colour` in the chooser does.
    void choose(const QColor& colour);
    // The chooser, once opened.
    QColorDialog* chooser() const { return chooser_; }
    void openChooser();
    QSize sizeHint() const override;

    // A colour's red, green and blue in sRGB; grey for a colour that is not valid.
    static std::vector<double> srgbComponents(const QColor& colour);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QString label_;
    double fontSize_;
    QColor colour_{128, 128, 128};
    std::function<void(std::vector<double>)> write_;
    QColorDialog* chooser_ = nullptr;
};

}  // namespace k58
