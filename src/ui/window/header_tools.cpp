/*
 * Provides the bar's own controls: pills that open menus, the exports button with its queue popup,
 * the workspace switch and the status pills. The exports button, the switch and the status pills
 * are filled by a refresh() from the model; a click on them writes to the model, whose change then
 * brings the next refresh. Their texts come from free functions such as busyText() and
 * shootPill(), which turn facts into an optional line, and an empty result hides the pill. The
 * queue popup works both ways, as the flag opens it and closing it clears the flag.
 */
#include "ui/window/header_tools.h"
#include "ui/commands/commands.h"
#include "camera/camera_browser.h"
#include "camera/shoot_panel_rules.h"
#include "model/camera_model.h"
#include "model/merge_calls.h"
#include "model/model_row_type.h"
#include "model/projects_calls.h"
#include "model/video_calls.h"
#include "model/sheets_calls.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"

#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/commands/menu_spec.h"
#include "ui/controls/text_label.h"
#include "ui/controls/theme.h"
#include "ui/controls/spinner.h"
#include "ui/controls/window_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

// The platform's standard green and orange.
const QColor pillGreen(52, 199, 89);
const QColor pillOrange(255, 149, 0);

// A continuous rounded rectangle filled, with a 1-point line inside its border.
void paintPill(QPainter& p, const QRectF& rect, double radius, const QColor& fill) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-point inset puts the border's centre line half a point inside the rectangle, so the
    // 1-point line lies wholly within it and is not cut off. The painter keeps the pen set here,
    // so callers set their own before drawing text.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(Theme::line2(), 1));
    p.drawPath(shape);
}

QLabel* plainLabelHeaderTools(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // QLabel guesses rich text from the content by default; as plain text, angle brackets show as
    // they are.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    return l;
}

QString percentHeaderTools(double fraction) {
    // Cut off, not rounded, so 0.999 gives 99% and 100% waits for a full 1. NaN or infinity
    // becomes 0 before the conversion to an integer, which would be undefined for them.
    double pc = std::trunc(fraction * 100);
    if (!std::isfinite(pc)) pc = 0;
    return QString::number(static_cast<long long>(pc)) + QLatin1Char('%');
}

// A popup below a button, its content made on opening; closing it any way runs `closed`.
QWidget* popupBelow(QWidget* anchor, QWidget* content, std::function<void()> closed) {
    auto* popup = new QWidget(anchor, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(popup);
    l->setContentsMargins(0, 0, 0, 0);
    content->setParent(popup);
    l->addWidget(content);
    // Closing leads to deletion, so the destroyed signal covers a click elsewhere, a close() from
    // code and the anchor's own end. In the last case closed runs while the anchor is going away
    // and has to cope with that.
    QObject::connect(popup, &QObject::destroyed, anchor, std::move(closed));
    popup->adjustSize();
    popup->move(anchor->mapToGlobal(QPoint(anchor->width() / 2 - popup->width() / 2, anchor->height() + 6)));
    popup->show();
    return popup;
}

}  // namespace

// ---- menu pills ----

MenuPill::MenuPill(const QString& text, const char* symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
    setText(text);
    setFont(Fonts::p(13, FontWeight::medium));
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, &MenuPill::open);
}

void MenuPill::setItems(std::function<std::vector<MenuItem>()> items, std::function<MenuState()> state) {
    // Both functions are kept and called at each opening, so the menu shows the state of that
    // moment.
    items_ = std::move(items);
    state_ = std::move(state);
}

void MenuPill::setLit(bool on) {
    if (lit_ == on) return;
    lit_ = on;
    update();
}

QMenu* MenuPill::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // Without both an item and a state function the menu comes out empty.
    if (items_ && state_) fillMenu(menu, items_(), state_());
    return menu;
}

void MenuPill::open() {
    QMenu* menu = makeMenu(this);
    // popup() returns at once with the menu still open, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

QSize MenuPill::sizeHint() const { return sizeHintFor(text()); }

QSize MenuPill::sizeHintFor(const QString& text) const {
    // A symbol alone is a 28-point square; with text 13 points each side.
    if (text.isEmpty()) return {28, 28};
    // 26 is 13 points on each side, 20 is the 16-point symbol and a gap of 4: a text 50 wide gives
    // 96 with a symbol and 76 without.
    return {QFontMetrics(font()).horizontalAdvance(text) + 26 + (*symbol_ ? 20 : 0), 28};
}

void MenuPill::changeEvent(QEvent* e) {
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange) update();
}

void MenuPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.7 : 1);
    paintPill(p, rect(), 7, lit_ ? Theme::segOn() : Theme::pill());
    QPixmap pm = symbolIcon(symbol_, Theme::soft()).pixmap(QSize(text().isEmpty() ? 12 : 16, text().isEmpty() ? 12 : 16),
                                                           devicePixelRatioF());
    // A pixmap counts device pixels, so its size is divided by the ratio before it is placed: 24
    // pixels at ratio 2 take 12 points.
    QSizeF ps = QSizeF(pm.size()) / pm.devicePixelRatio();
    if (text().isEmpty()) {
        if (!pm.isNull()) p.drawPixmap(QPointF((width() - ps.width()) / 2, (height() - ps.height()) / 2), pm);
        return;
    }
    double x = 13;
    if (!pm.isNull()) {
        p.drawPixmap(QPointF(x, (height() - ps.height()) / 2), pm);
        x += ps.width() + 4;
    }
    p.setPen(Theme::soft());
    p.setFont(font());
    // With the width from sizeHintFor() the text has room to spare: at 96 wide with a symbol, x is
    // 33 and the line gets 55 points for a text of 50.
    p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- the exports indicator ----

std::optional<QString> exportsCount(const std::optional<Progress>& active) {
    // No export under way gives no text; otherwise it is done over total, such as 2/5.
    if (!active) return std::nullopt;
    return QStringLiteral("%1/%2").arg(active->done).arg(active->total);
}

ExportsIndicator::ExportsIndicator(ModelState& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    // paintEvent() reads underMouse(); hover tracking makes Qt repaint when the pointer enters or
    // leaves.
    setAttribute(Qt::WA_Hover);
    auto* row = rowLayout(this, {10, 0, 10, 0}, 6);
    spinner_ = new Spinner(Spinner::Size::mini, this);
    count_ = plainLabelHeaderTools(QString(), Fonts::mono(12), this);
    check_ = new QLabel(this);
    for (QWidget* w : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(count_), static_cast<QWidget*>(check_)}) {
        // The parts let clicks through, so that the whole surface acts as one button.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    setFixedHeight(26);
    connect(this, &QAbstractButton::clicked, this, [this] { export_calls::setShowingQueue(model_, !export_calls::showingQueue(model_)); });
    watchModel(model_, this, {export_calls::exportJobsRow(), export_calls::exportProgressRow(), video_calls::videoExportFractionRow(), export_calls::showingQueueRow()},
               [this] { refresh(); });
    connect(&core_calls::cameraModel(model_), &CameraModel::changed, this, [this] { refresh(); });
}

void ExportsIndicator::setQueueContent(std::function<QWidget*(QWidget*)> make) {
    content_ = std::move(make);
    refresh();
}

// The width is the layout's, which leaves hidden parts out, so refresh() calls updateGeometry()
// after switching between the count and the tick.
QSize ExportsIndicator::sizeHint() const { return {layout()->sizeHint().width(), 26}; }

void ExportsIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ButtonPaint b = buttonPaint(ButtonLook::glass, false, true, isEnabled(), isDown(), underMouse());
    p.setOpacity(b.opacity);
    paintPill(p, rect(), b.radius, b.fill);
}

void ExportsIndicator::refresh() {
    const auto count = exportsCount(export_calls::exportProgress(model_));
    // Spinner and count show while an export reports progress, and the tick takes their place at
    // other times.
    spinner_->setVisible(count.has_value());
    count_->setVisible(count.has_value());
    if (count) count_->setText(*count);
    check_->setVisible(!count);
    check_->setPixmap(symbolIcon("checkmark.circle", Theme::soft()).pixmap(QSize(14, 14), devicePixelRatioF()));
    setTextColour(count_, Theme::soft());
    setToolTip(exportsHelp(video_calls::videoExportFraction(model_)));
    updateGeometry();
    showQueue(export_calls::showingQueue(model_));
}

void ExportsIndicator::showQueue(bool on) {
    if (!on || !content_) {
        if (popup_) popup_->close();
        return;
    }
    // An open popup stays as it is, since refresh() comes here at every change. A hidden indicator
    // opens nothing, as the popup would have no place on screen to hang from.
    if (popup_ || !isVisible()) return;
    QPointer<ExportsIndicator> self(this);
    popup_ = popupBelow(this, content_(nullptr), [self] {
        // The popup is a child of the indicator and may be destroyed with it; the guarded pointer
        // is then null.
        if (!self) return;
        self->popup_ = nullptr;
        // Clicking elsewhere closes it: the flag follows.
        if (export_calls::showingQueue(self->model_)) export_calls::setShowingQueue(self->model_, false);
    });
}

// ---- the workspace switch ----

const std::vector<WorkspaceEntry>& workspaceEntries() {
    // Built once, at the first call. The order here is the order of the buttons, and button() and
    // refresh() pair entries and buttons by index, so both lists must keep the same length and
    // order.
    static const std::vector<WorkspaceEntry> entries{
        {Workspace::library, QStringLiteral("Library"),
         commandTip("photo.grid", QStringLiteral("All photos as a grid: rate, pick, filter and collect"))},
        {Workspace::edit, QStringLiteral("Edit"), QStringLiteral("Looks, light, colour, masks and film")},
        {Workspace::looks, menuText(command("look.lab").title),
         commandTip("look.lab", QStringLiteral("The Lab: build your own looks from layers: blend modes, tone and colour "
                                               "ranges, dials, variations, a proof board"))},
        {Workspace::shoot, QStringLiteral("Shoot"),
         QStringLiteral("Tethering, the shot list, overlays, sets, and how each new frame matches the set")},
        {Workspace::output, QStringLiteral("Output"),
         QStringLiteral("Export, retailers, cutouts, clients, other apps and sharing")},
    };
    return entries;
}

namespace {

// A click still emits clicked() but leaves the checked state alone; WorkspaceSwitch::refresh()
// sets it from the model. Until the model changes, the old button stays lit.
class WorkspaceButton : public QAbstractButton {
public:
    WorkspaceButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setCheckable(true);
        setCursor(Qt::ArrowCursor);
        setFixedHeight(24);
    }
    QSize sizeHint() const override {
        // Measured in the medium weight of the chosen state even while regular is drawn, so
        // choosing a workspace does not shift the buttons beside it. 22 is 11 points on each side.
        QFont f = Fonts::p(12.5, FontWeight::medium);
        return {QFontMetrics(f).horizontalAdvance(text()) + 22, 24};
    }
    // Never squeezed into a cut name: the file name of the header gives way instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}  // what is chosen comes from the model
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        bool on = isChecked();
        if (on) {
            QPainterPath s;
            s.addRoundedRect(QRectF(rect()), 6, 6);
            // The shadow is the same shape one point lower; drawn first, it is covered by the pill
            // except where it sticks out.
            p.fillPath(s.translated(0, 1), Theme::of(ThemeColour::shadow));
            p.fillPath(s, Theme::segOn());
        }
        p.setFont(Fonts::p(12.5, on ? FontWeight::medium : FontWeight::regular));
        p.setPen(on ? Theme::fg() : Theme::soft());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

WorkspaceSwitch::WorkspaceSwitch(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = rowLayout(this, {2, 2, 2, 2}, 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The 24-point buttons and 2 points of margin above and below make 28.
    setFixedHeight(28);
    for (const WorkspaceEntry& e : workspaceEntries()) {
        auto* b = new WorkspaceButton(e.title, this);
        b->setToolTip(e.help);
        b->setAccessibleName(e.title);
        Workspace w = e.workspace;
        // Every click sets the workspace, the chosen one too; choosing the Lab docks it here.
        connect(b, &QAbstractButton::clicked, this, [this, w] { setWorkspace(model_, w); });
        row->addWidget(b);
        buttons_.push_back(b);
    }
    namespace P = core;
    watchModel(model_, this, {library_model_calls::gridModeRow(), P::panelMode}, [this] { refresh(); });
}

QAbstractButton* WorkspaceSwitch::button(Workspace w) const {
    for (std::size_t i = 0; i < workspaceEntries().size(); ++i)
        if (workspaceEntries()[i].workspace == w) return buttons_[i];
    return nullptr;
}

void WorkspaceSwitch::refresh() {
    Workspace now = workspaceOf(model_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        bool on = workspaceEntries()[i].workspace == now;
        // When no entry matches the model's workspace, every button ends up unchecked.
        if (buttons_[i]->isChecked() != on) buttons_[i]->setChecked(on);
    }
}

void WorkspaceSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPill(p, rect(), 8, Theme::seg());
}

// ---- the status pills ----

std::optional<QString> busyText(const ModelState& m) {
    // The order of the tests is the order of precedence: with a merge at 0.5 and offline copies
    // both running, the pill reads "Merging 50%" and leaves the copies out. Search indexing comes
    // last, and with 20 photos or fewer it shows nothing.
    if (auto merging = merge_calls::mergeProgress(m)) return "Merging " + percentHeaderTools(*merging);
    if (studio_calls::retailProgress(m)) return "Retailer images " + percentHeaderTools(*studio_calls::retailProgress(m));
    if (studio_calls::consistencyRunning(m)) return "Checking the set " + percentHeaderTools(*studio_calls::consistencyRunning(m));
    if (auto sharing = projects_calls::projectProgress(m)) return "Sharing " + percentHeaderTools(*sharing);
    if (library_model_calls::offlineProgress(m)) return "Offline copies " + percentHeaderTools(*library_model_calls::offlineProgress(m));
    // Indexing a few photos is over before a pill could be read.
    if (const auto& s = library_model_calls::searchIndexProgress(m); s && s->total >= 21)
        return QStringLiteral("Reading photos for search %1/%2").arg(s->done).arg(s->total);
    return std::nullopt;
}

std::optional<PillText> shootPill(const ShootPillFacts& f) {
    // Tethering hides the watched folder when both are on.
    if (f.tethering) {
        const std::size_t n = f.frames;
        // arg() applies to the literal alone before the camera name is put in front, so a percent
        // sign in the name is left as it is. The plural ending is dropped for one frame: 1 frame,
        // but 0 frames and 2 frames.
        return PillText{"camera.fill", QString::fromStdString(shootCameraName(f.cameraName)) +
                                           QStringLiteral(" \u00B7 %1 frame%2").arg(n).arg(n == 1 ? "" : "s")};
    }
    // The trailing slash goes first, because fileName() of a URL that ends in one is empty: a
    // folder shots/ gives shots.
    if (f.watchedFolder)
        return PillText{"eye", QStringLiteral("Watching ") + f.watchedFolder->adjusted(QUrl::StripTrailingSlash).fileName()};
    return std::nullopt;
}

QString projectPillText(const std::string& name, std::size_t changes) {
    // A project named Spring with 3 changes reads "Spring · 3 new"; without changes the name
    // stands alone.
    QString text = QString::fromStdString(name);
    if (changes > 0) text += QStringLiteral(" \u00B7 %1 new").arg(changes);
    return text;
}

namespace {

// A pill that takes clicks: a symbol in its tint and a line of text.
class ClickPill : public QAbstractButton {
public:
    // The symbol is kept as a pointer, not copied, so it has to outlive the pill, as a string
    // literal does.
    ClickPill(const char* symbol, QColor tint, QWidget* parent) : QAbstractButton(parent), symbol_(symbol), tint_(tint) {
        setCursor(Qt::ArrowCursor);
        setFixedHeight(26);
    }
    void setSymbol(const char* symbol) {
        // This compares the pointers, not the characters. Equal names at two addresses cost one
        // more repaint and nothing else.
        if (symbol_ == symbol) return;
        symbol_ = symbol;
        update();
    }
    void setTint(const QColor& tint) {
        if (tint_ == tint) return;
        tint_ = tint;
        update();
    }
    // No colour: the foreground colour of the appearance at the time of drawing.
    const QColor& tint() const { return tint_; }
    QSize sizeHint() const override {
        // Nine points on each side, a 12-point symbol and a gap of 5. paintEvent() starts the text
        // at 26 and keeps 9 free at the right, so at this width the line is exactly as wide as the
        // text.
        return {QFontMetrics(Fonts::p(11, FontWeight::medium)).horizontalAdvance(text()) + 18 + 12 + 5, 26};
    }
    // Its whole line: the file name beside it gives way first (it shortens in the middle).
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(isDown() ? 0.7 : 1);
        paintPill(p, rect(), 7, Theme::pill());
        QPixmap pm = symbolIcon(symbol_, tint_.isValid() ? tint_ : Theme::fg()).pixmap(QSize(12, 12), devicePixelRatioF());
        p.drawPixmap(QPointF(9, (height() - 12) / 2.0), pm);
        const QFont font = Fonts::p(11, FontWeight::medium);
        p.setFont(font);
        p.setPen(Theme::fg());
        // Squeezed by a crowded header, the line ends in an ellipsis rather than mid-letter.
        const QRectF line(9 + 12 + 5, 0, width() - 26 - 9, height());
        p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(line.width())));
    }

private:
    const char* symbol_;
    QColor tint_;
};

// The busy pill's line: the whole text kept; with less room its words end in an ellipsis and
// the progress after them stays in sight.
QString fitted(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The last space divides the words from the progress: in "Reading photos for search 3/40" the
    // part kept whole is 3/40 with the space before it.
    const qsizetype space = text.lastIndexOf(' ');
    // With no words before a space there is nothing to shorten apart, so the whole text is elided.
    if (space <= 0) return metrics.elidedText(text, Qt::ElideRight, width);
    const QString progress = text.mid(space);
    // When the width is less than the progress itself, the words get a width of 0, never a
    // negative one.
    return metrics.elidedText(text.left(space), Qt::ElideRight, std::max(0, width - metrics.horizontalAdvance(progress))) +
           progress;
}

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Its whole text: the file name beside it gives way first (it shortens in the middle).
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), int(alignment()), fitted(text(), fontMetrics(), contentsRect().width()));
    }
};

class BusyPill : public QWidget {
public:
    using QWidget::QWidget;
    // What a click does; nothing when empty.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintPill(p, rect(), 7, Theme::pill());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the pill does nothing, so a press can be taken back by dragging away.
        if (onClick && rect().contains(event->position().toPoint())) onClick();
    }
};

}  // namespace

StatusPills::StatusPills(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = rowLayout(this, {0, 0, 0, 0}, 6);
    // folder_ and project_ hold ClickPill objects and busy_ a BusyPill; the casts to those types
    // further on rely on it.
    folder_ = new ClickPill("eye", pillGreen, this);
    connect(folder_, &QAbstractButton::clicked, this, [this] { setWorkspace(model_, Workspace::shoot); });
    row->addWidget(folder_);
    project_ = new ClickPill("person.2", QColor(), this);
    connect(project_, &QAbstractButton::clicked, this, [this] { sheets_calls::raise(model_, "showingProject"); });
    row->addWidget(project_);
    busy_ = new BusyPill(this);
    busy_->setFixedHeight(26);
    auto* busyRow = rowLayout(busy_, {9, 0, 9, 0}, 6);
    busyRow->addWidget(new Spinner(Spinner::Size::mini, busy_), 0, Qt::AlignVCenter);
    busyText_ = new ElidedLabel(busy_);
    busyText_->setTextFormat(Qt::PlainText);
    busyText_->setFont(Fonts::p(11, FontWeight::medium));
    busyText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    busyRow->addWidget(busyText_, 0, Qt::AlignVCenter);
    row->addWidget(busy_);
    // A merge or a project being made stops at a click on its pill.
    static_cast<BusyPill*>(busy_)->onClick = [this] {
        // The merge is tested first here as in busyText(), so when a merge is shown a click stops
        // that merge.
        if (merge_calls::mergeProgress(model_)) merge_calls::cancelMerge(model_);
        else if (projects_calls::projectBusy(model_)) projects_calls::cancelCreateProject(model_);
    };
    namespace P = core;
    watchModel(model_, this,
               {import_calls::watchedFolderRow(), P::photos, projects_calls::projectRow(), projects_calls::projectChangesRow(), merge_calls::mergeProgressRow(), studio_calls::retailProgressRow(),
                studio_calls::consistencyRunningRow(), projects_calls::projectProgressRow(), library_model_calls::offlineProgressRow(), library_model_calls::searchIndexProgressRow()},
               [this] { refresh(); });
    // Tethering starts and stops in the camera browser, which tells its model.
    connect(&core_calls::cameraModel(model_), &CameraModel::changed, this, [this] { refresh(); });
    refresh();
}

void StatusPills::refresh() {
    ShootPillFacts facts;
    if (const auto camera = core_calls::cameraModel(model_).tetheringCamera()) {
        facts.tethering = true;
        facts.cameraName = camera->name();
    }
    // A negative count becomes 0 before the conversion; -1 as std::size_t would be a huge number.
    facts.frames = std::size_t(std::max(0, core_calls::cameraModel(model_).tetheredFrames()));
    facts.watchedFolder = import_calls::watchedFolder(model_);
    const auto shoot = shootPill(facts);
    folder_->setVisible(shoot.has_value());
    if (shoot) {
        static_cast<ClickPill*>(folder_)->setSymbol(shoot->symbol);
        // The text is compared first, so a refresh without news causes no new layout of the
        // header.
        if (folder_->text() != shoot->text) {
            folder_->setText(shoot->text);
            folder_->setToolTip(shoot->text + QStringLiteral(": show the Shoot workspace"));
            folder_->updateGeometry();
        }
    }

    const std::optional<std::string> project = projects_calls::projectName(model_);
    project_->setVisible(project.has_value());
    if (project) {
        const std::size_t waiting = projects_calls::projectChangeCount(model_);
        const QString text = projectPillText(*project, waiting);
        if (project_->text() != text) {
            project_->setText(text);
            project_->setToolTip(text + QStringLiteral(": open the shared project"));
            project_->updateGeometry();
        }
        static_cast<ClickPill*>(project_)->setTint(waiting > 0 ? pillOrange : QColor());
    }

    const auto busy = busyText(model_);
    busy_->setVisible(busy.has_value());
    if (busy) busyText_->setText(*busy);
    // The whole line, which a crowded header may shorten, and what a click does.
    const QString line = busy.value_or(QString());
    busy_->setToolTip(merge_calls::mergeProgress(model_)         ? line + QStringLiteral(": click to stop the merge")
                      : projects_calls::projectBusy(model_) ? line + QStringLiteral(": click to stop sharing")
                                                 : line);
    busy_->setCursor(merge_calls::mergeProgress(model_) || projects_calls::projectBusy(model_) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setTextColour(busyText_, Theme::fg());
    // Nothing to show: no width of its own in the header's row.
    setVisible(shoot.has_value() || project.has_value() || busy.has_value());
}

}  // namespace k58
