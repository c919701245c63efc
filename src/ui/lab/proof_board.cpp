/*
 * Lays out and paints the tiles of test pictures, and puts a header with the set menu and a row of
 * check cards above them. proofTileRects() is plain geometry; ProofGrid uses it for its height,
 * its painting and its hit tests, so a click lands on what was drawn. Both widgets hold a
 * reference to the same LookBuilder, which must outlive them: they read tiles, sets and checks
 * from it, send user actions back to it, and redraw when it emits changed. The grid's own state is
 * little more than the hovered tile's id and a cache of scaled pixmaps.
 */
#include "ui/lab/proof_board.h"

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_rules.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace k58 {

namespace {

constexpr double tileGap = 6;  // between a tile's picture and its name
// Marks trouble on the board: the clip badge, the count of photos not found and the icon of a
// failed check.
const QColor orange(255, 149, 0);

QFont nameFont() { return Fonts::p(11.5); }
QFont badgeFont() { return Fonts::p(10.5, FontWeight::semibold); }

// Asks for one line of text in a modal dialog and blocks until it closes. The text comes back as
// typed, even when empty, while cancelling or closing the dialog gives nullopt, so callers can
// tell the two apart.
std::optional<QString> askText(QWidget* parent, const QString& title, const QString& message, const QString& text,
                               const QString& action) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    if (!message.isEmpty()) {
        auto* info = new QLabel(message, &dialog);
        // Plain text keeps QLabel from reading angle brackets in the message as markup.
        info->setTextFormat(Qt::PlainText);
        info->setWordWrap(true);
        layout->addWidget(info);
    }
    auto* field = new QLineEdit(text, &dialog);
    field->setPlaceholderText("Name");
    field->setMinimumWidth(280);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(action, QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    // The default button lets Enter in the field accept the dialog.
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The proposed text starts out selected, so typing replaces it at once.
    field->selectAll();
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text();
}

// The text is drawn centred in this size, which leaves 7 at each side and 3 above and below it.
QSizeF badgeSize(const QString& text) {
    const QFontMetricsF fm(badgeFont());
    return {fm.horizontalAdvance(text) + 14, fm.height() + 6};
}

}  // namespace

// Places tiles row by row, with each row as tall as its tallest tile. For example, pictures 150
// and 200 high with names 14 high give a row of 200 + 6 + 14 = 220, and the next row starts
// proofGap below that. Names sit right under their own picture area, so they need not line up
// across a row.
ProofTileRects proofTileRects(double width, const std::vector<QSizeF>& pictures, double nameHeight) {
    ProofTileRects out;
    const int cols = proofColumns(width);
    const double colW = proofColumnWidth(width);
    double y = 0;
    // The start index moves on by the column count, so proofColumns() has to give at least 1 for
    // the loop to end.
    for (std::size_t start = 0; start < pictures.size(); start += std::size_t(cols)) {
        double rowHeight = 0;
        for (std::size_t i = start; i < std::min(pictures.size(), start + std::size_t(cols)); ++i) {
            // A tile without a picture gets a placeholder 200 high. drawnPicture() uses the same
            // number, so change both together.
            const double h = pictures[i].isEmpty() ? 200 : proofPictureHeight(pictures[i], colW);
            const double x = double(i - start) * (colW + proofGap);
            out.picture.emplace_back(x, y, colW, h);
            out.name.emplace_back(x, y + h + tileGap, colW, nameHeight);
            rowHeight = std::max(rowHeight, h + tileGap + nameHeight);
        }
        y += rowHeight + proofGap;
    }
    // The loop adds a gap after the last row too, which is taken off here. An empty board has no
    // such gap, and subtracting it would make the height negative.
    out.height = pictures.empty() ? 0 : y - proofGap;
    return out;
}

// ---- the grid ----

ProofGrid::ProofGrid(LookBuilder& builder, QWidget* parent) : QWidget(parent), builder_(builder) {
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        using C = LookBuilder::Change;
        // New pictures can have other proportions and so change the height of the rows, which the
        // surrounding layout must hear about. The other changes handled here only ask for a
        // repaint.
        if (c == C::pictures) {
            updateGeometry();
            update();
        } else if (c == C::view || c == C::stores) {
            update();
        }
    });
}

// Picks the image a tile shows: the one before the look when that view is on, else the one after
// it, falling back to the one before while there is no result. The pointer aims into the builder's
// tile list, so use it before the list can change. The index is not checked.
const QImage* ProofGrid::picture(std::size_t i) const {
    const LookBuilder::ProofTile& t = builder_.proof()[i];
    if (builder_.showBefore()) return t.before.isNull() ? nullptr : &t.before;
    if (!t.after.isNull()) return &t.after;
    return t.before.isNull() ? nullptr : &t.before;
}

ProofTileRects ProofGrid::layoutFor(double width) const {
    std::vector<QSizeF> sizes;
    for (std::size_t i = 0; i < builder_.proof().size(); ++i) {
        const QImage* p = picture(i);
        // An empty size tells proofTileRects() that the tile has no picture.
        sizes.push_back(p ? QSizeF(p->size()) : QSizeF());
    }
    return proofTileRects(width, sizes, QFontMetricsF(nameFont()).height());
}

// Rounding up keeps the last row of names whole: 403.2 becomes 404.
int ProofGrid::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).height)); }
QSize ProofGrid::sizeHint() const { return {600, heightForWidth(width() > 0 ? width() : 600)}; }

// Gives the part of the picture area that the image really covers. The remove button and the badge
// are placed from this, so they sit on the picture and not in the space beside it.
QRectF ProofGrid::drawnPicture(std::size_t i, const ProofTileRects& rects) const {
    const QImage* p = picture(i);
    if (!p) return QRectF(rects.picture[i].topLeft(), QSizeF(rects.picture[i].width(), 200));
    return fittedRect(QSizeF(p->size()), rects.picture[i]);
}

// Uniting the two rectangles takes in the strip between picture and name, so the hover holds while
// the mouse crosses it. The gaps between tiles give -1.
int ProofGrid::tileAt(QPointF at) const {
    const ProofTileRects rects = layoutFor(width());
    for (std::size_t i = 0; i < rects.picture.size(); ++i)
        if (rects.picture[i].united(rects.name[i]).contains(at)) return int(i);
    return -1;
}

// The button is 20 square and stands 6 in from the picture's top right corner: a picture ending at
// 400 puts it from 374 to 394. The rectangle is given whether or not the button is showing, so
// callers test the hover and the set themselves.
QRectF ProofGrid::removeButton(int tile) const {
    if (tile < 0 || std::size_t(tile) >= builder_.proof().size()) return {};
    const ProofTileRects rects = layoutFor(width());
    const QRectF drawn = drawnPicture(std::size_t(tile), rects);
    return {drawn.right() - 6 - 20, drawn.top() + 6, 20, 20};
}

QRectF ProofGrid::clipBadgeRect(int tile) const {
    if (tile < 0 || std::size_t(tile) >= builder_.proof().size()) return {};
    const LookBuilder::ProofTile& t = builder_.proof()[std::size_t(tile)];
    const auto badge = clipBadge(t.clip);
    if (!badge) return {};
    const QRectF remove = removeButton(tile);
    // The badge stands left of the remove button while that shows, else in the corner.
    const bool removing = builder_.proofSet() && hovered_ == t.id;
    // With the button from 374 to 394, the badge ends at 370 while the button shows and at 394
    // otherwise. It moves as the hover changes, so painting and the tooltip both ask here for its
    // place.
    const double right = removing ? remove.left() - 4 : remove.right();
    const QSizeF size = badgeSize(QString::fromStdString(badge->text));
    return {QPointF(right - size.width(), remove.top() + (20 - size.height()) / 2), size};
}

// Returns a scaled copy of the image, made on first use and kept for later paints. The reference
// points into cache_, and the next call may erase or move entries, so draw it before calling
// again.
const QPixmap& ProofGrid::scaled(const QImage& picture, QSize size, bool smooth) {
    // QImage gives changed pixels a new cacheKey, so an altered picture misses here and is scaled
    // afresh. Its old copy stays until it is pushed out by age.
    for (const Scaled& s : cache_)
        if (s.key == picture.cacheKey() && s.size == size) return s.pixmap;
    // Two copies per tile (the picture and its overlay) at most, oldest out first.
    if (cache_.size() >= 2 * builder_.proof().size() + 4) cache_.erase(cache_.begin());
    ++scaledCopies_;
    const qreal ratio = devicePixelRatioF();
    // The copy is made in device pixels: at a ratio of 2, a 200 by 150 tile gets 400 by 300 pixels
    // and is still drawn at 200 by 150. The size has already been fitted, so the aspect ratio can
    // be ignored.
    QPixmap pm = QPixmap::fromImage(
        picture.scaled(size * ratio, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
    pm.setDevicePixelRatio(ratio);
    cache_.push_back({picture.cacheKey(), size, std::move(pm)});
    return cache_.back().pixmap;
}

void ProofGrid::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ProofTileRects rects = layoutFor(width());
    const auto& tiles = builder_.proof();
    const bool setChosen = builder_.proofSet().has_value();
    painted_ = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Tiles outside the area to repaint are skipped before any scaling, so a picture that has
        // not come into view costs no scaled copy.
        if (!rects.picture[i].united(rects.name[i]).intersects(event->rect())) continue;
        ++painted_;
        const LookBuilder::ProofTile& t = tiles[i];
        const QImage* pic = picture(i);
        const QRectF drawn = drawnPicture(i, rects);
        if (pic) {
            p.drawPixmap(drawn.topLeft(), scaled(*pic, drawn.size().toSize(), true));
            // The overlay marks what the look clips, so it stays off in the view before the look.
            // It is scaled without smoothing, which would blend its marks with the pixels around
            // them.
            if (builder_.showClipping() && !builder_.showBefore() && t.clip && !t.clip->overlay.isNull())
                p.drawPixmap(drawn.topLeft(), scaled(t.clip->overlay, drawn.size().toSize(), false));
        } else {
            p.fillRect(drawn, Theme::pill());
        }
        // The button needs a chosen set, because the plain folder view has no set to take a photo
        // from.
        if (setChosen && hovered_ == t.id) {
            const QRectF button = removeButton(int(i));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 166));
            p.drawEllipse(button);
            const QIcon x = symbolIcon("xmark", Qt::white);
            if (!x.isNull()) p.drawPixmap(button.adjusted(5, 5, -5, -5).toRect(), x.pixmap(QSize(10, 10), devicePixelRatioF()));
        }
        // The badge is drawn after the picture and its overlay so that it stays on top of both.
        if (const auto badge = clipBadge(t.clip)) {
            const QString text = QString::fromStdString(badge->text);
            const QRectF r = clipBadgeRect(int(i));
            p.setPen(Qt::NoPen);
            p.setBrush(orange);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setFont(badgeFont());
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter, text);
        }
        p.setFont(nameFont());
        p.setPen(Theme::soft());
        p.drawText(rects.name[i], Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont()).elidedText(QString::fromStdString(t.name), Qt::ElideRight,
                                                        rects.name[i].width()));
    }
}

void ProofGrid::setHovered(std::optional<std::string> id) {
    // Mouse moves arrive in great number, and this keeps those within one tile from repainting the
    // grid. The hover is kept as an id and not an index, so it stays with its photo when tiles are
    // added or removed.
    if (hovered_ == id) return;
    hovered_ = std::move(id);
    update();
}

void ProofGrid::mouseMoveEvent(QMouseEvent* event) {
    const int i = tileAt(event->position());
    setHovered(i < 0 ? std::nullopt : std::optional<std::string>(builder_.proof()[std::size_t(i)].id));
}

void ProofGrid::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void ProofGrid::mousePressEvent(QMouseEvent* event) {
    const int i = tileAt(event->position());
    if (i < 0 || event->button() != Qt::LeftButton || !builder_.proofSet()) return;
    // The id is copied because removing the photo may change the list it comes from.
    const std::string id = builder_.proof()[std::size_t(i)].id;
    // The click counts only on the hovered tile, which is the one whose button is painted.
    if (hovered_ == id && removeButton(i).contains(event->position())) builder_.removeFromProofSet(id);
}

// Buttons and badges are painted and are not widgets of their own, so the tooltip is chosen here
// by position. The remove button is tested first, and a point on neither hides a tooltip that is
// still showing.
bool ProofGrid::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int i = tileAt(help->pos());
    QString text;
    if (i >= 0) {
        const LookBuilder::ProofTile& t = builder_.proof()[std::size_t(i)];
        if (builder_.proofSet() && removeButton(i).contains(help->pos())) text = "Take it out of this set";
        else if (const auto badge = clipBadge(t.clip); badge && clipBadgeRect(i).contains(help->pos()))
            text = QString::fromStdString(badge->help);
    }
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, this);
    return true;
}

// ---- the board ----

ProofBoard::ProofBoard(LookBuilder& builder, QWidget* parent) : QWidget(parent), builder_(builder) {
    setObjectName("lab-proof");
    // The questions are replaceable functions that start out as the modal dialogs, so a caller can
    // answer them without opening a window.
    askNewSet = [this](const QString& proposed) {
        return askText(this, "Save these photos as a set", "The photos on the board now, to test your looks on again.",
                       proposed, "Save");
    };
    askRename = [this](const QString& current) { return askText(this, "Rename set", {}, current, "Rename"); };
    auto* column = columnLayout(this, {20, 20, 20, 20}, 14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    sets_ = new QToolButton(this);
    sets_->setObjectName("lab-proof-sets");
    sets_->setFont(Fonts::p(12.5, FontWeight::medium));
    sets_->setAutoRaise(true);
    sets_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sets_->setPopupMode(QToolButton::InstantPopup);
    sets_->setToolTip("Which photos the look is tested on: your own sets of test photos, or this photo and others "
                      "from its folder");
    plainMenuButton(sets_);
    auto* menu = new QMenu(sets_);
    // The menu is filled on opening, so it needs no updating when sets change in between.
    connect(menu, &QMenu::aboutToShow, this, [this] { fillSetMenu(); });
    sets_->setMenu(menu);
    header->addWidget(sets_);
    add_ = labButton("Add Photos\u2026", {}, this);
    setButtonSymbol(add_, "plus");
    connect(add_, &QAbstractButton::clicked, this, [this] { builder_.addPhotosToProofSet(); });
    header->addWidget(add_);
    missing_ = new QLabel(this);
    missing_->setFont(Fonts::p(11.5));
    QPalette pal = missing_->palette();
    pal.setColor(QPalette::WindowText, orange);
    missing_->setPalette(pal);
    header->addWidget(missing_);
    header->addStretch(1);
    clipping_ = new QCheckBox("Show Clipping", this);
    clipping_->setFont(Fonts::p(12));
    clipping_->setToolTip("Mark what the look newly clips: red where highlights go to pure white, blue where shadows "
                          "go to black");
    styleCheck(clipping_);
    connect(clipping_, &QCheckBox::toggled, this, [this](bool on) { builder_.setShowClipping(on); });
    header->addWidget(clipping_);
    column->addLayout(header);
    // The icon is tinted in a theme colour, so it is set in a callback that can draw it again when
    // the theme changes.
    followTheme(sets_, [this] { sets_->setIcon(symbolIcon("photo.stack", Theme::soft())); });

    checks_ = new QWidget(this);
    checkCards_ = rowLayout(checks_, {0, 0, 0, 0}, 10);
    column->addWidget(checks_);

    grid_ = new ProofGrid(builder_, this);
    column->addWidget(grid_);
    auto* note = new QLabel("The test chart shows what the look does to greys, every hue, skin tones from light to "
                            "dark and a smooth gradient, where banding shows first.",
                            this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setMaximumWidth(560);
    note->setFont(Fonts::p(11.5));
    themeText(note, ThemeColour::dim);
    column->addWidget(note);
    column->addStretch(1);

    // The header follows sets, view and pictures, while the cards are rebuilt only when the checks
    // change. The two direct calls below fill in the starting state.
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        using C = LookBuilder::Change;
        if (c == C::stores || c == C::view || c == C::pictures) refreshHeader();
        if (c == C::checks) refreshChecks();
    });
    refreshHeader();
    refreshChecks();
}

void ProofBoard::refreshHeader() {
    const std::optional<ProofSet> set = builder_.proofSet();
    sets_->setText(set ? QString::fromStdString(set->name) : "This Photo and Its Folder");
    add_->setToolTip(set ? "Add test photos to this set"
                         : "Add test photos: the board as it is, with these, becomes a set of your own");
    const int missing = builder_.missingProofPhotos();
    missing_->setVisible(missing >= 1);
    missing_->setText(QString::number(missing) + " can't be found");
    // Setting the box would emit toggled and send the value back to the builder it has just come
    // from.
    const QSignalBlocker quiet(clipping_);
    clipping_->setChecked(builder_.showClipping());
}

void ProofBoard::refreshChecks() {
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // Index 0 is taken over and over because the remaining items move down, until it returns null.
    while (QLayoutItem* item = checkCards_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const std::vector<ProofCheck>& checks = builder_.checks();
    checks_->setVisible(!checks.empty());
    for (const ProofCheck& c : checks) {
        auto* card = new QWidget(checks_);
        card->setObjectName("lab-check");
        card->setToolTip(QString::fromStdString(c.detail));
        // Has the plain QWidget paint the background and border that its style sheet gives it.
        card->setAttribute(Qt::WA_StyledBackground);
        // A passed check keeps a fully transparent border, so its card has the same measurements
        // as one with a visible border.
        const QColor border = c.ok ? QColor(0, 0, 0, 0) : QColor(255, 149, 0, 128);
        followTheme(card, [card, border] {
            // The id selector limits the style to the card; without it the labels inside would get
            // the background and border as well.
            card->setStyleSheet(QString("#lab-check { background: %1; border: 1px solid %2; border-radius: 9px; }")
                                    .arg(Theme::pill().name(QColor::HexArgb), border.name(QColor::HexArgb)));
        });
        auto* row = rowLayout(card, {10, 10, 10, 10}, 8);
        auto* icon = new QLabel(card);
        icon->setPixmap(symbolIcon(c.ok ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                                   c.ok ? Theme::soft() : orange)
                            .pixmap(16, 16));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(QString::fromStdString(c.title), card);
        title->setTextFormat(Qt::PlainText);
        title->setFont(Fonts::p(12, FontWeight::semibold));
        auto* detail = new QLabel(QString::fromStdString(c.detail), card);
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        detail->setFont(Fonts::p(11));
        // The detail is held to about three lines and anything longer is cut off. The card's
        // tooltip carries the full text.
        detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 3 + 2);
        themeText(detail, ThemeColour::dim);
        texts->addWidget(title);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        checkCards_->addWidget(card, 1, Qt::AlignTop);
    }
}

void ProofBoard::fillSetMenu() {
    QMenu* menu = sets_->menu();
    menu->clear();
    const std::optional<ProofSet> chosen = builder_.proofSet();
    const QIcon check = symbolIcon("checkmark", Theme::fg());
    // The folder entry bears the check mark when no set is chosen, and choosing it passes nullopt,
    // the builder's value for no set.
    QAction* folder = menu->addAction(chosen ? QIcon() : check, "This Photo and Its Folder");
    connect(folder, &QAction::triggered, this, [this] { builder_.chooseProofSet(std::nullopt); });
    if (!builder_.proofSets().empty()) {
        menu->addSection("Your sets");
        for (const ProofSet& s : builder_.proofSets()) {
            QAction* a = menu->addAction(chosen && chosen->id == s.id ? check : QIcon(), QString::fromStdString(s.name));
            // The action runs after this loop has ended, so it keeps a copy of the id and not the
            // reference to the set.
            const Uuid id = s.id;
            connect(a, &QAction::triggered, this, [this, id] { builder_.chooseProofSet(id); });
        }
    }
    menu->addSeparator();
    connect(menu->addAction("Save These Photos as a Set\u2026"), &QAction::triggered, this, [this] { saveAsSet(); });
    // The entries below act on the chosen set, so the folder view ends the menu here.
    if (!chosen) return;
    QAction* chart = menu->addAction("Include the Test Chart");
    chart->setCheckable(true);
    // The state is set before the signal is connected, so opening the menu does not write it back
    // to the builder.
    chart->setChecked(chosen->chart);
    connect(chart, &QAction::toggled, this, [this](bool on) { builder_.setChartInProofSet(on); });
    const QString name = QString::fromStdString(chosen->name);
    connect(menu->addAction("Rename \u201c" + name + "\u201d\u2026"), &QAction::triggered, this, [this] { renameSet(); });
    QAction* del = menu->addAction("Delete \u201c" + name + "\u201d");
    del->setProperty("destructive", true);
    // The id is fixed while the menu is filled, so the deletion applies to the set named in the
    // entry.
    const Uuid id = chosen->id;
    connect(del, &QAction::triggered, this, [this, id] { builder_.deleteProofSet(id); });
}

void ProofBoard::saveAsSet() {
    if (!askNewSet) return;
    // The number of existing sets goes into the proposed name. Cancelling gives no name, and then
    // nothing is saved.
    if (auto name = askNewSet(QString::fromStdString(proposedSetName(builder_.proofSets().size()))))
        builder_.saveProofSet(name->toStdString());
}

void ProofBoard::renameSet() {
    // This is a copy taken before the question is asked, so the new name goes to the set whose
    // name was shown, even if another is chosen while the dialog is open.
    const std::optional<ProofSet> set = builder_.proofSet();
    if (!set || !askRename) return;
    if (auto name = askRename(QString::fromStdString(set->name))) builder_.renameProofSet(set->id, name->toStdString());
}

}  // namespace k58
