#pragma once
// The two rows above the library grid: the title, the rating, label, flag, kind and edited
// filters, Clear and the thumbnail size; then culling with its filters and pick menu, the
// keyword field and the Collect and Share menus. Every control reads and writes the model.
#include <QWidget>

#include <array>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSlider;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;

// Five colour dots; a click toggles the grid's label filter.
class LabelFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit LabelFilterBar(ModelState& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int dotAt(QPoint p) const;
    ModelState& model_;
};

class GridToolbar : public QWidget {
    Q_OBJECT
public:
    explicit GridToolbar(ModelState& model, QWidget* parent = nullptr);
    // Follows the model: title, highlighted rating, pickers, the optional parts.
    void refresh();

    QLabel* title() const { return title_; }
    QToolButton* ratingButton(int n) const { return rating_[std::size_t(n)]; }
    GlassButton* clearButton() const { return clear_; }
    GlassButton* cullButton() const { return cull_; }
    QWidget* cullFilters() const { return cullFilters_; }
    GlassButton* doneCulling() const { return doneCulling_; }
    QLineEdit* keywordField() const { return keyword_; }
    // "Order: File name": the order in force, and the menu that chooses one for every source.
    QToolButton* orderButton() const { return order_; }
    QMenu* collectMenu() const { return collect_; }
    // Shows the "New collection" alert.
    void askForCollectionName();

private:
    void fillCollectMenu();
    // A button's menu of registry commands.
    QMenu* commandMenu(std::vector<std::string_view> ids, QWidget* button);

    ModelState& model_;
    QLabel* title_;
    std::array<QToolButton*, 6> rating_{};
    QComboBox* flag_;
    QComboBox* kind_;
    QCheckBox* edited_;
    GlassButton* clear_;
    QSlider* size_;
    QToolButton* order_;
    GlassButton* cull_;
    QProgressBar* progress_;
    QWidget* cullFilters_;
    QCheckBox* bestOnly_;
    QCheckBox* hideBlurry_;
    GlassButton* doneCulling_;
    QLineEdit* keyword_;
    QMenu* collect_;
    bool refreshing_ = false;
};

}  // namespace k58
