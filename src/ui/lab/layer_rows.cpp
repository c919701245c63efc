/*
 * Turns the rows of a layer list model into pixels, clicks, tooltips and a context menu. Painting,
 * clicks and tooltips share one geometry function, so a click lands on the part that was drawn
 * there. The delegate keeps no row state: it reads roles from the model index, looks up layer
 * swatches in the builder's stack, and sends changes back to the builder by id. The context menu
 * is first built as plain items and then turned into a QMenu, so the list of operations does not
 * depend on widgets.
 */
#include "ui/lab/layer_rows.h"

#include "looks/look_builder.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/lab/lab_rules.h"
#include "ui/lab/layer_list_model.h"
#include "ui/controls/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace k58 {

namespace {

// The pointer aims into the given stack, so use it before anything edits that stack. Null means
// that no layer has the id.
const LookLayer* findLayer(const LookStack& s, const Uuid& id) {
    for (const LookLayer& l : s.layers)
        if (l.id == id) return &l;
    return nullptr;
}

const LayerGroup* findGroup(const LookStack& s, const Uuid& id) {
    for (const LayerGroup& g : s.groups)
        if (g.id == id) return &g;
    return nullptr;
}

// Colour and gradient swatches both pass through here, so the same components look alike in
// either.
QColor encoded(double r, double g, double b) {
    return QColor::fromRgbF(float(swatchComponent(r)), float(swatchComponent(g)), float(swatchComponent(b)));
}

// Draws a symbol centred in `box`, whatever the box's own size. The pixmap side is the size times
// 1.25, rounded: 11 gives 14, 9 gives 11 and 12 gives 15. A symbol without an icon draws nothing.
void drawSymbolLayerRows(QPainter& p, const char* symbol, const QRectF& box, double size, const QColor& colour,
                double rotate = 0) {
    const QIcon icon = symbolIcon(symbol, colour);
    if (icon.isNull()) return;
    const int side = int(std::round(size * 1.25));
    // Asking for the device's pixel ratio keeps the symbol sharp on high density screens; without
    // a device the ratio is 1.
    const QPixmap pm = icon.pixmap(QSize(side, side), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    QRectF at(0, 0, side, side);
    at.moveCenter(box.center());
    if (rotate == 0) {
        p.drawPixmap(at.toRect(), pm);
        return;
    }
    p.save();
    // The rotation has to turn about the box centre, so the origin moves there and back; otherwise
    // the symbol would swing round the painter's origin.
    p.translate(box.center());
    p.rotate(rotate);
    p.translate(-box.center());
    p.drawPixmap(at.toRect(), pm);
    p.restore();
}

// Text that does not parse as an id becomes a default Uuid, so callers get a value in either case.
Uuid idOf(const QModelIndex& index) {
    return Uuid::parse(index.data(LayerListModel::IdRole).toString().toStdString()).value_or(Uuid{});
}

}  // namespace

// Lays the parts out from the left, then gives the text what remains before the solo badge. In a
// row from 0 to 300, a plain layer has its eye at 8, icon at 34, text from 60 to 270 and solo from
// 274 to 292. Indenting moves the left parts 18 further, so text starts at 78; a group's chevron
// pushes its text to 82. A row that is too narrow gets text of width 0, not a negative one.
RowParts rowParts(const QRectF& rect, bool group, bool indented) {
    const double left = rect.left() + (!group && indented ? 26 : 8);
    const double right = rect.right() - 8;
    const double cy = rect.center().y();
    auto box = [cy](double x, double w, double h) { return QRectF(x, cy - h / 2, w, h); };
    RowParts parts;
    double x = left;
    parts.eye = box(x, 18, 24);
    x += 18 + 8;
    if (group) {
        parts.chevron = box(x, 14, 24);
        x += 14 + 8;
    }
    parts.icon = box(x, 18, 18);
    x += 18 + 8;
    parts.solo = box(right - 18, 18, 18);
    parts.text = QRectF(x, rect.top(), std::max(0.0, parts.solo.left() - 4 - x), rect.height());
    return parts;
}

// Whatever is not the eye, a group's chevron or the solo badge counts as the row itself, including
// the icon, the text and the gaps between parts.
RowHit rowHit(const QRectF& rect, bool group, bool indented, QPointF at) {
    const RowParts parts = rowParts(rect, group, indented);
    if (parts.eye.contains(at)) return RowHit::eye;
    if (group && parts.chevron.contains(at)) return RowHit::chevron;
    if (parts.solo.contains(at)) return RowHit::solo;
    return RowHit::row;
}

// The titles describe the stack as it is now, while the actions run later. Each action therefore
// copies the id and holds the builder by reference: the builder must outlive the items, but `s`,
// `g` and `l` need not.
std::vector<RowMenuItem> rowMenuItems(LookBuilder& b, const Uuid& id) {
    const LookStack& s = b.stack();
    const bool soloed = s.solo == id;
    std::vector<RowMenuItem> items;
    auto divider = [&items] { items.push_back({}); };
    if (const LayerGroup* g = findGroup(s, id)) {
        items.push_back({g->enabled ? "Bypass" : "Turn On", false, [&b, id] { b.toggleEnabled(id); }});
        items.push_back({soloed ? "Stop Solo" : "Solo", false, [&b, id] { b.toggleSolo(id); }});
        divider();
        items.push_back({"Move Up", false, [&b, id] { b.move(id, +1); }});
        items.push_back({"Move Down", false, [&b, id] { b.move(id, -1); }});
        items.push_back({"Ungroup", false, [&b, id] { b.ungroup(id); }});
        divider();
        items.push_back({"Save as an Ingredient", false, [&b, id] { b.saveIngredient(id); }});
        divider();
        items.push_back({"Delete Group and Its Layers", true, [&b, id] { b.remove(id); }});
        return items;
    }
    const LookLayer* l = findLayer(s, id);
    if (!l) return items;
    items.push_back({l->enabled ? "Bypass" : "Turn On", false, [&b, id] { b.toggleEnabled(id); }});
    items.push_back({soloed ? "Stop Solo" : "Solo", false, [&b, id] { b.toggleSolo(id); }});
    divider();
    items.push_back({"Move Up", false, [&b, id] { b.move(id, +1); }});
    items.push_back({"Move Down", false, [&b, id] { b.move(id, -1); }});
    items.push_back({"Duplicate", false, [&b, id] { b.duplicate(id); }});
    // Taking a layer out clears the group of that layer alone, whereas ungrouping acts on the
    // group as a whole.
    if (l->group)
        items.push_back({"Take Out of Group", false, [&b, id] {
                             b.updateLayer(id, "Ungroup layer", [](LookLayer& layer) { layer.group.reset(); });
                         }});
    else items.push_back({"Put in a New Group", false, [&b, id] { b.group({id}); }});
    divider();
    items.push_back({"Save as an Ingredient", false, [&b, id] { b.saveIngredient(id); }});
    divider();
    items.push_back({"Delete", true, [&b, id] { b.remove(id); }});
    return items;
}

// Builds the menu without showing it. An id found in neither list gives a menu with no actions.
QMenu* rowMenu(LookBuilder& builder, const Uuid& id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (RowMenuItem& item : rowMenuItems(builder, id)) {
        if (item.title.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(item.title));
        if (item.destructive) a->setProperty("destructive", true);
        // The menu is the context of the connection, so the stored function goes away with it.
        // Moving `run` is fine because the items are a temporary list that nothing else reads.
        QObject::connect(a, &QAction::triggered, menu, std::move(item.run));
    }
    return menu;
}

LayerRowDelegate::LayerRowDelegate(LookBuilder& builder, QObject* parent) : QStyledItemDelegate(parent), builder_(builder) {}

// A view that has not been laid out yet may pass an empty rectangle, hence the fallback width of
// 300.
QSize LayerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 300, rowHeight};
}

// The painter is shared with the view's other rows, so the opacity, pen and font set here must be
// undone by the matching restore.
void LayerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 pixel inset at top and bottom must stay the same in editorEvent and helpEvent, or hits
    // would drift from what is drawn.
    const QRectF rect = QRectF(option.rect).adjusted(0, 1, 0, -1);
    const bool group = index.data(LayerListModel::IsGroupRole).toBool();
    const bool indented = index.data(LayerListModel::IndentedRole).toBool();
    const bool enabled = index.data(LayerListModel::EnabledRole).toBool();
    if (index.data(LayerListModel::SelectedRole).toBool()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::segOn());
        p.drawRoundedRect(rect, 7, 7);
    }
    // Set after the highlight, so a bypassed row fades its contents to half while the selection
    // behind it stays at full strength.
    p.setOpacity(enabled ? 1 : 0.5);
    const RowParts parts = rowParts(rect, group, indented);
    drawSymbolLayerRows(p, enabled ? "eye" : "eye.slash", parts.eye, 11, enabled ? Theme::soft() : Theme::dim());
    if (group) {
        drawSymbolLayerRows(p, "chevron.down", parts.chevron, 9, Theme::dim(),
                   index.data(LayerListModel::CollapsedRole).toBool() ? -90 : 0);
        drawSymbolLayerRows(p, "folder", parts.icon, 12, Theme::soft());
    } else if (const LookLayer* l = findLayer(builder_.stack(), idOf(index))) {
        // These two kinds show their own colours in the icon box; other kinds show the symbol of
        // the kind. If the id is no longer in the stack, the box stays blank.
        if (l->kind == LayerKind::colour || l->kind == LayerKind::gradient) {
            QPainterPath square;
            square.addRoundedRect(parts.icon, 4, 4);
            if (l->kind == LayerKind::colour) {
                const auto c = swatchFill(l->fill);
                p.fillPath(square, encoded(c[0], c[1], c[2]));
            } else {
                const std::vector<Vec3> stops = l->gradientStops();
                QLinearGradient g(parts.icon.topLeft(), parts.icon.topRight());
                // Stops are spread evenly: three land at 0, 0.5 and 1. A single stop is placed at
                // 0, which avoids dividing 0 by 0.
                for (std::size_t i = 0; i < stops.size(); ++i)
                    g.setColorAt(stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1),
                                 encoded(stops[i][0], stops[i][1], stops[i][2]));
                // Without a stop Qt would paint its default black to white gradient, so plain grey
                // stands in.
                if (stops.empty()) g.setColorAt(0, QColor::fromRgbF(0.5, 0.5, 0.5));
                p.fillPath(square, g);
            }
        } else {
            drawSymbolLayerRows(p, layerKindInfo(l->kind).symbol, parts.icon, 12, Theme::soft());
        }
    }
    const QFont nameFont = Fonts::p(12.5, group ? FontWeight::semibold : FontWeight::regular);
    const QFont summaryFont = Fonts::p(10.5);
    const QFontMetricsF nm(nameFont), sm(summaryFont);
    // Centres the two lines as one block. With the centre at 20 and line heights of 15 and 13, the
    // name starts at 6 and the summary at 21.
    const double top = rect.center().y() - (nm.height() + sm.height()) / 2;
    p.setFont(nameFont);
    p.setPen(Theme::fg());
    p.drawText(QRectF(parts.text.left(), top, parts.text.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, parts.text.width()));
    p.setFont(summaryFont);
    p.setPen(Theme::dim());
    p.drawText(QRectF(parts.text.left(), top + nm.height(), parts.text.width(), sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(index.data(LayerListModel::SummaryRole).toString(), Qt::ElideRight, parts.text.width()));
    const bool solo = index.data(LayerListModel::SoloRole).toBool();
    p.setPen(Qt::NoPen);
    p.setBrush(solo ? Theme::of(ThemeColour::buttonBg) : Theme::pill());
    p.drawRoundedRect(parts.solo, 4, 4);
    p.setFont(Fonts::p(10, FontWeight::bold));
    p.setPen(solo ? Theme::of(ThemeColour::buttonFg) : Theme::dim());
    p.drawText(parts.solo, Qt::AlignCenter, "S");
    p.restore();
}

// Handles left button events only. The eye, chevron and solo act on release and swallow the press
// and double click before it, so one click makes one change. Returning true tells the view that
// the event is dealt with.
bool LayerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* e = static_cast<QMouseEvent*>(event);
    // A right press leaves the Lab's selection alone.
    if (e->button() != Qt::LeftButton) return false;
    const bool group = index.data(LayerListModel::IsGroupRole).toBool();
    const RowHit hit = rowHit(QRectF(option.rect).adjusted(0, 1, 0, -1), group,
                              index.data(LayerListModel::IndentedRole).toBool(), e->position());
    const Uuid id = idOf(index);
    if (hit == RowHit::row) {
        // Selecting is not a step; the press goes on to the view, which may start a drag.
        if (event->type() == QEvent::MouseButtonPress && builder_.selection() != id) builder_.setSelection(id);
        // Press and release are left to the view, which needs them for dragging; the double click
        // stops here.
        return event->type() == QEvent::MouseButtonDblClick;
    }
    if (event->type() != QEvent::MouseButtonRelease) return true;
    switch (hit) {
        case RowHit::eye: builder_.toggleEnabled(id); break;
        case RowHit::chevron:
            builder_.updateGroup(id, "Collapse", [](LayerGroup& g) { g.collapsed = !g.collapsed; });
            break;
        case RowHit::solo: builder_.toggleSolo(id); break;
        case RowHit::row: break;
    }
    return true;
}

// Uses the same hit test as the clicks, so the tip names the part under the pointer. A part
// without text, such as the chevron, hides any tip still showing and counts as handled, which
// keeps the default tip away.
bool LayerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (!index.isValid()) return false;
    const bool group = index.data(LayerListModel::IsGroupRole).toBool();
    const bool enabled = index.data(LayerListModel::EnabledRole).toBool();
    const bool solo = index.data(LayerListModel::SoloRole).toBool();
    QString text;
    switch (rowHit(QRectF(option.rect).adjusted(0, 1, 0, -1), group, index.data(LayerListModel::IndentedRole).toBool(),
                   event->pos())) {
        case RowHit::eye: text = enabled ? "Bypass this layer" : "Turn this layer back on"; break;
        case RowHit::solo: text = solo ? "Show every layer again" : "Solo: show only this"; break;
        case RowHit::chevron: break;
        case RowHit::row: text = index.data(Qt::ToolTipRole).toString(); break;
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

}  // namespace k58
