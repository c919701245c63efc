#pragma once
// The Lab stage's variations: the current look in the middle of a three-by-three grid with
// eight variations around it; a click takes one, the slider sets how far they stray and
// Shuffle draws another set. It shows what the Lab holds and calls the Lab's operations.
#include <QWidget>

#include <array>
#include <optional>

class QLabel;

namespace k58 {

class GlassButton;
class LookBuilder;
class Spinner;
class ValueSlider;

// The painted grid of tiles, with a spinner over every tile still waiting for its picture.
class VariationCells : public QWidget {
    Q_OBJECT
public:
    explicit VariationCells(LookBuilder& lab, QWidget* parent = nullptr);
    // The picture a cell shows; null while it is missing.
    QImage picture(int cell) const;
    bool spinning(int cell) const;
    // A click on a cell: the variation it shows is taken; the middle does nothing.
    void click(int cell);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    void refresh();
    LookBuilder& lab_;
    std::array<Spinner*, 9> spinners_{};
};

class VariationsGrid : public QWidget {
    Q_OBJECT
public:
    explicit VariationsGrid(LookBuilder& lab, QWidget* parent = nullptr);
    VariationCells* cells() const { return cells_; }
    ValueSlider* spreadSlider() const { return spread_; }
    GlassButton* shuffleButton() const { return shuffle_; }
    static constexpr const char* hint = "Click one to take it; new variations grow around it.";

protected:
    void changeEvent(QEvent*) override;

private:
    void recolour();
    LookBuilder& lab_;
    QLabel* hint_;
    ValueSlider* spread_;
    GlassButton* shuffle_;
    VariationCells* cells_;
    double spreadSeen_;
};

}  // namespace k58
