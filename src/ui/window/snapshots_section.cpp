/*
 * Draws a photo's grade snapshots as one painted list and turns pointer actions on it into calls
 * on the snapshots model. The model is the single source of state: clicks, the slider and the menu
 * only call it, and the rows the section watches bring each change back through refresh(), which
 * updates the header, mix bar, list and empty text together. SnapshotRows keeps nothing but the
 * hovered id, and it reads the model's list from the back so that the newest row is on top.
 * Hovering also stores a snapshot's differences in the section, and menuFor() later builds its
 * submenus from them. Painting, clicks and tooltips use the same rectangle methods, so a change
 * there moves the drawing and its hit area together.
 */
#include "ui/window/snapshots_section.h"
#include "ui/commands/commands.h"

#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_window.h"
#include "model/lab_model.h"
#include "model/model_handle.h"
#include "model/snapshots_model.h"
#include "model/model_row_type.h"
#include "tools/snapshot_rules.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/text_label.h"
#include "ui/controls/theme.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace k58 {

namespace {

using Clock = std::chrono::system_clock;

std::string curly(const std::string& s) { return "\u201C" + s + "\u201D"; }

QString qsSnapshotsSection(const std::string& s) { return QString::fromStdString(s); }

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for negative values other than EOF, and bytes
    // of non-ASCII text can be negative as plain char.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The age is measured first and the calendar only after six hours, so a snapshot from 23:00 seen
// at 04:00 reads "5 hr ago", while at 06:00 it gets its day and month. A date ahead of now gives a
// negative age and falls under the first test.
std::string snapshotWhen(Clock::time_point date, Clock::time_point now) {
    const double s = std::chrono::duration<double>(now - date).count();
    if (s < 45) return "just now";
    if (s < 21600) {
        // The casts cut off rather than round: 119 seconds is "1 min ago", and 7199 seconds is
        // still "1 hr ago".
        if (s < 60) return std::to_string(int(s)) + " sec ago";
        if (s < 3600) return std::to_string(int(s / 60)) + " min ago";
        return std::to_string(int(s / 3600)) + " hr ago";
    }
    const QDateTime when = QDateTime::fromSecsSinceEpoch(Clock::to_time_t(date)).toLocalTime();
    const QDateTime today = QDateTime::fromSecsSinceEpoch(Clock::to_time_t(now)).toLocalTime();
    const QLocale locale;
    if (when.date() == today.date()) return locale.toString(when, "HH:mm").toStdString();
    return locale.toString(when, "d MMM, HH:mm").toStdString();
}

// No groups means the whole edit is mixed, so the title names no parts. Otherwise the titles are
// sorted as text, since the set's own order follows the enum and not the words the user reads.
std::string mixTitle(const std::string& name, const std::optional<std::set<EditGroup>>& groups) {
    if (!groups) return "Mix with " + curly(name);
    std::vector<std::string> titles;
    for (EditGroup g : *groups) titles.emplace_back(shortTitle(g));
    std::sort(titles.begin(), titles.end());
    std::string joined;
    for (const auto& t : titles) joined += (joined.empty() ? "" : ", ") + t;
    return "Mix " + lower(joined) + " from " + curly(name);
}

// Four rows ask for 192 and are shown whole. Five would ask for 240, so the height stops at 232
// and the list scrolls.
int snapshotListHeight(std::size_t count) { return int(std::min<std::size_t>(48 * count, 232)); }

// An empty list of differences is not the same as none: it is returned as it is, and the menus
// then say that nothing differs. Only a missing value falls back to the wider choice.
std::vector<EditGroup> snapshotMenuGroups(const std::optional<std::vector<EditGroup>>& differences) {
    if (differences) return *differences;
    std::vector<EditGroup> all;
    for (EditGroup g : allCases<EditGroup>())
        if (g != EditGroup::crop) all.push_back(g);
    return all;
}

// Both strings are literals, so the returned pointers stay valid for as long as the program runs.
// An unset kind equals neither case and gets no badge.
std::optional<std::pair<const char*, const char*>> snapshotBadge(const std::optional<SnapshotKind>& kind) {
    if (kind == SnapshotKind::automatic) return std::pair{"clock.arrow.circlepath", "Kept by the app before a change"};
    if (kind == SnapshotKind::history) return std::pair{"pin.fill", "Pinned from the history"};
    return std::nullopt;
}

// ---- the rows ----

SnapshotRows::SnapshotRows(ModelState& model, SnapshotsSection& section, QWidget* parent)
    : QWidget(parent), model_(model), section_(section) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // preview nothing.
    setMouseTracking(true);
}

// The scroll area resizes this widget to its viewport, so the minimum height is what makes a long
// list scroll. Three rows need 3 * 46 + 2 * 2 = 142; with no rows the max keeps the gap count from
// going negative.
void SnapshotRows::refresh() {
    const int n = int(core_calls::snapshotsModel(model_).snapshots().size());
    setMinimumHeight(n * rowHeight + std::max(0, n - 1) * rowGap);
    updateGeometry();
    update();
}

QSize SnapshotRows::sizeHint() const {
    const int n = int(core_calls::snapshotsModel(model_).snapshots().size());
    return {236, n * rowHeight + std::max(0, n - 1) * rowGap};
}

// Rows sit 48 apart, so row 2 starts at y 96. The two pixels between rows belong to neither of
// them.
QRect SnapshotRows::rowRect(int row) const { return {0, row * (rowHeight + rowGap), width(), rowHeight}; }
// QRect's right() is the last pixel inside, one less than left plus width. In a list 236 wide it
// is 235, so this button covers x 212 to 229 and the compare button, 22 further left, covers 190
// to 207.
QRect SnapshotRows::mixRect(int row) const {
    QRect r = rowRect(row);
    return {r.right() - 5 - 18, r.center().y() - 9, 18, 18};
}
QRect SnapshotRows::compareRect(int row) const { return mixRect(row).translated(-22, 0); }

// Row 0 is the last element of the list: with three snapshots, rows 0, 1 and 2 read indexes 2, 1
// and 0. The result is a copy, so callers can keep it while the model's list changes. A point in
// the gap between rows finds nothing.
std::optional<GradeSnapshot> SnapshotRows::snapshotAt(QPoint at) const {
    const auto& list = core_calls::snapshotsModel(model_).snapshots();
    for (int row = 0; row < int(list.size()); ++row)
        if (rowRect(row).contains(at)) return list[list.size() - 1 - std::size_t(row)];
    return std::nullopt;
}

// All three conditions are needed, as the compare id alone does not tell whether comparing is on
// or whether it is against a snapshot.
bool SnapshotRows::comparing(const GradeSnapshot& s) const {
    return core_calls::compare(model_) && core_calls::compareMode(model_) == CompareMode::snapshot && core_calls::compareSnapshotID(model_) == s.id;
}
bool SnapshotRows::mixing(const GradeSnapshot& s) const { return core_calls::snapshotsModel(model_).mixing() && core_calls::snapshotsModel(model_).mixing()->id == s.id; }
// Decides both whether the two round buttons are painted and whether they take clicks and
// tooltips. They stay on a row in use for comparing or mixing after the pointer leaves, so it can
// be ended or changed from there.
bool SnapshotRows::minisShown(const GradeSnapshot& s) const { return hovered_ == s.id || comparing(s) || mixing(s); }

void SnapshotRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& list = core_calls::snapshotsModel(model_).snapshots();
    // Read once, so that all rows of one painting are dated against the same moment.
    const auto now = Clock::now();
    for (int row = 0; row < int(list.size()); ++row) {
        const GradeSnapshot& s = list[list.size() - 1 - std::size_t(row)];
        const QRect r = rowRect(row);
        QColor fill;
        // Comparing or mixing wins over hovering. When neither applies the colour stays invalid,
        // and the row gets no background.
        if (comparing(s) || mixing(s)) fill = Theme::segOn();
        else if (hovered_ == s.id) fill = Theme::pill();
        if (fill.isValid()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r), 8, 8);
            p.fillPath(path, fill);
        }
        // The thumbnail, filled into its box.
        const QRect box(r.left() + 5, r.top() + 4, 56, 38);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 6, 6);
        QColor tint = Theme::fg();
        tint.setAlphaF(0.08);
        p.fillPath(clip, tint);
        auto thumb = core_calls::snapshotsModel(model_).snapshotThumbs().find(s.id);
        if (thumb != core_calls::snapshotsModel(model_).snapshotThumbs().end() && !thumb->second.isNull()) {
            // Saving and restoring confines the clip to the thumbnail; otherwise the badge and
            // texts after it would be cut to the same box.
            p.save();
            p.setClipPath(clip);
            // Expanding covers the box and lets the clip trim the excess: a 300 by 200 image
            // becomes 57 by 38 in the 56 by 38 box, centred, with one pixel of width lost.
            QSize scaled = thumb->second.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            QRect target(QPoint(0, 0), scaled);
            target.moveCenter(box.center());
            p.drawImage(target, thumb->second);
            p.restore();
        }
        if (auto badge = snapshotBadge(s.kind)) {
            const QRect b(box.left() + 2, box.top() + 2, 14, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 150));
            p.drawEllipse(b);
            symbolIcon(badge->first, Qt::white).paint(&p, b.adjusted(2, 2, -2, -2));
        }
        const bool minis = minisShown(s);
        const int textLeft = box.right() + 10;
        // The texts give way to the buttons when these show. In a list 236 wide the right limit
        // falls from 226 to 186, and with the text starting at 70 the name has 116 instead of 156
        // before it is elided.
        const int textRight = (minis ? compareRect(row).left() : r.right() - 5) - 4;
        p.setPen(Theme::fg());
        p.setFont(Fonts::p(12, FontWeight::medium));
        QRect name(textLeft, r.top() + 6, textRight - textLeft, 18);
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(qsSnapshotsSection(s.name), Qt::ElideRight, name.width()));
        p.setPen(Theme::soft());
        p.setFont(Fonts::p(10.5));
        p.drawText(QRect(textLeft, r.top() + 24, textRight - textLeft, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   qsSnapshotsSection(snapshotWhen(s.date, now)));
        if (minis) {
            auto mini = [&p](const QRect& at, const char* symbol, bool on) {
                p.setPen(Qt::NoPen);
                p.setBrush(on ? QColor(Qt::white) : QColor(0, 0, 0, 166));
                p.drawEllipse(at);
                symbolIcon(symbol, on ? QColor(Qt::black) : QColor(Qt::white)).paint(&p, at.adjusted(4, 4, -4, -4));
            };
            mini(compareRect(row), "rectangle.split.2x1", comparing(s));
            mini(mixRect(row), "slider.horizontal.below.rectangle", mixing(s));
        }
    }
}

// Runs on every pointer move, so an unchanged id returns at once and the differences are worked
// out only on entering a row. The old preview is ended and the differences are read before the new
// preview starts; keep that order. The gap between two rows counts as leaving the list.
void SnapshotRows::hover(const std::optional<GradeSnapshot>& s) {
    std::optional<Uuid> id = s ? std::optional(s->id) : std::nullopt;
    if (id == hovered_) return;
    if (hovered_) core_calls::snapshotsModel(model_).hoverSnapshot(std::nullopt);
    hovered_ = id;
    if (s) {
        section_.differences_[s->id] = core_calls::snapshotsModel(model_).snapshotDifferences(*s);
        core_calls::snapshotsModel(model_).hoverSnapshot(*s);
    }
    update();
}

void SnapshotRows::mouseMoveEvent(QMouseEvent* e) { hover(snapshotAt(e->position().toPoint())); }

void SnapshotRows::leaveEvent(QEvent*) { hover(std::nullopt); }

// Other buttons are ignored here, which leaves the right button to the context menu. A click on
// either round button counts only while the buttons are shown; elsewhere on the row, it goes back
// to the snapshot.
void SnapshotRows::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    auto s = snapshotAt(at);
    if (!s) return;
    const auto& list = core_calls::snapshotsModel(model_).snapshots();
    // snapshotAt() gives a copy without its row, so the row is found again by id for the button
    // rectangles.
    int row = 0;
    for (; row < int(list.size()); ++row)
        if (list[list.size() - 1 - std::size_t(row)].id == s->id) break;
    if (minisShown(*s) && compareRect(row).contains(at)) {
        core_calls::snapshotsModel(model_).compare(*s);
    } else if (minisShown(*s) && mixRect(row).contains(at)) {
        section_.mix(*s, std::nullopt);
    } else {
        // Forgetting the hovered row before going back makes the next pointer move over it count
        // as a fresh entry, which reads its differences again against the changed edit.
        hovered_.reset();
        core_calls::snapshotsModel(model_).goBack(*s);
    }
    update();
}

void SnapshotRows::contextMenuEvent(QContextMenuEvent* e) {
    auto s = snapshotAt(e->pos());
    if (!s) return;
    // popup() returns at once, so the menu must outlive this method. It deletes itself on closing,
    // and its actions hold their own copies of the snapshot.
    QMenu* menu = section_.menuFor(*s, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// One widget paints all the rows, so a single fixed tooltip cannot serve; the text is chosen at
// the moment Qt asks for it. Returning true ends the event here, and off the rows an earlier tip
// is hidden.
bool SnapshotRows::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        auto s = snapshotAt(help->pos());
        if (!s) {
            QToolTip::hideText();
            return true;
        }
        const auto& list = core_calls::snapshotsModel(model_).snapshots();
        int row = 0;
        for (; row < int(list.size()); ++row)
            if (list[list.size() - 1 - std::size_t(row)].id == s->id) break;
        QString text = qsSnapshotsSection(s->name + ": click to go back to it, hover to preview, right-click for more");
        // The badge's area for the tip is 18 by 18 from the thumbnail's corner, a little larger
        // than the painted 14 by 14 circle, which starts 2 pixels in.
        const QRect box(rowRect(row).left() + 5, rowRect(row).top() + 4, 18, 18);
        if (minisShown(*s) && compareRect(row).contains(help->pos()))
            text = comparing(*s) ? "Stop comparing" : "Compare the photo with this";
        else if (minisShown(*s) && mixRect(row).contains(help->pos()))
            text = "Mix it with the edit you have now";
        else if (auto badge = snapshotBadge(s->kind); badge && box.contains(help->pos()))
            text = badge->second;
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

// ---- the section ----

SnapshotsSection::SnapshotsSection(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {16, 10, 16, 12}, 8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    toggle_ = new QWidget(this);
    toggle_->setCursor(Qt::PointingHandCursor);
    auto* toggleRow = rowLayout(toggle_, {0, 0, 0, 0}, 6);
    chevron_ = new QLabel(toggle_);
    chevron_->setFixedSize(10, 10);
    toggleRow->addWidget(chevron_);
    auto* title = new QLabel("SNAPSHOTS", toggle_);
    title->setFont(Fonts::p(10.5, FontWeight::semibold));
    setTextColour(title, Theme::soft());
    toggleRow->addWidget(title);
    count_ = new QLabel(toggle_);
    count_->setFont(Fonts::mono(10.5, FontWeight::semibold));
    setTextColour(count_, Theme::dim());
    toggleRow->addWidget(count_);
    toggleRow->addStretch(1);
    // The toggle is a plain widget without a clicked signal, so eventFilter() turns a mouse
    // release on it into opening or closing.
    toggle_->installEventFilter(this);
    header->addWidget(toggle_, 1);
    take_ = new GlassButton(QString(), ButtonLook::glass, this);
    take_->setCompact(true);
    take_->setAccessibleName("Take a snapshot");
    bindButton(take_, "colour.snapshot", model_);
    header->addWidget(take_);
    column->addLayout(header);

    // The mix bar.
    mixBar_ = new QWidget(this);
    mixBar_->setAutoFillBackground(false);
    auto* mix = columnLayout(mixBar_, {10, 10, 10, 10}, 6);
    mixTitle_ = new QLabel(mixBar_);
    // The title contains the snapshot's name, and plain text keeps any markup in it from being
    // interpreted.
    mixTitle_->setTextFormat(Qt::PlainText);
    mixTitle_->setWordWrap(true);
    mixTitle_->setFont(Fonts::p(11.5, FontWeight::semibold));
    mix->addWidget(mixTitle_);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(8);
    mixSlider_ = new QSlider(Qt::Horizontal, mixBar_);
    // The slider counts tenths of a percent, as it holds whole numbers only: 375 stands for 37.5.
    mixSlider_->setRange(0, 1000);
    mixSlider_->setAccessibleName("Mix amount");
    // Writes to the model only when the slider has really moved away from it. With the model at
    // 37.54, the slider's rounded 375 is 0.4 off and is left alone, so rounding never overwrites
    // the finer value; 376 is 0.6 off and sets 37.6.
    connect(mixSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (std::abs(core_calls::snapshotsModel(model_).mixAmount() * 10 - v) >= 0.5) core_calls::snapshotsModel(model_).setMix(v / 10.0);
    });
    sliderRow->addWidget(mixSlider_, 1);
    mixAmount_ = new QLabel(mixBar_);
    mixAmount_->setFont(Fonts::mono(11.5, FontWeight::semibold));
    mixAmount_->setFixedWidth(38);
    mixAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(mixAmount_);
    mix->addLayout(sliderRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new GlassButton("Cancel", ButtonLook::glass, mixBar_);
    cancel->setCompact(true);
    connect(cancel, &QAbstractButton::clicked, this, [this] { core_calls::snapshotsModel(model_).cancelMix(); });
    auto* done = new GlassButton("Done", ButtonLook::glass, mixBar_);
    done->setCompact(true);
    done->setProminent(true);
    connect(done, &QAbstractButton::clicked, this, [this] { core_calls::snapshotsModel(model_).endMix(); });
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    mix->addLayout(buttons);
    // The filter paints the rounded background of this plain widget, which saves a subclass for
    // it.
    mixBar_->installEventFilter(this);
    column->addWidget(mixBar_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rows_ = new SnapshotRows(model_, *this, scroll_);
    scroll_->setWidget(rows_);
    column->addWidget(scroll_);
    empty_ = new QLabel("Save versions of this photo's edit to compare, mix and come back to. The app also keeps one "
                        "before a look, Auto, Reset or a paste changes the edit.",
                        this);
    empty_->setWordWrap(true);
    empty_->setFont(Fonts::p(11));
    setTextColour(empty_, Theme::soft());
    column->addWidget(empty_);
    column->addStretch(1);  // room the column gives beyond the section's own stays below it

    namespace P = core;
    using S = SnapshotsProp;
    for (ModelRow p : ModelRows{S::snapshots, S::snapshotThumbs, S::mixing, S::mixGroups, S::mixAmount,
                                P::showSnapshots, P::compare, P::compareMode, P::compareSnapshotID})
        ModelBinder::of(model_).watch(this, p, [this] { refresh(); });
    // Gives the first state, since the watchers above are there for later changes. It has to come
    // last, because refresh() uses the rows and the empty text created above.
    refresh();
}

// Thumbnails are asked for again each time the section is shown. Their row is among those watched,
// so a change to it repaints the list through refresh().
void SnapshotsSection::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    core_calls::snapshotsModel(model_).refreshSnapshotThumbs();
}

bool SnapshotsSection::eventFilter(QObject* watched, QEvent* e) {
    if (watched == toggle_ && e->type() == QEvent::MouseButtonRelease) {
        core_calls::snapshotsModel(model_).toggleSnapshots();
        return true;
    }
    // The background is painted here and the event is then passed on, not consumed. Child widgets
    // are painted after their parent, so the title, slider and buttons end up on top.
    if (watched == mixBar_ && e->type() == QEvent::Paint) {
        QPainter p(mixBar_);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(mixBar_->rect()), 10, 10);
        p.fillPath(path, Theme::pill());
    }
    return QWidget::eventFilter(watched, e);
}

void SnapshotsSection::refresh() {
    const auto& list = core_calls::snapshotsModel(model_).snapshots();
    const bool open = core_calls::showSnapshots(model_);
    QPixmap chevron = symbolIcon("chevron.down", Theme::dim()).pixmap(10, 10);
    // Turning the downward chevron by -90 degrees makes it point right, which marks the section as
    // closed.
    if (!open) chevron = chevron.transformed(QTransform().rotate(-90));
    chevron_->setPixmap(chevron);
    count_->setText(list.empty() ? QString() : QString::number(list.size()));
    toggle_->setToolTip(commandTip("photo.snapshots", open ? QStringLiteral("Close the snapshots") : QStringLiteral("Open the snapshots")));
    const auto& mixing = core_calls::snapshotsModel(model_).mixing();
    mixBar_->setVisible(open && mixing.has_value());
    if (mixing) {
        mixTitle_->setText(qsSnapshotsSection(mixTitle(mixing->name, core_calls::snapshotsModel(model_).mixGroups())));
        const int v = int(std::lround(core_calls::snapshotsModel(model_).mixAmount() * 10));
        if (mixSlider_->value() != v) {
            // setValue() would otherwise emit valueChanged and run the handler that writes to the
            // model, although this change came from the model.
            QSignalBlocker block(mixSlider_);
            mixSlider_->setValue(v);
        }
        mixAmount_->setText(QString::number(std::lround(core_calls::snapshotsModel(model_).mixAmount())) + "%");
    }
    scroll_->setVisible(open && !list.empty());
    empty_->setVisible(open && list.empty());
    // The list's height is fixed to its row count on each refresh, so the section grows up to the
    // limit and shrinks again after a deletion.
    scroll_->setFixedHeight(snapshotListHeight(list.size()));
    rows_->refresh();
}

// The order counts: the automatic snapshot is requested before the mix starts, and the groups are
// set once it has started. No groups mixes everything. The local copy keeps the steps independent
// of what the caller's reference points at while the model changes.
void SnapshotsSection::mix(const GradeSnapshot& snapshot, const std::optional<std::set<EditGroup>>& groups) {
    const GradeSnapshot s = snapshot;
    core_calls::snapshotsModel(model_).autoSnapshot("mixing");
    core_calls::snapshotsModel(model_).startMix(s);
    core_calls::snapshotsModel(model_).setMixGroups(groups);
}

QMenu* SnapshotsSection::menuFor(const GradeSnapshot& given, QWidget* parent) {
    // The actions run long after this call returns, so each lambda captures this copy and not the
    // caller's reference. The model is reached through a handle that is tested on each use. The
    // mixing actions call the section itself and name it as their context, so Qt drops them if it
    // is destroyed.
    const GradeSnapshot s = given;
    auto* menu = new QMenu(parent);
    ModelHandle m(model_);
    menu->addAction("Go Back to This", [m, s] {
        if (m) core_calls::snapshotsModel(*m).goBack(s);
    });
    const bool comparing = core_calls::compare(model_) && core_calls::compareSnapshotID(model_) == s.id;
    menu->addAction(comparing ? "Stop Comparing" : "Compare With This", [m, s] {
        if (m) core_calls::snapshotsModel(*m).compare(s);
    });
    menu->addSeparator();
    // Uses what the last hover over this row stored; the entry remains after the pointer leaves. A
    // snapshot that was never hovered has none and is offered the fallback groups.
    auto found = differences_.find(s.id);
    const auto groups =
        snapshotMenuGroups(found == differences_.end() ? std::nullopt : std::optional(found->second));
    QMenu* back = menu->addMenu("Bring Back Only\u2026");
    QMenu* mixOnly = nullptr;
    // Fills both submenus from the same groups, each action taking one group. The flag picks
    // between starting a mix of that group and restoring it outright. With no groups, a single
    // disabled line stands in for an empty menu.
    auto fill = [&](QMenu* sub, bool mixing) {
        if (groups.empty()) {
            sub->addAction("Nothing differs from now")->setEnabled(false);
            return;
        }
        for (EditGroup g : groups) {
            QString title = qsSnapshotsSection(std::string(shortTitle(g)));
            if (mixing)
                sub->addAction(title, this, [this, s, g] { mix(s, std::set<EditGroup>{g}); });
            else
                sub->addAction(title, [m, s, g] {
                    if (m) core_calls::snapshotsModel(*m).restore({g}, s);
                });
        }
    };
    fill(back, false);
    menu->addAction("Mix With the Edit Now", this, [this, s] { mix(s, std::nullopt); });
    mixOnly = menu->addMenu("Mix Only\u2026");
    fill(mixOnly, true);
    menu->addSeparator();
    menu->addAction("Copy as an Edit to Paste", [m, s] {
        if (m) core_calls::snapshotsModel(*m).copySnapshot(s);
    });
    QAction* apply = menu->addAction("Apply to the Other Selected Photos", [m, s] {
        if (m) core_calls::snapshotsModel(*m).applySnapshotToSelection(s);
    });
    // The action is enabled when at least one selected photo is not the open one. A selection of
    // just the open photo leaves it disabled.
    bool others = false;
    for (const auto& url : core_calls::selection(model_))
        if (core_calls::currentURL(model_) != url) others = true;
    apply->setEnabled(others);
    menu->addAction("Open in the Lab", [m, s] {
        if (m) core_calls::labModel(*m).openLookBuilder(s);
    });
    menu->addSeparator();
    // Only tells the model which snapshot is to be renamed; the name is not changed here.
    menu->addAction("Rename\u2026", [m, s] {
        if (m) core_calls::snapshotsModel(*m).setRenamingSnapshot(s);
    });
    menu->addAction(qsSnapshotsSection("Delete " + curly(s.name)), [m, s] {
        if (m) core_calls::snapshotsModel(*m).deleteSnapshot(s);
    });
    return menu;
}

}  // namespace k58
