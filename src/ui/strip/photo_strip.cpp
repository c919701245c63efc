/*
 * Draws the row of small photo cells and the tools beside it, keeping both in step with the shared
 * ModelState. PhotoStripModel turns the visible photo indices into rows, the delegate paints a
 * cell from a row's photo index, and PhotoStrip joins them to mouse input, menus and buttons.
 * Clicks and tools write to the model; the watches set up in the PhotoStrip constructor then
 * reload rows, repaint or refresh the tools. Rows hold photo indices while thumbnails, selection
 * and marks are keyed by URL, so painting goes from row to index to URL.
 */
#include "ui/strip/photo_strip.h"

#include "ui/commands/commands.h"
#include "edit/photo_meta.h"
#include "edit/photo_url.h"
#include "library/library_filter.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window_shown.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/model_handle.h"
#include "model/photos_model.h"
#include "model/snapshots_calls.h"
#include "model/library_model_calls.h"
#include "platform/file_url.h"
#include "platform/video.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/library/grid_cell.h"
#include "ui/controls/theme.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <deque>

namespace k58 {

namespace {

QColor labelColour(ColourLabel l) {
    switch (l) {
        case ColourLabel::red: return QColor(235, 77, 61);
        case ColourLabel::yellow: return QColor(247, 206, 70);
        case ColourLabel::green: return QColor(101, 196, 102);
        case ColourLabel::blue: return QColor(58, 130, 247);
        case ColourLabel::purple: return QColor(175, 82, 222);
        case ColourLabel::none: break;
    }
    // Reached for none or for a value outside the enum. The default QColor is invalid; stripBadges
    // filters out none before it calls here.
    return {};
}

// Strip pictures of still photos the toolkit reads, made small off the main thread while
// the model has no thumbnail workers of its own: the newest 400 wishes kept, two at a time.
class StripThumbLoader : public QObject {
public:
    explicit StripThumbLoader(ModelState& model, QObject* parent) : QObject(parent), model_(model) {}
    // Queues a picture unless it was asked for before or is already in the model's map. A URL
    // stays in asked_ after its job has run, so a file that fails to read is not tried again.
    void want(const QUrl& url) {
        if (asked_.count(url) || core_calls::stripThumbs(model_).count(url)) return;
        asked_.insert(url);
        // New wishes go in at the front, where next() also takes them, so the latest request is
        // served first and the oldest ones sit at the back.
        wishes_.push_front(url);
        if (wishes_.size() > 400) {
            // The 401st wish pushes out the oldest. It must leave asked_ as well, or that photo
            // could not be wished for again.
            asked_.erase(wishes_.back());
            wishes_.pop_back();
        }
        next();
    }

private:
    // Fills up to two running slots from the queue. It is called on each new wish and again when a
    // job ends, so the queue drains without a timer.
    void next() {
        while (running_ < 2 && !wishes_.empty()) {
            QUrl url = wishes_.front();
            wishes_.pop_front();
            ++running_;
            ModelHandle m(model_);
            // The result may arrive after the loader or the model has gone, so the finishing step
            // tests self before it touches a member and m before it touches the model.
            QPointer<QObject> self(this);
            core_calls::scheduler(model_).run<QImage>(
                TaskPriority::utility,
                [url] {
                    // The work captures only the URL, by value, so it shares no member with the
                    // main thread.
                    QFile file;
                    if (!openForReading(file, pathOfUrl(url))) return QImage();
                    QImageReader reader(&file);
                    reader.setAutoTransform(true);
                    // The size is asked for before decoding so that the reader can scale while it
                    // reads. The target covers 280 × 192, four times the 70 × 48 cell each way: a
                    // 6000 × 4000 photo is read at 288 × 192. When the format can't tell its size,
                    // the picture is read at full size.
                    QSize size = reader.size();
                    if (size.isValid() && size.width() > 0 && size.height() > 0)
                        reader.setScaledSize(size.scaled(280, 192, Qt::KeepAspectRatioByExpanding));
                    return reader.read();
                },
                [m, self, this, url](TaskResult<QImage> done) {
                    if (!self) return;
                    // The slot is given back before the result is looked at, so a failed read
                    // still lets the next wish run.
                    --running_;
                    if (m && done.value && !done.value->isNull()) {
                        // The map is copied, extended and handed back through the setter instead
                        // of being changed in place; the strip's repaint is bound to
                        // core::stripThumbs.
                        UrlImageMap thumbs = core_calls::stripThumbs(*m);
                        thumbs[url] = *done.value;
                        core_calls::setStripThumbs(*m, std::move(thumbs));
                    }
                    next();
                });
        }
    }
    ModelState& model_;
    std::deque<QUrl> wishes_;
    std::set<QUrl> asked_;
    int running_ = 0;
};

// The fragment-free file of a photo or virtual copy.
QUrl fileOf(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

}  // namespace

// Joins the pieces with a space only when both are there. The copy number is shown one higher than
// it is stored: three stars on copy 1 give "3★ v2", and copy 1 without stars gives "v2".
std::string StripBadges::pillText() const {
    std::string out;
    if (stars > 0) out += std::to_string(stars) + "\u2605";
    if (copy > 0) out += (out.empty() ? "" : " ") + std::string("v") + std::to_string(copy + 1);
    return out;
}

// Turns stored marks into what paint() draws. A label value that fromRawValue does not know leaves
// the label unset, a flag other than 1 or -1 sets neither pick nor reject, and a negative rating
// counts as no stars.
StripBadges stripBadges(const QUrl& url, const PhotoMeta& meta, bool edited) {
    StripBadges b;
    b.video = Video::isVideo(fileOf(url).toLocalFile().toStdString());
    b.edited = edited;
    if (auto l = fromRawValue<ColourLabel>(meta.label); l && *l != ColourLabel::none) b.label = labelColour(*l);
    b.pick = meta.flag == 1;
    b.reject = meta.flag == -1;
    b.stars = std::max(0, meta.rating);
    // This takes the whole URL, fragment included, because the fragment is what tells a virtual
    // copy from its file.
    b.copy = copyNumber(url);
    return b;
}

// Gives the open photo's place, counted from 1, or an empty text when no photo is open. With a
// filter or search on, the place is the one among the visible photos: visible indices 4, 9, 12
// with photo 9 open give "2 of 3 shown". Without one, index 9 of 40 photos gives "10 of 40".
std::string StripTexts::counter(const ModelState& m) {
    if (!core_calls::currentIndex(m)) return "";
    // A search narrows what is shown as a filter does.
    if (library_model_calls::libraryFilter(m).isActive() || !library_model_calls::searchText(m).empty()) {
        auto visible = core_calls::photosModel(m).visibleIndices();
        auto at = std::find(visible.begin(), visible.end(), *core_calls::currentIndex(m));
        // An open photo that the filter hides has no place of its own, and is counted as 1.
        long long p = at == visible.end() ? 1 : (at - visible.begin()) + 1;
        return std::to_string(p) + " of " + std::to_string(visible.size()) + " shown";
    }
    return std::to_string(*core_calls::currentIndex(m) + 1) + " of " + std::to_string(core_calls::photos(m).size());
}

// Here and in the texts below, n is the size of the selection, and 0 and 1 are treated alike as a
// single photo.
std::string StripTexts::pasteHelp(std::size_t n) {
    const std::string words = n < 2 ? "Paste the copied edit" : "Paste onto all " + std::to_string(n) + " selected photos";
    return commandTip("edit.pasteEdit", QString::fromStdString(words)).toStdString();
}

// The photo the edit comes from is not counted, so five selected photos read "Sync 4". The test
// for n < 2 also keeps the unsigned n - 1 from wrapping round at 0.
std::string StripTexts::syncLabel(std::size_t n) { return n < 2 ? "Sync" : "Sync " + std::to_string(n - 1); }

// Below two the count reads 0, and refreshTools() disables the item.
std::string StripTexts::syncItem(std::size_t n) {
    return "Sync to the " + std::to_string(n < 2 ? 0 : n - 1) + " Selected\u2026";
}

std::string StripTexts::matchItem(std::size_t n) {
    return n < 2 ? "Match the Whole Shoot to This Photo" : "Match Selected to This Photo";
}

PhotoStripModel::PhotoStripModel(ModelState& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
    reload();
}

// Rebuilds the rows from the visible photos. It has to run after the photo list, the filter or the
// search changes, since the rows are plain indices into that list.
void PhotoStripModel::reload() {
    std::vector<int> rows;
    const int count = int(core_calls::photos(model_).size());
    for (int i : core_calls::photosModel(model_).visibleIndices())
        if (i >= 0 && i < count) rows.push_back(i);  // an index the model left behind is skipped
    // The same indices may now stand for other photos or names, so the views are told to read the
    // data again. A full reset is avoided here because it would make the view drop its layout and
    // scroll position. An empty list has no last row to name, so nothing is sent.
    if (rows == rows_) {
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    // rows_ may change only between these two calls, as attached views drop their old indexes on
    // the reset.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int PhotoStripModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Row -1, which an invalid QModelIndex reports, is accepted and gives -1, so callers can pass on
// the result of indexAt() untested.
int PhotoStripModel::photoAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : -1;
}

int PhotoStripModel::rowOf(int photo) const {
    auto at = std::find(rows_.begin(), rows_.end(), photo);
    return at == rows_.end() ? -1 : int(at - rows_.begin());
}

QVariant PhotoStripModel::data(const QModelIndex& index, int role) const {
    int photo = photoAt(index.row());
    // The photo list can shrink before reload() has run, so the stored index is checked against
    // the present list too.
    if (photo < 0 || photo >= int(core_calls::photos(model_).size())) return {};
    const PhotoItem& item = core_calls::photos(model_)[std::size_t(photo)];
    switch (role) {
        case photoIndexRole: return photo;
        case Qt::ToolTipRole: {
            auto bad = core_calls::unreadable(model_).find(item.url);
            if (bad != core_calls::unreadable(model_).end()) return QString::fromStdString(unreadableTip(item.name(), bad->second));
            return QString::fromStdString(item.name());
        }
        case Qt::AccessibleTextRole:
        case Qt::DisplayRole: return QString::fromStdString(item.name());
        default: return {};
    }
}

PhotoStripDelegate::PhotoStripDelegate(ModelState& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

// Paints from the back to the front: picture or placeholder, badges, then the ring. Nothing is
// kept between calls; all state is read from the model for each cell.
void PhotoStripDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    int photo = index.data(PhotoStripModel::photoIndexRole).toInt();
    if (photo < 0 || photo >= int(core_calls::photos(model_).size())) return;
    const QUrl& url = core_calls::photos(model_)[std::size_t(photo)].url;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // The 76 × 54 size hint less 3 on each side. The margin leaves room for the ring around the
    // picture.
    const QRectF cell = QRectF(option.rect).adjusted(3, 3, -3, -3);  // 70 × 48
    QPainterPath clip;
    clip.addRoundedRect(cell, 8, 8);
    auto thumb = core_calls::stripThumbs(model_).find(url);
    // A virtual copy with no thumbnail of its own borrows the one of its file.
    if (thumb == core_calls::stripThumbs(model_).end()) thumb = core_calls::stripThumbs(model_).find(fileOf(url));
    if (thumb != core_calls::stripThumbs(model_).end() && !thumb->second.isNull()) {
        const QImage& img = thumb->second;
        // Scales the picture to cover the cell, centred, and lets the clip cut off the excess: a
        // 288 × 192 thumbnail becomes 72 × 48, losing 1 at the left and at the right.
        QSizeF fill = QSizeF(img.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(cell.center().x() - fill.width() / 2, cell.center().y() - fill.height() / 2, fill.width(),
                      fill.height());
        p->setClipPath(clip);
        p->drawImage(target, img);
        // The clip must go before the ring is drawn, since the ring lies outside the rounded cell.
        p->setClipping(false);
    } else {
        // No picture yet. The thumbnail is wished for from here, so only cells that really get
        // painted ask for one. A photo known to be unreadable gets its own mark instead, and is
        // not asked for again at each repaint.
        QColor placeholder = Theme::fg();
        placeholder.setAlphaF(0.08f);
        p->fillPath(clip, placeholder);
        // The model's thumbnail pump: cached, edited and bounded.
        if (core_calls::unreadable(model_).count(url)) paintUnreadable(*p, cell);
        else core_calls::photosModel(model_).wantThumb(url);
    }
    StripBadges b = stripBadges(url, core_calls::catalogueModel(model_).meta(url), core_calls::editedURLs(model_).count(url) > 0);
    if (b.video) {
        // Each badge has its own place so that they can appear together: video at the bottom left,
        // edited at the bottom right, label at the bottom centre, pill at the top left.
        QPointF c(cell.left() + 4 + 8, cell.bottom() - 4 - 8);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
        p->drawEllipse(c, 8, 8);
        p->setBrush(Qt::white);
        // The triangle reaches 4 to the right but 2.5 to the left of the centre, because its
        // weight lies towards its base.
        p->drawPolygon(QPolygonF({c + QPointF(-2.5, -4), c + QPointF(4, 0), c + QPointF(-2.5, 4)}));
    }
    if (b.edited) {
        p->setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.5f), 1.5));
        p->setBrush(Theme::fg());
        p->drawEllipse(QPointF(cell.right() - 5 - 3.5, cell.bottom() - 5 - 3.5), 3.5, 3.5);
    }
    if (b.label) {
        QRectF bar(cell.center().x() - 15, cell.bottom() - 3 - 3, 30, 3);
        p->setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.4f), 0.5));
        p->setBrush(*b.label);
        p->drawRoundedRect(bar, 1.5, 1.5);
    }
    if (b.pill()) {
        // Flag marks come first, then the stars and copy number: a picked photo with three stars
        // that is copy 1 reads "⚑ 3★ v2".
        QString text;
        if (b.pick) text += "\u2691";
        if (b.reject) text += "\u2715";
        QString rest = QString::fromStdString(b.pillText());
        if (!rest.isEmpty()) text += (text.isEmpty() ? "" : " ") + rest;
        QFont f = Fonts::p(8, FontWeight::bold);
        // The pixel size replaces the size given above and must be set before the text is
        // measured, as the pill's width is the text plus 4 on each side.
        f.setPixelSize(9);
        p->setFont(f);
        double w = QFontMetricsF(f).horizontalAdvance(text) + 8;
        QRectF pill(cell.left() + 3, cell.top() + 3, w, 13);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
        p->drawRoundedRect(pill, 6.5, 6.5);
        p->setPen(Qt::white);
        p->drawText(pill, Qt::AlignCenter, text);
    }
    // With no photo open the optional is empty and equals no index. Open is matched by index,
    // selected by URL.
    bool open = core_calls::currentIndex(model_) == photo;
    bool selected = core_calls::selection(model_).count(url) > 0;
    if (open || selected) {
        QColor ring = Theme::fg();
        // Open wins over selected: a photo that is both gets the full, thicker ring.
        ring.setAlphaF(open ? 1.0f : 0.55f);
        double line = open ? 2 : 1.5;
        p->setPen(QPen(ring, line));
        p->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is moved in by half the line. The 2 wide ring
        // then fills the outer 2 of the 3 margin and isn't cut off at the cell's edge.
        p->drawRoundedRect(QRectF(option.rect).adjusted(line / 2, line / 2, -line / 2, -line / 2), 10, 10);
    }
    p->restore();
}

PhotoStrip::PhotoStrip(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("photoStrip");
    setFixedHeight(66);
    auto* row = rowLayout(this, {10, 0, 10, 0}, 12);
    items_ = new PhotoStripModel(model_, this);
    list_ = new QListView(this);
    list_->setModel(items_);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(false);
    // The delegate gives the same size for each cell, so the view can measure one item and lay out
    // thousands from it.
    list_->setUniformItemSizes(true);
    list_->setSpacing(4);  // 8 between cells
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    // The selection lives in the ModelState and is drawn as rings by the delegate; the view keeps
    // none of its own that could disagree with it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMouseTracking(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette clear = list_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(clear);
    list_->viewport()->setAutoFillBackground(false);
    // A view does not take ownership of its delegate, so list_ is made its parent to delete it.
    auto* delegate = new PhotoStripDelegate(model_, list_);
    (new StripThumbLoader(model_, list_))->setObjectName("k58-stripThumbs");
    list_->setItemDelegate(delegate);
    row->addWidget(list_, 1);
    // A narrower strip (the window or a column resized) keeps the open photo in view. The
    // scroll range moves in the same call as the list's new width, so the open photo is
    // centred at once, however many layout rounds the window's resize takes.
    connect(list_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scrollToCurrent(); });

    // The handlers below capture this handle and test it, so that a signal that comes after the
    // model has gone does nothing.
    ModelHandle m(model_);
    connect(list_, &QListView::clicked, this, [this, m](const QModelIndex& index) {
        if (!m) return;
        int photo = items_->photoAt(index.row());
        if (photo < 0) return;
        // The clicked signal carries no modifiers, so they are read from the application. Which
        // photos end up open or selected is decided by the photos model.
        Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
        core_calls::photosModel(*m).click(photo, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QModelIndex index = list_->indexAt(at);
        int photo = items_->photoAt(index.row());
        // A right-click beside the cells has no index, so photoAt() gives -1 and no menu is shown.
        if (photo < 0) return;
        QMenu* menu = menuFor(photo, this);
        menu->exec(list_->viewport()->mapToGlobal(at));
        // exec() returns when the menu closes. The menu is a child of the strip, so without this
        // each right-click would leave one behind for the strip's lifetime.
        menu->deleteLater();
    });

    counter_ = new QLabel(this);
    counter_->setFont(Fonts::mono(12, FontWeight::semibold));
    themeText(counter_, ThemeColour::soft);
    row->addWidget(counter_);
    auto* copy = new GlassButton("Copy", ButtonLook::glass, this);
    copy->setCompact(true);
    copy->setIcon(symbolIcon("doc.on.doc", Theme::soft()));
    copy->setToolTip(commandTip("edit.copyEdit", QStringLiteral("Copy this edit, choosing which parts")));
    // Copy only sets the sheet to be shown in the model, whereas Paste below acts at once.
    connect(copy, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::setGroupSheet(*m, GroupSheetMode::copy);
    });
    row->addWidget(copy);
    paste_ = new GlassButton("Paste", ButtonLook::glass, this);
    paste_->setCompact(true);
    connect(paste_, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).pasteEdit();
    });
    row->addWidget(paste_);
    sync_ = new QToolButton(this);
    sync_->setPopupMode(QToolButton::InstantPopup);
    sync_->setFont(Fonts::p(12, FontWeight::semibold));
    sync_->setFixedHeight(28);
    sync_->setToolTip("Sync this edit to the selected photos (choose what), auto-sync, or match the shoot");
    // The colours are written into the style sheet as names, so a change of theme needs the whole
    // sheet built again.
    followTheme(sync_, [this] {
        sync_->setStyleSheet(QString("QToolButton { color: %3; padding: 0 11px; border-radius: 7px; background: %1; "
                                     "border: 1px solid %2; } QToolButton::menu-indicator { image: none; width: 0; }")
                                 .arg(Theme::pill().name(), Theme::line2().name(), Theme::fg().name()));
    });
    sync_->setMenu(new QMenu(sync_));
    // The menu is filled anew just before it opens, so its counts, check mark and enabled items
    // match the model at that moment.
    connect(sync_->menu(), &QMenu::aboutToShow, this, [this] { refreshTools(); });
    row->addWidget(sync_);
    auto* hide = new GlassButton(QString(), ButtonLook::icon, this);
    hide->setIcon(symbolIcon("chevron.down", Theme::soft()));
    if (hide->icon().isNull()) hide->setText("\u2304");
    hide->setToolTip(commandTip("photo.strip", QStringLiteral("Hide the photo strip")));
    connect(hide, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::setShowStrip(*m, false);
    });
    row->addWidget(hide);

    auto& binder = ModelBinder::of(model_);
    // For changes that can alter which photos are visible. The tools are refreshed too, because
    // the counter depends on the visible photos.
    auto reload = [this] {
        items_->reload();
        refreshTools();
    };
    binder.watch(this, core::photos, reload);
    binder.watch(this, library_model_calls::filterRevisionRow(), reload);
    binder.watch(this, library_model_calls::libraryFilterRow(), reload);
    binder.watch(this, library_model_calls::searchTextRow(), reload);
    // For changes to how cells look while the rows stay the same; repainting is enough, as paint()
    // reads the model afresh.
    auto repaint = [this] { list_->viewport()->update(); };
    binder.watch(this, core::stripThumbs, repaint);
    binder.watch(this, core::editedURLs, repaint);
    binder.watch(this, library_model_calls::catalogueRevisionRow(), repaint);
    binder.watch(this, core::selection, [this] {
        list_->viewport()->update();
        refreshTools();
    });
    binder.watch(this, core::clipboard, [this] { refreshTools(); });
    binder.watch(this, core::autoSync, [this] { refreshTools(); });
    // The rings move, the counter changes and the newly open photo is brought into view.
    binder.watch(this, core::currentIndex, [this] {
        list_->viewport()->update();
        refreshTools();
        scrollToCurrent();
    });
    // The strip shows only while it is switched on and there is at least one photo. Either can
    // change alone, so both are watched.
    auto shown = [](const ModelState& a) { return core_calls::showStrip(a) && !core_calls::photos(a).empty(); };
    binder.watch(this, core::showStrip, [this, m, shown] {
        if (m) setVisible(shown(*m));
    });
    binder.watch(this, core::photos, [this, m, shown] {
        if (m) setVisible(shown(*m));
    });
}

void PhotoStrip::scrollToCurrent() {
    if (!core_calls::currentIndex(model_)) return;
    int row = items_->rowOf(*core_calls::currentIndex(model_));
    // An open photo hidden by the filter has no row, and the strip stays where it is.
    if (row < 0) return;
    list_->scrollTo(items_->index(row), QAbstractItemView::PositionAtCenter);
}

// Brings the counter, the Paste and Sync buttons and the whole Sync menu up to date from the
// model. It may run at any time after the constructor has made those widgets.
void PhotoStrip::refreshTools() {
    counter_->setText(QString::fromStdString(StripTexts::counter(model_)));
    const std::size_t n = core_calls::selection(model_).size();
    paste_->setEnabled(core_calls::clipboard(model_).has_value());
    paste_->setToolTip(QString::fromStdString(StripTexts::pasteHelp(n)));
    sync_->setText((core_calls::autoSync(model_) ? QString("\u25CF ") : QString()) + QString::fromStdString(StripTexts::syncLabel(n)));
    QMenu* menu = sync_->menu();
    // clear() also deletes the actions the menu owns, so pointers to them must not be kept from
    // one refresh to the next.
    menu->clear();
    ModelHandle m(model_);
    QAction* to = menu->addAction(QString::fromStdString(StripTexts::syncItem(n)), [m] {
        if (m) core_calls::setGroupSheet(*m, GroupSheetMode::sync);
    });
    to->setEnabled(n >= 2);
    QAction* autoSync = menu->addAction("Auto-sync While Editing");
    autoSync->setCheckable(true);
    // The check mark is set before toggled is connected; in the other order, filling the menu
    // would itself write to the model.
    autoSync->setChecked(core_calls::autoSync(model_));
    connect(autoSync, &QAction::toggled, menu, [m](bool on) {
        if (m) core_calls::setAutoSync(*m, on);
    });
    menu->addSeparator();
    QAction* match = menu->addAction(QString::fromStdString(StripTexts::matchItem(n)), [m] {
        if (m) core_calls::matchModel(*m).matchShootToThis();
    });
    // This depends on the number of photos, not on the selection, since with fewer than two
    // selected the item is for the whole shoot.
    match->setEnabled(core_calls::photos(model_).size() >= 2);
    fillMenu(menu, {commandItem(command("photo.survey"), false)}, MenuState{model_, nullptr});
}

// The photo index must be valid, as it is not checked here. The URL is copied, so the actions stay
// tied to this photo even if the list changes while the menu is open.
QMenu* PhotoStrip::menuFor(int photo, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QUrl url = core_calls::photos(model_)[std::size_t(photo)].url;
    const MenuContext context = context_ ? context_() : MenuContext{model_, nullptr, {}};
    // The photo right-clicked is what its marks are for.
    fillMenu(menu, markMenuItems(context, false, [url](const MenuState& s) { core_calls::setSelection(s.model, {url}); }), context.state());
    menu->addSeparator();
    std::vector<MenuItem> compare;
    if (core_calls::currentURL(model_) != url) {
        MenuItem reference = context.use("photo.useAsReference", "Use as Reference Beside This Photo");
        // The command's own condition and action are replaced, so that the item is enabled and
        // works on the clicked photo.
        reference.disabled = {};
        reference.action = [url](const MenuState& s) { snapshots_calls::setReference(s.model, url); };
        compare.push_back(std::move(reference));
    }
    if (core_calls::selection(model_).size() >= 2) compare.push_back(context.use("photo.survey"));
    // When compare is empty the separators on both sides meet, and QMenu by default shows such a
    // run as one.
    fillMenu(menu, compare, context.state());
    menu->addSeparator();
    fillMenu(menu, photoActionItems(context, url, false), context.state());
    return menu;
}

}  // namespace k58
