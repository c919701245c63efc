// The looks tab's list: every look of a group or of My Looks painted by one widget.
#include "ui/inspector/looks_tab.h"
#include "ui/inspector/looks_tab_internal.h"
#include "ui/inspector/log_footage_banner.h"

#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_rendering.h"
#include "ui/controls/box_layout.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_rendering.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/looks_model.h"
#include "model/match_model.h"
#include "model/model_handle.h"
#include "platform/defaults_store.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/wrap_layouts.h"
#include "ui/controls/field_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/theme.h"

#include <QApplication>
#include <QDrag>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace k58 {

using looks_tab_parts::eyebrow;
using looks_tab_parts::textLooksTab;

namespace {

// Asks for the name of a new folder for a look; none when cancelled or left blank.
std::optional<std::string> askShelfName(QWidget* parent, const Look& look) {
    // The look's name goes into the label so the dialog says which look will move. exec() blocks
    // until the user answers, and a cancel gives the same nullopt as a blank name, so the caller
    // has one case to test.
    QInputDialog ask(parent);
    ask.setWindowTitle("New Folder");
    ask.setLabelText(QString::fromStdString("New folder for \u201C" + look.name + "\u201D"));
    ask.setOkButtonText("Create");
    ask.setCancelButtonText("Cancel");
    // QInputDialog has no setter for a placeholder, so its line edit is looked up among its
    // children, and the test covers the lookup finding none.
    if (auto* field = ask.findChild<QLineEdit*>()) field->setPlaceholderText("Folder name");
    if (ask.exec() != QDialog::Accepted) return std::nullopt;
    return LookListRules::shelfName(ask.textValue());
}

// The looks of one group or of My Looks, every row or tile painted by this one widget.
class LookCollection : public QWidget {
public:
    // The looks are taken by value and looks_ is not changed afterwards, so the indices in
    // hovered_, pressed_ and rects_ keep pointing at the same looks for the life of the widget. A
    // changed list is shown by building new collections in rebuildLooks.
    LookCollection(ModelState& model, LooksTab& tab, std::vector<Look> looks, bool mine, QWidget* parent)
        : QWidget(parent), model_(model), tab_(tab), looks_(std::move(looks)), mine_(mine) {
        setObjectName(mine_ ? "myLooks" : "lookGroup");
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // neither highlight nor preview a look.
        setMouseTracking(true);
        setAcceptDrops(mine_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto& binder = ModelBinder::of(model);
        // New thumbnails can change the tile aspect, which is read from the same map, so the
        // geometry is worked out again. A new pick moves nothing and needs just a repaint.
        binder.watch(this, core::lookThumbs, [this] { relayout(); });
        binder.watch(this, core::lookPick, [this] { update(); });
        // Passing this as the context ends the connection when the collection is destroyed, which
        // matters because the tab outlives the collections it replaces.
        QObject::connect(&tab, &LooksTab::layoutChanged, this, [this] { relayout(); });
    }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same itemRects as layout(), so the height asked for matches what is painted. The
    // column count comes from the tab's layout width and not from w, which gives each group the
    // same number of columns. Rounding up, say 100.2 to 101, keeps the last row from being cut.
    int heightForWidth(int w) const override {
        double h = 0;
        LookListRules::itemRects(looks_.size(), w, tab_.asList(), LookListRules::columns(tab_.layoutWidth()), aspect(), &h);
        return int(std::ceil(h));
    }
    // 260 is a nominal width for a first hint; a layout that honours heightForWidth asks again
    // with the real one.
    QSize sizeHint() const override { return {260, heightForWidth(260)}; }

protected:
    // The rects depend on the width. Clearing them is enough, because layout() fills them again on
    // the next paint or hit test.
    void resizeEvent(QResizeEvent*) override { rects_.clear(); }
    // Draws straight from the model's current pick and thumbnails, so a change there needs an
    // update() and no copy in this widget. rects[i] belongs to looks_[i], and selection wins over
    // hover where both apply.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto& rects = layout();
        const auto& pick = core_calls::lookPick(model_);
        for (std::size_t i = 0; i < looks_.size(); ++i) {
            const Look& l = looks_[i];
            const QRectF r(rects[i].origin.x, rects[i].origin.y, rects[i].size.width, rects[i].size.height);
            const bool selected = pick.id == l.id, hover = int(i) == hovered_;
            const QImage* thumb = nullptr;
            if (auto t = core_calls::lookThumbs(model_).find(l.id); t != core_calls::lookThumbs(model_).end()) thumb = &t->second;
            const QString name = QString::fromStdString((mine_ && l.favourite ? "\u2605 " : "") + l.name);
            if (tab_.asList()) {
                if (selected || hover) {
                    QPainterPath bg;
                    bg.addRoundedRect(r, 6, 6);
                    p.fillPath(bg, selected ? Theme::segOn() : Theme::pill());
                }
                // The picture is 28 by 19 points, and half its height, 9.5, is taken off the row's
                // centre to put it in the middle.
                QRectF pic(r.left() + 6, r.center().y() - 9.5, 28, 19);
                drawPicture(p, pic, thumb, 3);
                QString strength = selected ? QString::fromStdString(LookListRules::strengthText(pick.strength)) : "";
                QFont mono = Fonts::mono(11);
                // The 10 added points become a gap to the left of the strength, since the text is
                // drawn right-aligned in a box of this width.
                double sw = strength.isEmpty() ? 0 : QFontMetricsF(mono).horizontalAdvance(strength) + 10;
                QFont f = Fonts::p(12.5, selected ? FontWeight::medium : FontWeight::regular);
                p.setFont(f);
                p.setPen(selected || hover ? Theme::fg() : Theme::soft());
                // The name gets what the picture and strength leave. In a row from 0 to 260 with
                // sw 40, the picture ends at 34, the name runs from 44 to 214, and the strength
                // box from 214 to 254. Change this sum and the strength box below together, or the
                // two texts overlap.
                QRectF nameRect(pic.right() + 10, r.top(), r.right() - 6 - sw - pic.right() - 10, r.height());
                p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetricsF(f).elidedText(name, Qt::ElideRight, nameRect.width()));
                if (!strength.isEmpty()) {
                    p.setFont(mono);
                    p.setPen(Theme::dim());
                    p.drawText(QRectF(r.right() - 6 - sw, r.top(), sw, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                               strength);
                }
            } else {
                // The 18 points kept below the picture hold the name: a gap of 2 and a line of 16.
                // itemRects has to include them in the tile height.
                QRectF pic(r.left(), r.top(), r.width(), r.height() - 18);
                drawPicture(p, pic, thumb, 8);
                if (selected || hover) {
                    p.setPen(QPen(Theme::fg(), selected ? 2 : 1));
                    p.setBrush(Qt::NoBrush);
                    // A pen is centred on its path, so insetting by 1 keeps the 2 point frame of
                    // the selected tile within the picture's edge.
                    p.drawRoundedRect(pic.adjusted(1, 1, -1, -1), 8, 8);
                }
                QFont f = Fonts::p(11, selected ? FontWeight::medium : FontWeight::regular);
                p.setFont(f);
                p.setPen(selected ? Theme::fg() : Theme::soft());
                QRectF nameRect(r.left(), pic.bottom() + 2, r.width(), 16);
                p.drawText(nameRect, Qt::AlignCenter, QFontMetricsF(f).elidedText(name, Qt::ElideRight, r.width()));
            }
        }
    }
    // Index -1 stands for no look, so leaving the widget also ends the preview of the last one.
    void leaveEvent(QEvent*) override { setHovered(-1); }
    // Does two jobs: it moves the hover, and in My Looks it turns a held left press into a drag
    // once the pointer has gone far enough. Built-in looks stop after the first job.
    void mouseMoveEvent(QMouseEvent* e) override {
        setHovered(indexAt(e->position()));
        // The user's looks are put in order by dragging one onto another.
        if (!mine_ || pressed_ < 0 || !(e->buttons() & Qt::LeftButton)) return;
        // Below the system's drag distance the press still counts as a click, so a slightly
        // unsteady hand selects the look and does not move it.
        if ((e->position() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        const std::string id = looks_[std::size_t(pressed_)].id;
        // Cleared before exec(), which runs until the drop, so a later release cannot also select
        // the look that was dragged.
        pressed_ = -1;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(QString::fromStdString(id));
        drag->setMimeData(data);
        // The move itself is done by dropEvent, from the id carried as text; the result of exec()
        // is not needed here.
        drag->exec(Qt::MoveAction);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press in a gap between looks gives -1 and is ignored, so every index used below is
        // valid.
        int i = indexAt(e->position());
        if (i < 0) return;
        if (e->button() == Qt::LeftButton) {
            pressed_ = i;
            pressAt_ = e->position();
        } else if (e->button() == Qt::RightButton) {
            // exec() keeps this handler waiting until the menu closes, and the menu then deletes
            // itself through WA_DeleteOnClose.
            menuFor(looks_[std::size_t(i)])->exec(e->globalPosition().toPoint());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A click applies the look; a press that became a drag does not.
        const int i = pressed_;
        // Any button's release clears the press. Selecting then needs a left release over the look
        // that was pressed: pressing look 2 and letting go over look 3 does nothing.
        pressed_ = -1;
        if (e->button() == Qt::LeftButton && i >= 0 && i == indexAt(e->position()))
            core_calls::looksModel(model_).selectLook(looks_[std::size_t(i)].id);
    }
    // Any text is let in here, since the place and the id are judged later, in dragMoveEvent and
    // dropEvent.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (mine_ && e->mimeData()->hasText()) e->acceptProposedAction();
    }
    // Accepts just over a look, so the cursor shows that a gap is no place to drop.
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (mine_ && e->mimeData()->hasText() && indexAt(e->position()) >= 0) e->acceptProposedAction();
        else e->ignore();
    }
    // The text may come from another program or name a built-in look, so the id is checked against
    // the model's current looks before anything moves.
    void dropEvent(QDropEvent* e) override {
        const int target = indexAt(e->position());
        const std::string id = e->mimeData()->text().toStdString();
        if (!mine_ || target < 0 || !LookListRules::isOwnLook(core_calls::looksModel(model_).looks(), id)) {
            e->ignore();
            return;
        }
        // Both ends are passed as ids, because target is an index into the filtered looks shown
        // here and not a position in the model's list.
        core_calls::looksModel(model_).moveLook(id, looks_[std::size_t(target)].id);
        e->acceptProposedAction();
    }

private:
    // One ratio serves every tile, so the rows of the grid stay even whatever the shape of the
    // single thumbnails.
    double aspect() const {
        auto t = core_calls::lookThumbs(model_).find("");
        return LookListRules::tileAspect(t == core_calls::lookThumbs(model_).end() ? nullptr : &t->second);
    }
    // Returns the cached rects, computing them when their count differs from that of the looks.
    // That test notices nothing but an emptied cache, so whatever else changes the geometry has to
    // clear rects_ first, as resizeEvent and relayout do.
    const std::vector<Rect>& layout() {
        if (rects_.size() != looks_.size())
            rects_ = LookListRules::itemRects(looks_.size(), width(), tab_.asList(),
                                              LookListRules::columns(tab_.layoutWidth()), aspect(), nullptr);
        return rects_;
    }
    // updateGeometry() makes the parent layout ask for the height again. update() is needed as
    // well, because a new arrangement of the same size brings no resize event.
    void relayout() {
        rects_.clear();
        updateGeometry();
        update();
    }
    // The far edges are left out, so a point on a border shared by two looks belongs to one of
    // them: with rows at 0 to 30 and 30 to 60, y = 30 is in the second. Gaps give -1.
    int indexAt(QPointF at) {
        const auto& rects = layout();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            if (at.x() >= r.origin.x && at.x() < r.origin.x + r.size.width && at.y() >= r.origin.y &&
                at.y() < r.origin.y + r.size.height)
                return int(i);
        }
        return -1;
    }
    void setHovered(int i) {
        // Mouse moves within one look stop here, so the model hears about changes of look and not
        // about each pixel.
        if (i == hovered_) return;
        // A leave of one look never ends the preview of the next: the model checks the source.
        if (hovered_ >= 0) core_calls::looksModel(model_).hoverLook(std::nullopt, looks_[std::size_t(hovered_)].id);
        // The old look is ended before the new one begins. Going from look 2 to look 3 calls
        // hoverLook with none and the id of 2, then with the id of 3 twice: as the look to preview
        // and as the source.
        hovered_ = i;
        if (i >= 0) core_calls::looksModel(model_).hoverLook(looks_[std::size_t(i)].id, looks_[std::size_t(i)].id);
        update();
    }
    static void drawPicture(QPainter& p, const QRectF& r, const QImage* img, double radius) {
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        // The fill is the placeholder that stays visible while a look has no thumbnail.
        p.fillPath(clip, Theme::pill());
        if (!img || img->isNull()) return;
        p.save();
        p.setClipPath(clip);
        // The image covers the box and the overflow is clipped evenly. A 300 by 200 thumbnail in a
        // 28 by 19 box becomes 28.5 by 19, losing a quarter point at each side.
        QSizeF fill = QSizeF(img->size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center().x() - fill.width() / 2, r.center().y() - fill.height() / 2, fill.width(),
                           fill.height()),
                    *img);
        p.restore();
    }
    // Builds the menu afresh for each right click, so favourite, folders and version are those of
    // the moment. The actions hold their own copy of the look and a ModelHandle that they test
    // first, so they do not reach back into looks_.
    QMenu* menuFor(const Look& look) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        ModelHandle m(model_);
        // Built-in looks cannot be edited, filed or deleted from here, so their menu ends after
        // two entries.
        if (!look.isMine) {
            menu->addAction("Open in the Lab", [m, look] {
                if (m) core_calls::labModel(*m).openLookBuilder(look);
            });
            menu->addAction("Inspect LUT\u2026", [m, look] {
                if (m) core_calls::looksModel(*m).inspectLUT(look.id, std::nullopt);
            });
            return menu;
        }
        menu->addAction(look.favourite ? "Remove from Favourites" : "Add to Favourites", [m, look] {
            if (m) core_calls::looksModel(*m).toggleFavourite(look);
        });
        QMenu* folders = menu->addMenu("Move to Folder");
        folders->addAction("None", [m, look] {
            if (m) core_calls::looksModel(*m).setLookShelf(look, "");
        });
        for (const std::string& shelf : core_calls::looksModel(model_).lookShelves())
            folders->addAction(menuText(shelf), [m, look, shelf] {
                if (m) core_calls::looksModel(*m).setLookShelf(look, shelf);
            });
        folders->addSeparator();
        folders->addAction("New Folder\u2026", [this, m, look] {
            if (!m) return;
            // A cancelled or blank name leaves the look in the folder it has.
            if (auto name = askShelfName(this, look)) core_calls::looksModel(*m).setLookShelf(look, *name);
        });
        menu->addSeparator();
        menu->addAction("Edit Look\u2026", [m, look] {
            if (m) core_calls::looksModel(*m).editLook(look);
        });
        menu->addAction("Open in the Lab", [m, look] {
            if (m) core_calls::labModel(*m).openLookBuilder(look);
        });
        menu->addAction(QString::fromStdString("Versions (v" + look.version + ")\u2026"), [m, look] {
            if (m) core_calls::looksModel(*m).setVersionsLook(look);
        });
        menu->addAction("Inspect LUT\u2026", [m, look] {
            if (m) core_calls::looksModel(*m).inspectLUT(look.id, std::nullopt);
        });
        menu->addSeparator();
        menu->addAction(menuText("Delete \u201C" + look.name + "\u201D"), [m, look] {
            if (m) core_calls::looksModel(*m).deleteLook(look);
        });
        return menu;
    }

    ModelState& model_;
    LooksTab& tab_;
    // In My Looks these are the looks left by the filter, in display order, not the model's whole
    // list.
    std::vector<Look> looks_;
    // Turns on dragging, dropping and the favourite star. The context menu goes by the look's own
    // isMine instead.
    bool mine_;
    // Empty means out of date; otherwise one rect for each look, in the same order.
    std::vector<Rect> rects_;
    int hovered_ = -1;
    // The look under a left press that is still a possible click or drag, -1 when there is none.
    int pressed_ = -1;
    QPointF pressAt_;
};

}  // namespace

// Throws away the whole column and builds it again from the model, shelf_ and query_. What must
// survive a rebuild therefore belongs in the tab, not in the widgets made here.
void LooksTab::rebuildLooks() {
    while (QLayoutItem* item = looksColumn_->takeAt(0)) {
        // The layout item can go at once, but the widget is left to the event loop, since an event
        // of it or its children may still be running.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto& looks = core_calls::looksModel(model_).looks();
    // Makes a heading with an optional widget at its right. It returns the block and its column,
    // as the caller first fills the column and then adds the block to looksColumn_.
    auto block = [this](const QString& title, QWidget* right) {
        auto* w = new QWidget(looksHolder_);
        auto* v = columnLayout(w, {0, 0, 0, 0}, asList_ ? 4 : 10);
        auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 4);
        row->addWidget(textLooksTab(title, 11, FontWeight::medium, ThemeColour::dim, w));
        row->addStretch(1);
        if (right) row->addWidget(right);
        // Joining the row to the column makes w the parent of the row's widgets, so the + button,
        // created under looksHolder_, is deleted along with its block.
        v->addLayout(row);
        return std::make_pair(w, v);
    };
    // The built-in groups are shown whole; the search and the folder chips apply to My Looks
    // alone.
    for (auto& [group, items] : LookListRules::groups(looks)) {
        auto [w, v] = block(QString::fromStdString(group), nullptr);
        v->addWidget(new LookCollection(model_, *this, items, false, w));
        looksColumn_->addWidget(w);
    }
    // My Looks: its add menu, the hint card when empty, else the filter and the looks.
    auto* add = new QToolButton(looksHolder_);
    add->setText("+");
    add->setAutoRaise(true);
    add->setPopupMode(QToolButton::InstantPopup);
    followTheme(add, [add] {
        add->setStyleSheet(QString("QToolButton { color: %1; font-weight: 600; } QToolButton::menu-indicator { image: "
                                   "none; width: 0; }")
                               .arg(Theme::soft().name()));
    });
    add->setToolTip(commandTip("look.save", QStringLiteral("Save this edit as a look, or import .cube LUTs")));
    auto* menu = new QMenu(add);
    const MenuState here{model_, nullptr};
    // Takes an item from the command table and replaces its title when one is given, so the menu
    // can use a wording of its own while the command stays the same.
    auto use = [](std::string_view id, std::string title = {}) {
        MenuItem i = commandItem(command(id), false);
        if (!title.empty()) i.title = std::move(title);
        return i;
    };
    // The menu is filled in two calls with the import action added between them, because entries
    // appear in the order they are added.
    fillMenu(menu, {use("look.newInLab"), use("look.save", "Save This Edit as a Look\u2026")}, here);
    // Importing needs the window's file chooser: the menu bar's command has it.
    QAction* importCubes = menu->addAction(menuText(command("look.importCubes").title));
    connect(importCubes, &QAction::triggered, add, [add] {
        // The window's action is looked up at the click, not when the menu is built, and nothing
        // happens if it is absent or disabled.
        if (QAction* a = windowCommand(add, "look.importCubes"); a && a->isEnabled()) a->trigger();
    });
    MenuItem separator;
    separator.form = MenuItem::Form::separator;
    fillMenu(menu, {use("look.importLightroom"), use("look.blend"), separator, use("look.inspectLUT")}, here);
    add->setMenu(menu);
    auto [w, v] = block("My Looks", add);
    const auto mine = LookListRules::mine(looks);
    // This tests the unfiltered looks, so the hint card means that the user has none. A filter
    // that matches nothing gets its own message further down.
    if (mine.empty()) {
        auto* card = textLooksTab(commandTip("look.save", QStringLiteral("Save any edit as a look")) +
                                      QStringLiteral(" or drop .cube files here. Your looks export to Lightroom, Photoshop and Resolve."),
                          11.5, FontWeight::regular, ThemeColour::dim, w);
        card->setWordWrap(true);
        card->setContentsMargins(10, 10, 10, 10);
        followTheme(card, [card] {
            card->setStyleSheet(QString("QLabel { border: 1px dashed %1; border-radius: 8px; }").arg(Theme::line2().name()));
        });
        v->addWidget(card);
    } else {
        if (LookListRules::showsFilter(mine)) {
            auto* find = new QLineEdit(w);
            find->setPlaceholderText("Find a look");
            // Each rebuild makes a new field, so the query is put back from the tab. textEdited
            // reports typing but not setText, so this does not start another rebuild.
            find->setText(QString::fromStdString(query_));
            find->setFont(Fonts::p(12));
            connect(find, &QLineEdit::textEdited, this, [this](const QString& q) {
                query_ = q.toStdString();
                // Queued because the rebuild removes the very field that is sending this signal;
                // it starts once the signal has returned.
                QMetaObject::invokeMethod(this, [this] { rebuildLooks(); }, Qt::QueuedConnection);
            });
            v->addWidget(find);
            auto* chips = new QWidget(w);
            auto* flow = new FlowLayout(6, chips);
            auto chip = [&](const QString& title, std::optional<std::string> value) {
                auto* c = new GlassButton(title, ButtonLook::glass, chips);
                c->setCompact(true);
                // Compares two optionals, so with no shelf chosen the All chip, whose value is
                // nullopt, is the active one.
                c->setActive(shelf_ == value);
                connect(c, &QAbstractButton::clicked, this, [this, value] {
                    // Queued for the same reason as the search: changing the shelf may replace the
                    // chip that was clicked.
                    QMetaObject::invokeMethod(this, [this, value] { setShelf(value); }, Qt::QueuedConnection);
                });
                flow->addWidget(c);
            };
            chip("All", std::nullopt);
            // The star is passed as a shelf value, which filtered() takes to mean favourites and
            // not a folder.
            if (std::any_of(mine.begin(), mine.end(), [](const Look& l) { return l.favourite; }))
                chip("\u2605 Favourites", std::string("\u2605"));
            for (const std::string& s : LookListRules::shelves(mine)) chip(QString::fromStdString(s), s);
            v->addWidget(chips);
        }
        // The collection gets the filtered looks as its own copy, and mine is true, so they can be
        // reordered even while a filter is on.
        auto shown = LookListRules::filtered(mine, shelf_, query_);
        if (shown.empty()) v->addWidget(textLooksTab("No looks here.", 11.5, FontWeight::regular, ThemeColour::dim, w));
        else v->addWidget(new LookCollection(model_, *this, shown, true, w));
    }
    looksColumn_->addWidget(w);
}

}  // namespace k58
