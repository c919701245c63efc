#pragma once
// Rows that wrap when the inspector is narrow: RowOrWrap keeps one row while the children
// fit and otherwise breaks into rows of equal columns; FlowLayout flows them like words.
#include <QLayout>

#include <optional>
#include <vector>

namespace k58 {

class ArrangedLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ArrangedLayout() override;
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[std::size_t(i)] : nullptr; }
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    virtual std::vector<QRect> arrange(std::optional<int> width, QSize* size) const = 0;
    std::vector<QLayoutItem*> items_;
};

class RowOrWrapLayout : public ArrangedLayout {
public:
    RowOrWrapLayout(double spacing, int perRow, bool equalWidths, QWidget* parent = nullptr);

protected:
    std::vector<QRect> arrange(std::optional<int> width, QSize* size) const override;

private:
    double spacing_;
    int perRow_;
    bool equal_;
};

// A bar of groups (a match or proof bar): one row while they fit, else more rows; the last
// `trailing` groups (the bar's buttons) keep to the right edge. Hidden groups take no room.
class BarLayout : public ArrangedLayout {
public:
    BarLayout(double spacing, std::size_t trailing, QWidget* parent = nullptr);
    QSize minimumSize() const override;

protected:
    std::vector<QRect> arrange(std::optional<int> width, QSize* size) const override;

private:
    double spacing_;
    std::size_t trailing_;
};

class FlowLayout : public ArrangedLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);

protected:
    std::vector<QRect> arrange(std::optional<int> width, QSize* size) const override;

private:
    double spacing_;
};

}  // namespace k58
