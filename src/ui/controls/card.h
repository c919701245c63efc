#pragma once
// The rounded block filled with a colour behind a group of controls: the panels' cards, the
// banners and notices; and the titled card, a symbol and title over the card's own column.
#include <QColor>
#include <QWidget>

#include <optional>
#include <variant>

#include "ui/controls/theme.h"

class QLabel;
class QVBoxLayout;

namespace k58 {

class Card : public QWidget {
    Q_OBJECT
public:
    // Filled with a theme colour (following light and dark), or with a fixed colour.
    Card(double radius, ThemeColour fill, QWidget* parent = nullptr);
    Card(double radius, QColor fill, QWidget* parent = nullptr);
    // A 1-point outline in a theme colour, inside the edge.
    void setEdge(ThemeColour edge);
    // Whether the ground is drawn (a group inside another card draws none).
    void setGround(bool drawn);
    // The fill at a fraction of its colour's opacity (a faint tint of the secondary colour).
    void setFillOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    std::variant<ThemeColour, QColor> fill_;
    std::optional<ThemeColour> edge_;
    bool ground_ = true;
    double opacity_ = 1;
};

// The frosted glass of the window's buttons as a card, with room below it for the shadow.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A card headed by a 14-point symbol and a bold 13-point title, its rows in `body` (12 points
// in, 8 apart, corners of 14). A group is the same heading in the soft colour, 12 points
// semibold, with no ground and no margin, for a part of a card.
class TitledCard : public Card {
    Q_OBJECT
public:
    enum class Kind { card, group };
    TitledCard(const QString& title, const char* symbol, QWidget* parent, Kind kind = Kind::card);
    QLabel* title() const { return title_; }
    QVBoxLayout* body;

private:
    QLabel* title_;
};

}  // namespace k58
