#include "ui/library/grid_cell.h"

#include "edit/photo_url.h"
#include "library/library_marks.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"
#include "ui/controls/fonts.h"
#include "ui/library/library_grid_model.h"
#include "ui/controls/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>

namespace k58 {
namespace {

constexpr double kCaptionHeight = 18;

QColor withAlphaGridCell(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

QPainterPath starPath(QPointF centre, double size) {
    QPainterPath path;
    const double outer = size / 2, inner = outer * 0.42;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 ? inner : outer, a = -M_PI / 2 + k * M_PI / 5;
        QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (k == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// A pill with its text, right edge at `right`; returns its width.
double pill(QPainter& p, const QString& text, const QFont& font, double right, double top, double height,
            const QColor& fill, const QColor& textColour) {
    QFontMetricsF m(font);
    const double w = m.horizontalAdvance(text) + 10;
    QRectF r(right - w, top, w, height);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 7, 7);
    p.setFont(font);
    p.setPen(textColour);
    p.drawText(r, Qt::AlignCenter, text);
    return w;
}

// Parts many cells draw alike (the empty backdrop, a rating's stars, the unreadable badge)
// are drawn once into a kept image and copied to each cell after: drawn afresh, their paths
// and clips took most of a frame of cells. An image is made for its part's place within a
// pixel and copied to a whole pixel, so it lands where drawing the part there would. Parts
// under a fade, a turn or a scale, or on a screen of a fractional pixel ratio, are drawn as
// they are.
class Stamps {
public:
    bool kept = true;
    template <class Draw>
    bool draw(QPainter& p, int kind, qint64 value, QRgb colour, const QRectF& area, const Draw& paint) {
        const QTransform& t = p.deviceTransform();
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
        if (!kept || p.opacity() != 1 || ratio != std::floor(ratio) || ratio < 1) return false;
        if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
        const double left = std::floor(area.left()), top = std::floor(area.top());
        const int w = int(std::ceil(area.right()) - left), h = int(std::ceil(area.bottom()) - top);
        if (w <= 0 || h <= 0) return true;
        auto within = [](double fraction) { return std::llround(fraction * 1e6); };
        const Key key{kind, value, colour, within(area.left() - left), within(area.top() - top),
                      within(area.width()), within(area.height()), int(ratio)};
        auto it = images_.find(key);
        if (it == images_.end()) {
            if (images_.size() >= kKept) images_.clear();
            QImage image(QSize(w, h) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.translate(-left, -top);
            paint(ip);
            ip.end();
            it = images_.emplace(key, std::move(image)).first;
        }
        // Copied to a whole pixel, so smooth sampling changes no pixel; it only took the
        // painter off its plain copy, at several times the cost.
        const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
        if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QPointF(left, top), it->second);
        if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        return true;
    }

private:
    static constexpr std::size_t kKept = 256;
    using Key = std::tuple<int, qint64, QRgb, long long, long long, long long, long long, int>;
    std::map<Key, QImage> images_;
};

Stamps& stamps() {
    static Stamps kept;
    return kept;
}

enum StampKind { backdropStamp, starsStamp, unreadableStamp };

// A caption's name elided to its width. The same photos are drawn again and again (a search
// typed on, a scroll back): each elision laid the name out anew, most of the captions' time.
class ElidedNames {
public:
    bool kept = true;
    QString of(const QString& name, const QFont& font, double width) {
        if (!kept) return QFontMetricsF(font).elidedText(name, Qt::ElideMiddle, width);
        if (font != font_ || names_.size() >= kKept) {
            names_.clear();
            font_ = font;
        }
        auto it = names_.find(std::pair(name, width));
        if (it == names_.end())
            it = names_.emplace(std::pair(name, width), QFontMetricsF(font).elidedText(name, Qt::ElideMiddle, width)).first;
        return it->second;
    }

private:
    static constexpr std::size_t kKept = 2048;
    QFont font_;
    std::map<std::pair<QString, double>, QString> names_;
};

ElidedNames& elidedNames() {
    static ElidedNames kept;
    return kept;
}

}  // namespace

void keepCommonCellParts(bool keep) {
    stamps().kept = keep;
    elidedNames().kept = keep;
}

GridCellGeometry GridCellGeometry::of(const QRectF& cell, double s) {
    GridCellGeometry g;
    g.picture = QRectF(cell.x() + 6, cell.y() + 7, s, 0.72 * s);
    g.caption = QRectF(g.picture.x(), g.picture.bottom() + 5, s, kCaptionHeight);
    return g;
}

QSize GridCellGeometry::cellSize(double s) {
    return QSize(int(std::lround(s + 12)), int(std::lround(0.72 * s + 5 + kCaptionHeight + 14)));
}

void paintCullBadges(QPainter& p, const std::vector<CullBadge>& badges, QPointF topRight) {
    QFont font = Fonts::p(8.5, FontWeight::heavy);
    double right = topRight.x();
    for (auto it = badges.rbegin(); it != badges.rend(); ++it) {
        QColor fill = it->kind == CullBadge::Kind::best      ? QColor(52, 199, 89)
                      : it->kind == CullBadge::Kind::warning ? QColor(255, 149, 0)
                                                              : withAlphaGridCell(Theme::fg(), 0.5);
        right -= pill(p, QString::fromStdString(it->text), font, right, topRight.y(), 14, fill, Qt::black) + 3;
    }
}

void paintUnreadable(QPainter& p, const QRectF& picture) {
    p.save();
    const bool small = picture.height() < 60;
    QFont font = Fonts::p(10, FontWeight::heavy);
    if (small) font.setPixelSize(8);  // below the text sizes' steps: the strip's cells are small
    // Every unreadable cell of a grid shows the same text in the same font at the same width:
    // its measure and its elided form are kept for the font and width they were made for
    // (laying the text out again took a good part of a frame of such cells).
    struct Layout {
        QFont font;
        bool made = false;
        double advance = 0;
        double elidedFor = -1;
        QString elided;
    };
    static Layout layouts[2];
    Layout& l = layouts[small ? 1 : 0];
    const QString text = QString::fromUtf8(unreadableBadge);
    if (!l.made || l.font != font) {
        l.font = font;
        l.made = true;
        l.advance = QFontMetricsF(font).horizontalAdvance(text);
        l.elidedFor = -1;
    }
    const double h = small ? 13 : 18, w = l.advance + (small ? 6 : 14);
    QRectF badge(picture.center().x() - w / 2, picture.center().y() - h / 2, w, h);
    if (badge.width() > picture.width() - 4) badge = QRectF(picture.left() + 2, badge.top(), picture.width() - 4, h);
    if (l.elidedFor != badge.width() - 4) {
        l.elidedFor = badge.width() - 4;
        l.elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, l.elidedFor);
    }
    QPainterPath path;
    path.addRoundedRect(badge, h / 2, h / 2);
    p.fillPath(path, QColor(255, 69, 58));
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(badge, Qt::AlignCenter, l.elided);
    p.restore();
}

void paintStars(QPainter& p, int rating, double size, QPointF rightCentre, const QColor& fg) {
    p.setPen(Qt::NoPen);
    for (int k = 4; k >= 0; --k) {
        QPointF c(rightCentre.x() - size / 2 - (4 - k) * (size + 1), rightCentre.y());
        p.setBrush(withAlphaGridCell(fg, k < rating ? 0.95 : 0.25));
        p.drawPath(starPath(c, size));
    }
}

GridCellDelegate::GridCellDelegate(ModelState& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return GridCellGeometry::cellSize(library_model_calls::gridSize(model_));
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int i = index.data(LibraryGridModel::photoIndexRole).toInt();
    if (i < 0 || i >= int(core_calls::photos(model_).size())) return;
    const PhotoItem& item = core_calls::photos(model_)[std::size_t(i)];
    const QUrl& url = item.url;
    const PhotoMeta m = core_calls::catalogueModel(model_).meta(url);
    const double s = library_model_calls::gridSize(model_);
    const GridCellGeometry g = GridCellGeometry::of(option.rect, s);
    const QColor fg = Theme::fg();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The picture: backdrop, thumbnail fitted and centred, clipped to the rounded corners.
    p.save();
    if (m.flag == -1) p.setOpacity(0.35);
    const QColor backdrop = withAlphaGridCell(fg, 0.06);
    auto clipped = [&](QPainter& to) {
        QPainterPath clip;
        clip.addRoundedRect(g.picture, 9, 9);
        to.setClipPath(clip);
        to.fillRect(g.picture, backdrop);
    };
    const auto& thumbs = core_calls::stripThumbs(model_);
    auto thumb = thumbs.find(url);
    const bool hasThumb = thumb != thumbs.end() && !thumb->second.isNull();
    // A picture without a thumbnail shows the backdrop alone, the same in every such cell;
    // a thumbnail is drawn within its clip.
    if (hasThumb || !stamps().draw(p, backdropStamp, 0, backdrop.rgba(), g.picture.adjusted(-1, -1, 1, 1),
                                   [&](QPainter& to) { clipped(to); }))
        clipped(p);
    if (hasThumb) {
        QSizeF fitted = QSizeF(thumb->second.size()).scaled(g.picture.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(g.picture.center().x() - fitted.width() / 2, g.picture.center().y() - fitted.height() / 2),
                      fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, thumb->second);
    } else if (core_calls::unreadable(model_).count(url)) {
        // Within the picture's middle, clear of the rounded corners its clip cuts.
        const QRectF middle(g.picture.left(), g.picture.center().y() - 10, g.picture.width(), 20);
        // Keyed by its font too: the panel text's size can change while the window is open.
        const QRgb font = QRgb(qHash(Fonts::p(10, FontWeight::heavy).key()));
        if (!stamps().draw(p, unreadableStamp, qint64(g.picture.height() * 1e6), font, middle,
                           [&](QPainter& to) { paintUnreadable(to, g.picture); }))
            paintUnreadable(p, g.picture);
    } else {
        // On screen without a thumbnail: ask for it (a second ask while it is made is free).
        core_calls::photosModel(model_).wantThumb(url);
    }
    p.restore();

    // Indicators in the top-trailing corner, then the culling badges under them.
    double right = g.picture.right() - 6, top = g.picture.top() + 6;
    if (core_calls::editedURLs(model_).count(url)) {
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawEllipse(QRectF(right - 7, top + 4, 7, 7));
        right -= 7 + 4;
    }
    if (m.flag == -1 || m.flag == 1) {
        QRectF mark(right - 11, top + 2, 11, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        if (m.flag == -1) {
            p.drawEllipse(mark);
            p.setPen(QPen(Theme::bg(), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(mark.center() + QPointF(-2.5, -2.5), mark.center() + QPointF(2.5, 2.5));
            p.drawLine(mark.center() + QPointF(2.5, -2.5), mark.center() + QPointF(-2.5, 2.5));
        } else {
            p.setPen(QPen(fg, 1.4));
            p.drawLine(QPointF(mark.left() + 2, mark.top()), QPointF(mark.left() + 2, mark.bottom()));
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(mark.left() + 2, mark.top(), 8, 6));
        }
        right -= 11 + 4;
    }
    if (long long copy = copyNumber(url); copy >= 1)
        right -= pill(p, QString::number(copy + 1), Fonts::p(9, FontWeight::heavy), right, top, 15, QColor(0, 0, 0, 153),
                      fg) + 4;
    auto cull = library_model_calls::cull(model_).find(url);
    if (cull != library_model_calls::cull(model_).end()) paintCullBadges(p, cullBadges(cull->second), {g.picture.right() - 6, top + 19});

    // The ring, 3 points outside the picture.
    const bool current = core_calls::currentIndex(model_) == i, selected = core_calls::selection(model_).count(url) > 0;
    if (current || selected) {
        const double width = current ? 2 : 1.5;
        QRectF ring = g.picture.adjusted(-3, -3, 3, 3).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        p.setPen(QPen(withAlphaGridCell(fg, current ? 1 : 0.55), width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, 11, 11);
    }

    // The caption: name (middle elided), label dot, stars.
    const double starSize = 8.5, starsWidth = 5 * starSize + 4;
    double nameRight = g.caption.right() - starsWidth - 4;
    auto label = fromRawValue<ColourLabel>(m.label);
    if (label)
        if (auto colour = displayColour(*label)) {
            QRectF dot(nameRight - 7, g.caption.center().y() - 3.5, 7, 7);
            p.setBrush(QColor::fromRgbF(float(colour->red), float(colour->green), float(colour->blue)));
            p.setPen(QPen(QColor(0, 0, 0, 89), 0.5));
            p.drawEllipse(dot);
            nameRight -= 7 + 4;
        }
    {
        const QPointF rightCentre(g.caption.right(), g.caption.center().y());
        const QRectF row(rightCentre.x() - 5 * (starSize + 1) - 1, rightCentre.y() - starSize / 2 - 1, 5 * (starSize + 1) + 2,
                         starSize + 2);
        if (!stamps().draw(p, starsStamp, m.rating, fg.rgba(), row,
                           [&](QPainter& to) { paintStars(to, m.rating, starSize, rightCentre, fg); }))
            paintStars(p, m.rating, starSize, rightCentre, fg);
    }
    QFont font = Fonts::p(10.5);
    p.setFont(font);
    p.setPen(Theme::soft());
    QRectF nameRect(g.caption.left(), g.caption.top(), std::max(0.0, nameRight - 2 - g.caption.left()), g.caption.height());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               elidedNames().of(QString::fromStdString(item.name()), font, nameRect.width()));
    p.restore();
}

}  // namespace k58
