/*
 * Shows the surveyed photos side by side in a grid, each with its name, rating and flag, and opens
 * the one that is clicked. surveyGrid() derives the cell size from the count and the space, and
 * cellRect() places a cell from it on demand, so painting, spinners and clicks agree without
 * stored positions. Changes to the watched model rows go through refresh(), which updates the
 * title, moves the spinners and repaints. The view handles no keys itself; a click selects the
 * photo in the model.
 */
#include "ui/window/survey_view.h"

#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_compare.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/snapshots_calls.h"
#include "model/library_model_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/spinner.h"
#include "ui/controls/icons.h"
#include "ui/library/grid_cell.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

namespace {
// Must match the fixed header height and the margins set in the constructor, because the cells are
// painted directly and the layout does not know of them.
constexpr double headerHeightSurveyView = 44;  // the 34-point header and the 10 under it
constexpr double gapSurveyView = 10;
}  // namespace

// Five photos take 3 columns and (5 + 2) / 3 = 2 rows. In 1000 by 700 a cell is then (1000 - 20) /
// 3 = 326.7 wide and (700 - 44 - 10) / 2 = 323 high. An empty survey counts as one cell, so rows
// and columns are at least 1 and the divisions hold.
SurveyGrid surveyGrid(int n, double width, double height) {
    SurveyGrid g;
    g.columns = n < 2 ? 1 : n <= 4 ? 2 : 3;
    const int count = n > 2 ? n : n == 2 ? 2 : 1;
    g.rows = (count + g.columns - 1) / g.columns;
    g.cellWidth = (width - (g.columns - 1) * gapSurveyView) / g.columns;
    g.cellHeight = (height - headerHeightSurveyView - (g.rows - 1) * gapSurveyView) / g.rows;
    return g;
}

SurveyView::SurveyView(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 16);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setFont(Fonts::p(13, FontWeight::bold));
    header->addWidget(title_);
    auto* hint = new QLabel("Click one to work on it; 0\u20135 rate it, P picks, X rejects.", this);
    hint->setFont(Fonts::p(12));
    QPalette dim = hint->palette();
    dim.setColor(QPalette::WindowText, Theme::dim());
    hint->setPalette(dim);
    header->addWidget(hint);
    header->addStretch(1);
    done_ = new GlassButton("Done", ButtonLook::glass, this);
    done_->setProminent(true);
    done_->setCompact(true);
    connect(done_, &QAbstractButton::clicked, this, [this] { snapshots_calls::endSurvey(model_); });
    header->addWidget(done_);
    auto* headerBox = new QWidget(this);
    headerBox->setFixedHeight(34);
    headerBox->setLayout(header);
    header->setContentsMargins(0, 0, 0, 0);
    column->addWidget(headerBox);
    column->addStretch(1);
    namespace P = core;
    // The photos and the open index are watched as well as the survey's own rows, because the
    // border marks the open photo. The catalogue's revision covers the ratings and flags in the
    // labels.
    for (ModelRow p : ModelRows{P::surveyURLs, P::surveyImages, P::currentIndex, P::photos, library_model_calls::catalogueRevisionRow()})
        ModelBinder::of(model_).watch(this, p, [this] { refresh(); });
    refresh();
}

// The margins repeat those of the layout and have to change with them. For five photos in an area
// 1000 wide, the second row holds 2 cells and is 663.3 wide, so it starts (1000 - 663.3) / 2 =
// 168.3 in from the left; a full row starts at the edge.
QRectF SurveyView::cellRect(int i) const {
    const int n = int(core_calls::surveyURLs(model_).size());
    const QRectF area = QRectF(rect()).adjusted(16, 10, -16, -16);
    const SurveyGrid g = surveyGrid(n, area.width(), area.height());
    const int row = i / g.columns, col = i % g.columns;
    // The last row, when not full, is centred.
    const int inRow = std::min(g.columns, n - row * g.columns);
    const double rowWidth = inRow * g.cellWidth + (inRow - 1) * gapSurveyView;
    const double left = area.left() + (area.width() - rowWidth) / 2;
    return {left + col * (g.cellWidth + gapSurveyView), area.top() + headerHeightSurveyView + row * (g.cellHeight + gapSurveyView), g.cellWidth,
            g.cellHeight};
}

// A point in the header, the margins or the gaps between cells belongs to no photo.
std::optional<int> SurveyView::cellAt(QPointF at) const {
    for (int i = 0; i < int(core_calls::surveyURLs(model_).size()); ++i)
        if (cellRect(i).contains(at)) return i;
    return std::nullopt;
}

// Spinners are added as the survey grows and never removed. Those beyond the current count are
// hidden by placeSpinners() and used again later; the view owns them as their parent.
void SurveyView::refresh() {
    const auto& urls = core_calls::surveyURLs(model_);
    title_->setText("Survey of " + QString::number(urls.size()));
    while (spinners_.size() < urls.size()) spinners_.push_back(new Spinner(Spinner::Size::small, this));
    placeSpinners();
    update();
}

void SurveyView::placeSpinners() {
    const auto& urls = core_calls::surveyURLs(model_);
    for (std::size_t i = 0; i < spinners_.size(); ++i) {
        // A photo waits only while it has no entry at all. An entry with a null image also ends
        // the spinner, and paintEvent() then leaves the cell dark.
        const bool waiting = i < urls.size() && !core_calls::surveyImages(model_).count(urls[i]);
        spinners_[i]->setVisible(waiting);
        if (waiting) {
            QRect r = cellRect(int(i)).toAlignedRect();
            QSize s = spinners_[i]->sizeHint();
            spinners_[i]->setGeometry(QRect(r.center() - QPoint(s.width() / 2, s.height() / 2), s));
        }
    }
}

// Cell positions follow from the widget's size, and the spinners are real child widgets, so they
// have to be moved here; the painted cells adjust by themselves.
void SurveyView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeSpinners();
}

void SurveyView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& urls = core_calls::surveyURLs(model_);
    const auto open = core_calls::currentURL(model_);
    for (int i = 0; i < int(urls.size()); ++i) {
        const QUrl& url = urls[std::size_t(i)];
        const QRectF cell = cellRect(i);
        QPainterPath clip;
        clip.addRoundedRect(cell, 10, 10);
        p.fillPath(clip, QColor(0, 0, 0, 51));
        auto image = core_calls::surveyImages(model_).find(url);
        if (image != core_calls::surveyImages(model_).end() && !image->second.isNull()) {
            QRectF inner = cell.adjusted(6, 6, -6, -6);
            // Fits the whole photo inside the cell without cropping, so photos of different shapes
            // leave dark bands at the sides or above and below.
            QSizeF fitted = QSizeF(image->second.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), fitted);
            target.moveCenter(inner.center());
            p.drawImage(target, image->second);
        }
        // The label: name, stars, flag, on a dark pill at the bottom left.
        const PhotoMeta meta = core_calls::catalogueModel(model_).meta(url);
        const QString name = url.fileName().isEmpty() ? url.toString() : QUrl(url).adjusted(QUrl::RemoveFragment).fileName();
        p.setFont(Fonts::p(11, FontWeight::semibold));
        // The 120 held back covers the rest of the pill, at most 8 + 6 + 50 + 18 + 8 = 90, its
        // inset of 10 and 20 to spare. In a cell 326.7 wide a long name gets 206.7 and is elided
        // in the middle, which keeps its start and its extension.
        const double nameWidth = std::min<double>(p.fontMetrics().horizontalAdvance(name), cell.width() - 120);
        const double starsWidth = 5 * 10;
        const bool flagged = meta.flag != 0;
        const double pillWidth = 8 + nameWidth + 6 + starsWidth + (flagged ? 6 + 12 : 0) + 8;
        QRectF pill(cell.left() + 10, cell.bottom() - 10 - 22, pillWidth, 22);
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 7, 7);
        p.fillPath(pillPath, QColor(0, 0, 0, 140));
        p.setPen(Qt::white);
        p.drawText(QRectF(pill.left() + 8, pill.top(), nameWidth, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(name, Qt::ElideMiddle, int(nameWidth)));
        const double starsRight = pill.left() + 8 + nameWidth + 6 + starsWidth;
        paintStars(p, meta.rating, 9, QPointF(starsRight, pill.center().y()), Qt::white);
        if (flagged) {
            QRectF flag(starsRight + 6, pill.center().y() - 6, 12, 12);
            // The flag is signed: above zero shows a flag, below zero a cross, and zero was left
            // out above, along with its 18 points of pill width.
            symbolIcon(meta.flag > 0 ? "flag.fill" : "xmark.circle.fill", Qt::white).paint(&p, flag.toAlignedRect());
        }
        const bool isOpen = open && *open == url;
        QColor border = Theme::fg();
        if (!isOpen) border.setAlphaF(0.12);
        p.setPen(QPen(border, isOpen ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, so the stroke lies wholly inside the cell: 1 for the
        // open photo's 2-point border, 0.5 for the others.
        const double inset = isOpen ? 1 : 0.5;
        p.drawRoundedRect(cell.adjusted(inset, inset, -inset, -inset), 10, 10);
    }
}

void SurveyView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    auto i = cellAt(e->position());
    if (!i) return;
    const QUrl url = core_calls::surveyURLs(model_)[std::size_t(*i)];
    const auto& photos = core_calls::photos(model_);
    // The survey's index is not the photo list's index, so the photo is looked up by its URL. If
    // the list no longer holds it, the click does nothing.
    for (std::size_t k = 0; k < photos.size(); ++k)
        if (photos[k].url == url) {
            // The opened photo alone stays selected, so the rating keys act on it.
            core_calls::photosModel(model_).select(int(k));
            return;
        }
}

}  // namespace k58
