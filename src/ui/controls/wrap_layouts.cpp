/*
 * Connects Qt's layout system to arrangement functions that work on plain sizes. The base class
 * answers size questions and places items through one virtual arrange(), so measuring and placing
 * follow the same rules. Each subclass collects its items' size hints, calls its own arrangement
 * function and converts the frames to whole pixels. Frames must come back in item order, because
 * setGeometry() pairs them by index.
 */
#include "ui/controls/wrap_layouts.h"

#include "ui/controls/control_maths.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {
QRect toQRect(const Rect& r) {
    // Position and size are each rounded to the nearest pixel on their own: x 10.4 with width 20.6
    // becomes 10 and 21.
    return QRect(int(std::lround(r.origin.x)), int(std::lround(r.origin.y)), int(std::lround(r.size.width)),
                 int(std::lround(r.size.height)));
}
}  // namespace

ArrangedLayout::~ArrangedLayout() {
    // The layout owns its items. Deleting a widget's item does not delete the widget, which
    // belongs to its parent.
    for (auto* item : items_) delete item;
}

QLayoutItem* ArrangedLayout::takeAt(int i) {
    // Qt's convention is to return null past the end, which is how loops that empty a layout know
    // to stop. Otherwise ownership of the item passes to the caller.
    if (i < 0 || i >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(i)];
    items_.erase(items_.begin() + i);
    return item;
}

QSize ArrangedLayout::sizeHint() const {
    QSize s;
    // No width means no limit, so this is the size the items would like to have.
    arrange(std::nullopt, &s);
    return s;
}

// A width of 0 lets the parent shrink the layout freely. The height is for the current width, or
// for 200 before the first placement.
QSize ArrangedLayout::minimumSize() const { return {0, heightForWidth(geometry().width() > 0 ? geometry().width() : 200)}; }

int ArrangedLayout::heightForWidth(int width) const {
    QSize s;
    arrange(width, &s);
    return s.height();
}

void ArrangedLayout::setGeometry(const QRect& rect) {
    // Stores the rectangle that geometry() returns, which minimumSize() reads later.
    QLayout::setGeometry(rect);
    QSize s;
    auto frames = arrange(rect.width(), &s);
    for (std::size_t i = 0; i < items_.size() && i < frames.size(); ++i) items_[i]->setGeometry(frames[i].translated(rect.topLeft()));
}

RowOrWrapLayout::RowOrWrapLayout(double spacing, int perRow, bool equalWidths, QWidget* parent)
    : ArrangedLayout(parent), spacing_(spacing), perRow_(perRow), equal_(equalWidths) {}

std::vector<QRect> RowOrWrapLayout::arrange(std::optional<int> width, QSize* size) const {
    std::vector<LayoutItem> in;
    for (auto* item : items_) {
        QSize h = item->sizeHint();
        in.push_back({{double(h.width()), double(h.height())}});
    }
    Arranged a = arrangeRowOrWrap(in, width ? std::optional<double>(*width) : std::nullopt, spacing_, perRow_, equal_);
    // Rounded up so that a fraction of a pixel is not cut off: 100.2 becomes 101.
    if (size) *size = QSize(int(std::ceil(a.size.width)), int(std::ceil(a.size.height)));
    std::vector<QRect> out;
    for (const auto& f : a.frames) out.push_back(toQRect(f));
    return out;
}

BarLayout::BarLayout(double spacing, std::size_t trailing, QWidget* parent)
    : ArrangedLayout(parent), spacing_(spacing), trailing_(trailing) {}

QSize BarLayout::minimumSize() const {
    // As narrow as its widest group, as high as it is at the width it has.
    int widest = 0;
    // Empty items, such as hidden widgets, do not count. Groups of 80 and 120 with side margins of
    // 8 give a minimum width of 136.
    for (auto* item : items_)
        if (!item->isEmpty()) widest = std::max(widest, item->sizeHint().width());
    const QMargins m = contentsMargins();
    return {widest + m.left() + m.right(), heightForWidth(geometry().width() > 0 ? geometry().width() : widest)};
}

std::vector<QRect> BarLayout::arrange(std::optional<int> width, QSize* size) const {
    const QMargins m = contentsMargins();
    std::vector<Size> in;
    std::vector<std::size_t> shown;
    std::size_t trailing = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isEmpty()) continue;
        // In a bar of 200 with side margins of 10, a group that wants 300 gets 180, or 220 if that
        // is its minimum.
        QSize h = items_[i]->sizeHint();
        // A group wider than the bar is given the bar, never less than it needs.
        if (width) h.setWidth(std::max(items_[i]->minimumSize().width(), std::min(h.width(), *width - m.left() - m.right())));
        in.push_back({double(h.width()), double(h.height())});
        shown.push_back(i);
        // Trailing groups are the last trailing_ items, counted with the empty ones. Of five items
        // with two trailing, an empty last one leaves a trailing count of 1.
        if (i + trailing_ >= items_.size()) ++trailing;
    }
    const std::optional<double> inner =
        width ? std::optional<double>(std::max(0, *width - m.left() - m.right())) : std::nullopt;
    Arranged a = arrangeBar(in, inner, spacing_, trailing);
    if (size) *size = QSize(int(std::ceil(a.size.width)) + m.left() + m.right(), int(std::ceil(a.size.height)) + m.top() + m.bottom());
    // One slot for every item, with empty items keeping a null rectangle, so the indexes still
    // match items_. The shown list maps each arranged frame back to its item.
    std::vector<QRect> out(items_.size());
    for (std::size_t k = 0; k < shown.size(); ++k) out[shown[k]] = toQRect(a.frames[k]).translated(m.left(), m.top());
    return out;
}

FlowLayout::FlowLayout(double spacing, QWidget* parent) : ArrangedLayout(parent), spacing_(spacing) {}

std::vector<QRect> FlowLayout::arrange(std::optional<int> width, QSize* size) const {
    std::vector<Size> in;
    // Unlike BarLayout, this passes on every item, empty ones included, so the frames match the
    // items one to one.
    for (auto* item : items_) {
        QSize h = item->sizeHint();
        in.push_back({double(h.width()), double(h.height())});
    }
    Arranged a = arrangeFlow(in, width ? std::optional<double>(*width) : std::nullopt, spacing_);
    if (size) *size = QSize(int(std::ceil(a.size.width)), int(std::ceil(a.size.height)));
    std::vector<QRect> out;
    for (const auto& f : a.frames) out.push_back(toQRect(f));
    return out;
}

}  // namespace k58
