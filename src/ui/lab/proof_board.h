#pragma once
// The stage's proof board: the look on several test photos and a test chart, with the
// clipping it adds and the look checks; the header chooses, makes, renames and deletes the
// sets of test photos. The tiles are drawn by one grid that paints only what is in view,
// from scaled copies it keeps, so a board of many photos costs only its visible tiles.
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace k58 {

class GlassButton;
class LookBuilder;

// Where each tile's picture area and name go in a grid `width` wide (tiles of these
// picture sizes, an empty size for a tile without one), and the grid's height.
struct ProofTileRects {
    std::vector<QRectF> picture;  // the area the picture is fitted in (or the placeholder)
    std::vector<QRectF> name;
    double height = 0;
};
ProofTileRects proofTileRects(double width, const std::vector<QSizeF>& pictures, double nameHeight);

class ProofGrid : public QWidget {
    Q_OBJECT
public:
    explicit ProofGrid(LookBuilder& builder, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The tile under a point, or -1; the remove button's rectangle of a tile.
    int tileAt(QPointF at) const;
    QRectF removeButton(int tile) const;
    // Where a tile's clip badge stands; empty when it has none.
    QRectF clipBadgeRect(int tile) const;
    const std::optional<std::string>& hoveredTile() const { return hovered_; }
    int scaledCopies() const { return scaledCopies_; }
    int paintedTiles() const { return painted_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    ProofTileRects layoutFor(double width) const;
    const QImage* picture(std::size_t tile) const;
    QRectF drawnPicture(std::size_t tile, const ProofTileRects& rects) const;
    const QPixmap& scaled(const QImage& picture, QSize size, bool smooth);
    void setHovered(std::optional<std::string> id);

    LookBuilder& builder_;
    std::optional<std::string> hovered_;
    struct Scaled {
        qint64 key;
        QSize size;
        QPixmap pixmap;
    };
    std::vector<Scaled> cache_;
    int scaledCopies_ = 0;
    int painted_ = 0;
};

class ProofBoard : public QWidget {
    Q_OBJECT
public:
    explicit ProofBoard(LookBuilder& builder, QWidget* parent = nullptr);
    QToolButton* setMenu() const { return sets_; }
    GlassButton* addPhotos() const { return add_; }
    QLabel* missing() const { return missing_; }
    QCheckBox* showClipping() const { return clipping_; }
    QWidget* checksRow() const { return checks_; }
    ProofGrid* grid() const { return grid_; }
    // The two questions: the name typed for a new set, and a set's new name; none when
    // cancelled. Tests answer them.
    std::function<std::optional<QString>(const QString& proposed)> askNewSet;
    std::function<std::optional<QString>(const QString& current)> askRename;
    // What "Save These Photos as a Set…" and "Rename “…”…" do.
    void saveAsSet();
    void renameSet();

private:
    void refreshHeader();
    void refreshChecks();
    void fillSetMenu();

    LookBuilder& builder_;
    QToolButton* sets_;
    GlassButton* add_;
    QLabel* missing_;
    QCheckBox* clipping_;
    QWidget* checks_;
    QHBoxLayout* checkCards_;
    ProofGrid* grid_;
};

}  // namespace k58
