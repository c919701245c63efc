#include "ui/inspector/looks_tab.h"
#include "ui/inspector/log_footage_banner.h"

#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/looks_model.h"
#include "model/match_model.h"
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
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace k58 {

// ---- rules ----

std::vector<std::pair<std::string, std::vector<Look>>> LookListRules::groups(const std::vector<Look>& looks) {
    std::vector<std::pair<std::string, std::vector<Look>>> out;
    for (const Look& l : looks) {
        if (l.isMine) continue;
        auto at = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == l.group; });
        if (at == out.end()) out.push_back({l.group, {l}});
        else at->second.push_back(l);
    }
    return out;
}

std::vector<Look> LookListRules::mine(const std::vector<Look>& looks) {
    std::vector<Look> out;
    for (const Look& l : looks)
        if (l.isMine) out.push_back(l);
    return out;
}

std::vector<Look> LookListRules::filtered(const std::vector<Look>& mine, const std::optional<std::string>& shelf,
                                          const std::string& query) {
    const QString q = QString::fromStdString(query);
    std::vector<Look> out;
    for (const Look& l : mine) {
        if (shelf && *shelf == "\u2605" && !l.favourite) continue;
        if (shelf && *shelf != "\u2605" && l.shelf != *shelf) continue;
        if (!q.isEmpty() && !QString::fromStdString(l.name).contains(q, Qt::CaseInsensitive) &&
            !QString::fromStdString(l.shelf).contains(q, Qt::CaseInsensitive))
            continue;
        out.push_back(l);
    }
    return out;
}

bool LookListRules::showsFilter(const std::vector<Look>& mine) {
    if (mine.size() >= 7) return true;
    return std::any_of(mine.begin(), mine.end(), [](const Look& l) { return l.favourite || !l.shelf.empty(); });
}

std::vector<std::string> LookListRules::shelves(const std::vector<Look>& mine) {
    std::set<std::string> names;
    for (const Look& l : mine)
        if (!l.shelf.empty()) names.insert(l.shelf);
    return {names.begin(), names.end()};
}

bool LookListRules::isOwnLook(const std::vector<Look>& looks, const std::string& id) {
    return std::any_of(looks.begin(), looks.end(), [&](const Look& l) { return l.isMine && l.id == id; });
}

std::optional<std::string> LookListRules::shelfName(const QString& typed) {
    qsizetype from = 0, to = typed.size();
    while (from < to && (typed[from] == u' ' || typed[from] == u'\t')) ++from;
    while (to > from && (typed[to - 1] == u' ' || typed[to - 1] == u'\t')) --to;
    if (from == to) return std::nullopt;
    return typed.mid(from, to - from).toStdString();
}

int LookListRules::columns(double width) { return width - 36 < 272 ? 2 : 3; }

double LookListRules::tileAspect(const QImage* thumb) {
    if (!thumb || thumb->isNull()) return 1;
    double ratio = double(thumb->width()) / std::max(1, thumb->height());
    return std::clamp(ratio, 0.66, 1.5);
}

std::string LookListRules::strengthText(double strength) { return panel_format::percent(strength); }

std::string LookListRules::noLookNote(const EditSettings& s) {
    std::string note = "No look applied. Pick one below.";
    if (!s.filmOn) return note;
    std::vector<std::string> on;
    if (s.grain > 0) on.push_back("grain");
    if (s.halation > 0) on.push_back("halation");
    if (s.bloom > 0) on.push_back("bloom");
    if (on.empty()) return note;
    std::string list = on.front();
    for (std::size_t i = 1; i < on.size(); ++i) list += (i + 1 == on.size() ? " and " : ", ") + on[i];
    return note + " Film stays on: " + list + " (the Film tab).";
}

std::vector<Rect> LookListRules::itemRects(std::size_t count, double width, bool asList, int columns, double aspect,
                                           double* height) {
    std::vector<Rect> out;
    if (asList) {
        for (std::size_t i = 0; i < count; ++i) out.push_back({{0, double(i) * 31}, {width, 30}});
        if (height) *height = count ? double(count) * 31 - 1 : 0;
        return out;
    }
    columns = std::max(1, columns);
    const double gap = 10, rowGap = 12;
    double w = std::max(10.0, (width - gap * (columns - 1)) / columns);
    double h = w / aspect + 18;  // the picture and its name below
    for (std::size_t i = 0; i < count; ++i) {
        int c = int(i % std::size_t(columns)), r = int(i / std::size_t(columns));
        out.push_back({{c * (w + gap), r * (h + rowGap)}, {w, h}});
    }
    std::size_t rows = (count + columns - 1) / columns;
    if (height) *height = rows ? double(rows) * (h + rowGap) - rowGap : 0;
    return out;
}

QAction* windowCommand(QWidget* from, std::string_view id) {
    if (!from) return nullptr;
    auto* window = qobject_cast<QMainWindow*>(from->window());
    if (!window || !window->menuBar()) return nullptr;
    const QString name = QString::fromUtf8(id.data(), qsizetype(id.size()));
    for (QAction* a : window->menuBar()->findChildren<QAction*>())
        if (a->objectName() == name && !a->menu()) return a;
    return nullptr;
}

namespace {

// A caption in the eyebrow style whose colour follows the theme.
QLabel* eyebrow(const QString& s, QWidget* parent) {
    QLabel* l = panelText(PanelText::eyebrow, s, parent);
    themeText(l, ThemeColour::dim);
    return l;
}

QHBoxLayout* plainRowLooksTab(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QLabel* textLooksTab(const QString& s, double size, FontWeight weight, ThemeColour colour, QWidget* parent) {
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::p(size, weight));
    themeText(l, colour);
    return l;
}

// Runs a window command (the menu bar's, which has the window around it) by its id.
void bindCommand(QAbstractButton* button, std::string_view id) {
    QObject::connect(button, &QAbstractButton::clicked, button, [button, id] {
        if (QAction* a = windowCommand(button, id); a && a->isEnabled()) a->trigger();
    });
}

// A wrapped text as tall as the tallest of the texts it may show (at most `lines` lines), so
// choosing another look never moves the list below it under the pointer.
class SteadyText : public QLabel {
public:
    SteadyText(std::function<QStringList()> texts, int lines, QWidget* parent)
        : QLabel(parent), texts_(std::move(texts)), lines_(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    void refit() {
        const int w = contentsRect().width();
        if (w <= 0) return;
        // Measured as the label lays its text out, on a label of its own that no layout holds.
        QLabel probe;
        probe.setTextFormat(Qt::PlainText);
        probe.setWordWrap(true);
        probe.setFont(font());
        probe.setText(QStringLiteral("X"));
        const int one = probe.heightForWidth(w);
        int h = one;
        for (const QString& t : texts_()) {
            probe.setText(t);
            h = std::max(h, probe.heightForWidth(w));
        }
        QStringList rows;
        for (int i = 0; i < lines_; ++i) rows << QStringLiteral("X");
        probe.setText(rows.join(QLatin1Char('\n')));
        h = std::min(h, probe.heightForWidth(w)) + contentsMargins().top() + contentsMargins().bottom();
        if (minimumHeight() != h) setMinimumHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        if (e->size().width() != e->oldSize().width()) refit();
    }

private:
    std::function<QStringList()> texts_;
    int lines_;
};

// A tile that runs a command: enabled while the command is, so a tile whose sheet this build
// does not have stays off instead of raising a flag that nothing answers.
// A tile of a command; while the command is off, its tooltip says why (`whyOff`) in place
// of what it does.
void bindTile(ModelState& model, QAbstractButton* tile, std::string_view id, const QString& whyOff) {
    const Command& c = command(id);
    QPointer<ModelState> m(&model);
    const QString help = tile->toolTip();
    const auto refresh = [tile, &c, m, help, whyOff] {
        if (!m) return;
        const bool on = c.enabledIn(MenuState{*m, nullptr});
        tile->setEnabled(on);
        const QString tip = on || whyOff.isEmpty() ? help : whyOff;
        if (tile->toolTip() != tip) tile->setToolTip(tip);
    };
    refresh();
    for (auto signal : {&ModelState::photosChanged, &ModelState::looksChanged, &ModelState::editChanged,
                        &ModelState::sheetsChanged, &ModelState::windowChanged})
        QObject::connect(&model, signal, tile, [refresh](ModelState::Prop) { refresh(); });
    // The window's own action runs it where there is one: it has the window around it.
    QObject::connect(tile, &QAbstractButton::clicked, tile, [tile, &c, m] {
        if (!m) return;
        if (QAction* a = windowCommand(tile, c.id)) {
            if (a->isEnabled()) a->trigger();
            return;
        }
        const MenuState state{*m, nullptr};
        if (c.enabledIn(state)) c.action(state);
    });
}

// Asks for the name of a new folder for a look; none when cancelled or left blank.
std::optional<std::string> askShelfName(QWidget* parent, const Look& look) {
    QInputDialog ask(parent);
    ask.setWindowTitle("New Folder");
    ask.setLabelText(QString::fromStdString("New folder for \u201C" + look.name + "\u201D"));
    ask.setOkButtonText("Create");
    ask.setCancelButtonText("Cancel");
    if (auto* field = ask.findChild<QLineEdit*>()) field->setPlaceholderText("Folder name");
    if (ask.exec() != QDialog::Accepted) return std::nullopt;
    return LookListRules::shelfName(ask.textValue());
}

// The looks of one group or of My Looks, every row or tile painted by this one widget.
class LookCollection : public QWidget {
public:
    LookCollection(ModelState& model, LooksTab& tab, std::vector<Look> looks, bool mine, QWidget* parent)
        : QWidget(parent), model_(model), tab_(tab), looks_(std::move(looks)), mine_(mine) {
        setObjectName(mine_ ? "myLooks" : "lookGroup");
        setMouseTracking(true);
        setAcceptDrops(mine_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto& binder = ModelBinder::of(model);
        binder.watch(this, ModelState::Prop::lookThumbs, [this] { relayout(); });
        binder.watch(this, ModelState::Prop::lookPick, [this] { update(); });
        QObject::connect(&tab, &LooksTab::layoutChanged, this, [this] { relayout(); });
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        double h = 0;
        LookListRules::itemRects(looks_.size(), w, tab_.asList(), LookListRules::columns(tab_.layoutWidth()), aspect(), &h);
        return int(std::ceil(h));
    }
    QSize sizeHint() const override { return {260, heightForWidth(260)}; }

protected:
    void resizeEvent(QResizeEvent*) override { rects_.clear(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto& rects = layout();
        const auto& pick = model_.lookPick();
        for (std::size_t i = 0; i < looks_.size(); ++i) {
            const Look& l = looks_[i];
            const QRectF r(rects[i].origin.x, rects[i].origin.y, rects[i].size.width, rects[i].size.height);
            const bool selected = pick.id == l.id, hover = int(i) == hovered_;
            const QImage* thumb = nullptr;
            if (auto t = model_.lookThumbs().find(l.id); t != model_.lookThumbs().end()) thumb = &t->second;
            const QString name = QString::fromStdString((mine_ && l.favourite ? "\u2605 " : "") + l.name);
            if (tab_.asList()) {
                if (selected || hover) {
                    QPainterPath bg;
                    bg.addRoundedRect(r, 6, 6);
                    p.fillPath(bg, selected ? Theme::segOn() : Theme::pill());
                }
                QRectF pic(r.left() + 6, r.center().y() - 9.5, 28, 19);
                drawPicture(p, pic, thumb, 3);
                QString strength = selected ? QString::fromStdString(LookListRules::strengthText(pick.strength)) : "";
                QFont mono = Fonts::mono(11);
                double sw = strength.isEmpty() ? 0 : QFontMetricsF(mono).horizontalAdvance(strength) + 10;
                QFont f = Fonts::p(12.5, selected ? FontWeight::medium : FontWeight::regular);
                p.setFont(f);
                p.setPen(selected || hover ? Theme::fg() : Theme::soft());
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
                QRectF pic(r.left(), r.top(), r.width(), r.height() - 18);
                drawPicture(p, pic, thumb, 8);
                if (selected || hover) {
                    p.setPen(QPen(Theme::fg(), selected ? 2 : 1));
                    p.setBrush(Qt::NoBrush);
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
    void leaveEvent(QEvent*) override { setHovered(-1); }
    void mouseMoveEvent(QMouseEvent* e) override {
        setHovered(indexAt(e->position()));
        // The user's looks are put in order by dragging one onto another.
        if (!mine_ || pressed_ < 0 || !(e->buttons() & Qt::LeftButton)) return;
        if ((e->position() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        const std::string id = looks_[std::size_t(pressed_)].id;
        pressed_ = -1;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(QString::fromStdString(id));
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    }
    void mousePressEvent(QMouseEvent* e) override {
        int i = indexAt(e->position());
        if (i < 0) return;
        if (e->button() == Qt::LeftButton) {
            pressed_ = i;
            pressAt_ = e->position();
        } else if (e->button() == Qt::RightButton) {
            menuFor(looks_[std::size_t(i)])->exec(e->globalPosition().toPoint());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A click applies the look; a press that became a drag does not.
        const int i = pressed_;
        pressed_ = -1;
        if (e->button() == Qt::LeftButton && i >= 0 && i == indexAt(e->position()))
            model_.looksModel().selectLook(looks_[std::size_t(i)].id);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (mine_ && e->mimeData()->hasText()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (mine_ && e->mimeData()->hasText() && indexAt(e->position()) >= 0) e->acceptProposedAction();
        else e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        const int target = indexAt(e->position());
        const std::string id = e->mimeData()->text().toStdString();
        if (!mine_ || target < 0 || !LookListRules::isOwnLook(model_.looks(), id)) {
            e->ignore();
            return;
        }
        model_.looksModel().moveLook(id, looks_[std::size_t(target)].id);
        e->acceptProposedAction();
    }

private:
    double aspect() const {
        auto t = model_.lookThumbs().find("");
        return LookListRules::tileAspect(t == model_.lookThumbs().end() ? nullptr : &t->second);
    }
    const std::vector<Rect>& layout() {
        if (rects_.size() != looks_.size())
            rects_ = LookListRules::itemRects(looks_.size(), width(), tab_.asList(),
                                              LookListRules::columns(tab_.layoutWidth()), aspect(), nullptr);
        return rects_;
    }
    void relayout() {
        rects_.clear();
        updateGeometry();
        update();
    }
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
        if (i == hovered_) return;
        // A leave of one look never ends the preview of the next: the model checks the source.
        if (hovered_ >= 0) model_.looksModel().hoverLook(std::nullopt, looks_[std::size_t(hovered_)].id);
        hovered_ = i;
        if (i >= 0) model_.looksModel().hoverLook(looks_[std::size_t(i)].id, looks_[std::size_t(i)].id);
        update();
    }
    static void drawPicture(QPainter& p, const QRectF& r, const QImage* img, double radius) {
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.fillPath(clip, Theme::pill());
        if (!img || img->isNull()) return;
        p.save();
        p.setClipPath(clip);
        QSizeF fill = QSizeF(img->size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center().x() - fill.width() / 2, r.center().y() - fill.height() / 2, fill.width(),
                           fill.height()),
                    *img);
        p.restore();
    }
    QMenu* menuFor(const Look& look) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ModelState> m(&model_);
        if (!look.isMine) {
            menu->addAction("Open in the Lab", [m, look] {
                if (m) m->labModel().openLookBuilder(look);
            });
            menu->addAction("Inspect LUT\u2026", [m, look] {
                if (m) m->looksModel().inspectLUT(look.id, std::nullopt);
            });
            return menu;
        }
        menu->addAction(look.favourite ? "Remove from Favourites" : "Add to Favourites", [m, look] {
            if (m) m->looksModel().toggleFavourite(look);
        });
        QMenu* folders = menu->addMenu("Move to Folder");
        folders->addAction("None", [m, look] {
            if (m) m->looksModel().setLookShelf(look, "");
        });
        for (const std::string& shelf : model_.looksModel().lookShelves())
            folders->addAction(menuText(shelf), [m, look, shelf] {
                if (m) m->looksModel().setLookShelf(look, shelf);
            });
        folders->addSeparator();
        folders->addAction("New Folder\u2026", [this, m, look] {
            if (!m) return;
            if (auto name = askShelfName(this, look)) m->looksModel().setLookShelf(look, *name);
        });
        menu->addSeparator();
        menu->addAction("Edit Look\u2026", [m, look] {
            if (m) m->looksModel().editLook(look);
        });
        menu->addAction("Open in the Lab", [m, look] {
            if (m) m->labModel().openLookBuilder(look);
        });
        menu->addAction(QString::fromStdString("Versions (v" + look.version + ")\u2026"), [m, look] {
            if (m) m->setVersionsLook(look);
        });
        menu->addAction("Inspect LUT\u2026", [m, look] {
            if (m) m->looksModel().inspectLUT(look.id, std::nullopt);
        });
        menu->addSeparator();
        menu->addAction(menuText("Delete \u201C" + look.name + "\u201D"), [m, look] {
            if (m) m->looksModel().deleteLook(look);
        });
        return menu;
    }

    ModelState& model_;
    LooksTab& tab_;
    std::vector<Look> looks_;
    bool mine_;
    std::vector<Rect> rects_;
    int hovered_ = -1;
    int pressed_ = -1;
    QPointF pressAt_;
};

// A wide create tile or a small tile of the look tools.
class ToolTile : public QAbstractButton {
public:
    ToolTile(const char* symbol, const QString& title, const QString& subtitle, bool wide, QWidget* parent)
        : QAbstractButton(parent), icon_(symbolIcon(symbol, Theme::soft())), subtitle_(subtitle), wide_(wide) {
        setText(title);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(subtitle.isEmpty() ? title : title + ": " + subtitle);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setBusy(bool busy) {
        busy_ = busy;
        setEnabled(!busy);
        update();
    }
    QSize sizeHint() const override { return {wide_ ? 220 : 90, wide_ ? 52 : 52}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled() && !busy_) p.setOpacity(0.4);
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Theme::fg();
        fill.setAlphaF(underMouse() ? 0.12f : 0.07f);
        p.setPen(QPen(Theme::line2(), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, wide_ ? 12 : 11, wide_ ? 12 : 11);
        if (wide_) {
            QPointF c(r.left() + 12 + 14, r.center().y());
            QColor circle = Theme::fg();
            circle.setAlphaF(0.1f);
            p.setPen(Qt::NoPen);
            p.setBrush(circle);
            p.drawEllipse(c, 14, 14);
            if (busy_) {
                p.setPen(QPen(Theme::soft(), 2));
                p.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 14), 90 * 16, 270 * 16);
            } else if (!icon_.isNull()) {
                icon_.paint(&p, QRect(int(c.x()) - 8, int(c.y()) - 8, 16, 16));
            }
            QFont t = Fonts::p(12.5, FontWeight::semibold), s = Fonts::p(10.5);
            double x = c.x() + 14 + 10, w = r.right() - 8 - x;
            p.setPen(Theme::fg());
            p.setFont(t);
            p.drawText(QRectF(x, r.top() + 8, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(t).elidedText(text(), Qt::ElideRight, w));
            p.setPen(Theme::dim());
            p.setFont(s);
            p.drawText(QRectF(x, r.top() + 26, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(s).elidedText(subtitle_, Qt::ElideRight, w));
        } else {
            if (!icon_.isNull()) icon_.paint(&p, QRect(int(r.center().x()) - 9, int(r.top()) + 8, 18, 18));
            QFont t = Fonts::p(11, FontWeight::medium);
            p.setFont(t);
            p.setPen(Theme::fg());
            p.drawText(QRectF(r.left() + 4, r.bottom() - 22, r.width() - 8, 18), Qt::AlignCenter,
                       QFontMetricsF(t).elidedText(text(), Qt::ElideRight, r.width() - 8));
        }
    }

private:
    QIcon icon_;
    QString subtitle_;
    bool wide_;
    bool busy_ = false;
};

// A collapsible look-tools section whose open state is a user default.
PanelSection* toolSection(DefaultsStore& defaults, const QString& title, const char* key, bool fallback,
                          QWidget* parent) {
    auto* s = new PanelSection(title, std::string(), parent);
    SectionHeaderState st;
    st.open = defaults.boolean(key).value_or(fallback);
    s->setState(st);
    QObject::connect(s, &PanelSection::openToggled, s, [s, key, &defaults](bool open) {
        defaults.set(key, open);
        SectionHeaderState now = s->state();
        now.open = open;
        s->setState(now);
    });
    return s;
}

}  // namespace

LooksTab::LooksTab(ModelState& model, std::optional<double> width, QWidget* parent)
    : QWidget(parent), model_(model), width_(width) {
    setObjectName("looksTab");
    asList_ = model_.defaults().boolean("lookListStyle").value_or(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QPointer<ModelState> m(&model_);

    // The look being edited.
    auto* banner = new QWidget(this);
    banner->setObjectName("lookBanner");
    auto* b = new QVBoxLayout(banner);
    b->setContentsMargins(12, 12, 12, 12);
    b->setSpacing(10);
    auto* editing = textLooksTab({}, 13, FontWeight::semibold, ThemeColour::fg, banner);
    b->addWidget(editing);
    auto* hint = textLooksTab("Change Strength, Shape, Curve, grading or the mixer, then update the look.", 12,
                      FontWeight::regular, ThemeColour::soft, banner);
    hint->setWordWrap(true);
    b->addWidget(hint);
    auto* buttons = plainRowLooksTab(8);
    auto* update = new GlassButton("Update look", ButtonLook::glass, banner);
    update->setCompact(true);
    update->setProminent(true);
    auto* cancel = new GlassButton("Cancel", ButtonLook::glass, banner);
    cancel->setCompact(true);
    connect(update, &QAbstractButton::clicked, this, [m] {
        if (m) m->looksModel().finishEditingLook(true);
    });
    connect(cancel, &QAbstractButton::clicked, this, [m] {
        if (m) m->looksModel().finishEditingLook(false);
    });
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    b->addLayout(buttons);
    banner->setAutoFillBackground(true);
    followTheme(banner, [banner] {
        QPalette bp = banner->palette();
        bp.setColor(QPalette::Window, Theme::pill());
        banner->setPalette(bp);
    });
    ModelBinder::of(model_).watch(banner, ModelState::Prop::editingLook, [m, banner, editing] {
        if (!m) return;
        banner->setVisible(m->editingLook().has_value());
        if (m->editingLook()) editing->setText(QString::fromStdString("Editing \u201C" + m->editingLook()->name + "\u201D"));
    });
    column->addWidget(banner);
    // A log clip shown as it is: a look on it would be made on the wrong picture.
    column->addWidget(new LogFootageBanner(model_, this));
    column->addWidget(currentLook());

    // The "Looks" header with the list and tiles buttons.
    auto* header = new QWidget(this);
    auto* h = plainRowLooksTab(2);
    header->setLayout(h);
    h->addWidget(eyebrow("Looks", header));
    h->addStretch(1);
    auto* list = new GlassButton(QString(), ButtonLook::icon, header);
    list->setIcon(symbolIcon("list.bullet", Theme::soft()));
    if (list->icon().isNull()) list->setText("\u2630");
    list->setToolTip("Show looks as a list");
    auto* tiles = new GlassButton(QString(), ButtonLook::icon, header);
    tiles->setIcon(symbolIcon("square.grid.2x2", Theme::soft()));
    if (tiles->icon().isNull()) tiles->setText("\u25A6");
    tiles->setToolTip("Show looks as tiles");
    connect(list, &QAbstractButton::clicked, this, [this] { setAsList(true); });
    connect(tiles, &QAbstractButton::clicked, this, [this] { setAsList(false); });
    auto marks = [this, list, tiles] {
        list->setActive(asList_);
        tiles->setActive(!asList_);
    };
    marks();
    connect(this, &LooksTab::layoutChanged, this, marks);
    h->addWidget(list);
    h->addWidget(tiles);
    column->addWidget(header);

    looksHolder_ = new QWidget(this);
    looksColumn_ = new QVBoxLayout(looksHolder_);
    looksColumn_->setContentsMargins(0, 0, 0, 0);
    looksColumn_->setSpacing(16);
    column->addWidget(looksHolder_);
    ModelBinder::of(model_).watch(looksHolder_, ModelState::Prop::looks, [this] { rebuildLooks(); });
    column->addWidget(lookTools());
    column->addStretch(1);
}

double LooksTab::layoutWidth() const { return width_.value_or(model_.panelWidth()); }

void LooksTab::setAsList(bool list) {
    if (list == asList_) return;
    asList_ = list;
    model_.defaults().set("lookListStyle", list);
    Q_EMIT layoutChanged();
}

void LooksTab::setShelf(std::optional<std::string> shelf) {
    if (shelf == shelf_) return;
    shelf_ = std::move(shelf);
    rebuildLooks();
}

void LooksTab::setQuery(const QString& query) {
    if (query.toStdString() == query_) return;
    query_ = query.toStdString();
    rebuildLooks();
}

QWidget* LooksTab::currentLook() {
    auto* block = new QWidget(this);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(eyebrow("Look", block));
    QPointer<ModelState> looks(&model_);
    auto* name = new SteadyText(
        [looks] {
            QStringList out{QStringLiteral("Original")};
            if (looks)
                for (const Look& l : looks->looks()) out << QString::fromStdString(l.name);
            return out;
        },
        2, block);
    name->setFont(Fonts::p(18, FontWeight::regular));
    themeText(name, ThemeColour::fg);
    name->setObjectName("lookName");
    v->addWidget(name);
    auto* note = new SteadyText(
        [looks] {
            EditSettings filmOn;
            filmOn.filmOn = true;
            filmOn.grain = filmOn.halation = filmOn.bloom = 1;
            QStringList out{QString::fromStdString(LookListRules::noLookNote(filmOn))};
            if (looks)
                for (const Look& l : looks->looks()) out << QString::fromStdString(l.note);
            return out;
        },
        5, block);
    note->setFont(Fonts::p(12, FontWeight::regular));
    themeText(note, ThemeColour::dim);
    note->setObjectName("lookNote");
    v->addWidget(note);
    ModelBinder::of(model_).watch(block, ModelState::Prop::looks, [name, note] {
        name->refit();
        note->refit();
    });
    auto* rowHolder = new QWidget(block);
    auto* row = new FlowLayout(6, rowHolder);
    row->setContentsMargins(0, 4, 0, 0);
    auto* build = new GlassButton("Build on This Look", ButtonLook::glass, block);
    build->setCompact(true);
    build->setIcon(symbolIcon("square.3.layers.3d", Theme::soft()));
    build->setToolTip("Open the Lab with this look (at its strength) and this photo's shaping as layers, to build on "
                      "(the Lab builds looks from layers)");
    bindCommand(build, "look.buildFromPhoto");
    auto* lab = new GlassButton("Lab", ButtonLook::glass, block);
    lab->setCompact(true);
    lab->setToolTip("Open the Lab: stack looks, adjustments and colour layers, then save the result as a look "
                    "(Ctrl+Alt+B)");
    bindCommand(lab, "look.lab");
    row->addWidget(build);
    row->addWidget(lab);
    v->addWidget(rowHolder);

    // The strength row and "Apply to", while a look is applied.
    auto* applied = tabColumn(block);
    static_cast<QVBoxLayout*>(applied->layout())->setSpacing(16);
    auto* strengthRow = new QWidget(applied);
    auto* sr = plainRowLooksTab(10);
    strengthRow->setLayout(sr);
    sr->addWidget(editSlider(model_, "strength", strengthRow), 1);
    auto* none = new GlassButton("None", ButtonLook::ghost, strengthRow);
    none->setFixedWidth(58);
    none->setToolTip("Remove the look");
    QPointer<ModelState> m(&model_);
    connect(none, &QAbstractButton::clicked, this, [m] {
        if (m) m->looksModel().selectLook(std::nullopt);
    });
    sr->addWidget(none, 0, Qt::AlignBottom);
    applied->layout()->addWidget(strengthRow);
    auto* target = tabColumn(applied);
    static_cast<QVBoxLayout*>(target->layout())->setSpacing(6);
    auto* applyRow = new QWidget(target);
    auto* ar = plainRowLooksTab(6);
    applyRow->setLayout(ar);
    ar->addWidget(textLooksTab("Apply to", 12.5, FontWeight::regular, ThemeColour::soft, applyRow));
    ar->addStretch(1);
    auto* busy = new QProgressBar(applyRow);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(36, 6);
    showWhile(model_, busy, ModelState::Prop::maskLoading, [](const ModelState& a) { return a.maskLoading(); });
    ar->addWidget(busy);
    target->layout()->addWidget(applyRow);
    auto* picker = enumChoice(model_, &EditSettings::lookTarget, false, target, 11);
    picker->setToolTip("Keep the look off the main subject, or only on it. The subject is found automatically.");
    target->layout()->addWidget(picker);
    showWhile(model_, target, ModelState::Prop::info, [](const ModelState& a) { return !(a.info() && a.info()->isVideo); });
    applied->layout()->addWidget(target);
    showWhile(model_, applied, ModelState::Prop::lookPick, [](const ModelState& a) { return a.lookPick().id.has_value(); });
    // Its place is kept while no look is applied: the first look chosen leaves the list where it was.
    QSizePolicy keep = applied->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    applied->setSizePolicy(keep);
    // The place kept is measured again when "Apply to" comes or goes (a clip has none): a
    // hidden block's layout is not redone by itself, and the place kept for a photo made the
    // list jump up by that row at the first look chosen on a clip.
    ModelBinder::of(model_).watch(applied, ModelState::Prop::info, [applied] {
        if (applied->layout()) applied->layout()->invalidate();
        applied->updateGeometry();
    });
    v->addSpacing(10);
    v->addWidget(applied);

    const auto showLook = [m, name, note, build, lab] {
        if (!m) return;
        auto look = m->look(m->lookPick().id);
        name->setText(look ? QString::fromStdString(look->name) : QString("Original"));
        const QString said = look && !look->note.empty() ? QString::fromStdString(look->note)
                             : look ? QString("No look applied. Pick one below.")
                                    : QString::fromStdString(LookListRules::noLookNote(m->settings()));
        if (note->text() != said) note->setText(said);
        bool on = m->lookPick().id.has_value();
        build->setVisible(on);
        lab->setIcon(symbolIcon(on ? "arrow.up.right" : "square.3.layers.3d", Theme::soft()));
    };
    ModelBinder::of(model_).watch(block, ModelState::Prop::lookPick, showLook);
    // Film left on after the look was taken off, or turned off since: the note follows.
    ModelBinder::of(model_).watch(note, ModelState::Prop::settings, [m, note] {
        if (!m || m->look(m->lookPick().id)) return;
        const QString said = QString::fromStdString(LookListRules::noLookNote(m->settings()));
        if (note->text() != said) note->setText(said);
    });
    return block;
}

void LooksTab::rebuildLooks() {
    while (QLayoutItem* item = looksColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto& looks = model_.looks();
    auto block = [this](const QString& title, QWidget* right) {
        auto* w = new QWidget(looksHolder_);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(asList_ ? 4 : 10);
        auto* row = plainRowLooksTab(4);
        row->addWidget(textLooksTab(title, 11, FontWeight::medium, ThemeColour::dim, w));
        row->addStretch(1);
        if (right) row->addWidget(right);
        v->addLayout(row);
        return std::make_pair(w, v);
    };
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
    add->setToolTip("Save this edit as a look, or import .cube LUTs (Ctrl+L)");
    auto* menu = new QMenu(add);
    const MenuState here{model_, nullptr};
    auto use = [](std::string_view id, std::string title = {}) {
        MenuItem i = commandItem(command(id), false);
        if (!title.empty()) i.title = std::move(title);
        return i;
    };
    fillMenu(menu, {use("look.newInLab"), use("look.save", "Save This Edit as a Look\u2026")}, here);
    // Importing needs the window's file chooser: the menu bar's command has it.
    QAction* importCubes = menu->addAction(menuText(command("look.importCubes").title));
    connect(importCubes, &QAction::triggered, add, [add] {
        if (QAction* a = windowCommand(add, "look.importCubes"); a && a->isEnabled()) a->trigger();
    });
    MenuItem separator;
    separator.form = MenuItem::Form::separator;
    fillMenu(menu, {use("look.importLightroom"), use("look.blend"), separator, use("look.inspectLUT")}, here);
    add->setMenu(menu);
    auto [w, v] = block("My Looks", add);
    const auto mine = LookListRules::mine(looks);
    if (mine.empty()) {
        auto* card = textLooksTab("Save any edit as a look (Ctrl+L) or drop .cube files here. Your looks export to Lightroom, "
                          "Photoshop and Resolve.",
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
            find->setText(QString::fromStdString(query_));
            find->setFont(Fonts::p(12));
            connect(find, &QLineEdit::textEdited, this, [this](const QString& q) {
                query_ = q.toStdString();
                QMetaObject::invokeMethod(this, [this] { rebuildLooks(); }, Qt::QueuedConnection);
            });
            v->addWidget(find);
            auto* chips = new QWidget(w);
            auto* flow = new FlowLayout(6, chips);
            auto chip = [&](const QString& title, std::optional<std::string> value) {
                auto* c = new GlassButton(title, ButtonLook::glass, chips);
                c->setCompact(true);
                c->setActive(shelf_ == value);
                connect(c, &QAbstractButton::clicked, this, [this, value] {
                    QMetaObject::invokeMethod(this, [this, value] { setShelf(value); }, Qt::QueuedConnection);
                });
                flow->addWidget(c);
            };
            chip("All", std::nullopt);
            if (std::any_of(mine.begin(), mine.end(), [](const Look& l) { return l.favourite; }))
                chip("\u2605 Favourites", std::string("\u2605"));
            for (const std::string& s : LookListRules::shelves(mine)) chip(QString::fromStdString(s), s);
            v->addWidget(chips);
        }
        auto shown = LookListRules::filtered(mine, shelf_, query_);
        if (shown.empty()) v->addWidget(textLooksTab("No looks here.", 11.5, FontWeight::regular, ThemeColour::dim, w));
        else v->addWidget(new LookCollection(model_, *this, shown, true, w));
    }
    looksColumn_->addWidget(w);
}

QWidget* LooksTab::lookTools() {
    auto* tools = tabColumn(this);
    auto* col = static_cast<QVBoxLayout*>(tools->layout());
    auto* caption = eyebrow("Look tools", tools);
    caption->setContentsMargins(0, 0, 0, 2);
    col->addWidget(caption);
    auto* rule = new QWidget(tools);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    followTheme(rule, [rule] {
        QPalette rp = rule->palette();
        rp.setColor(QPalette::Window, Theme::line());
        rule->setPalette(rp);
    });
    col->addWidget(rule);
    QPointer<ModelState> m(&model_);

    auto* shape = toolSection(model_.defaults(), "Shape this look", "lookSection.shape", true, tools);
    shape->setObjectName("shapeLook");
    const SliderName shaping[] = {"warmth", "fade", "skin"};
    for (SliderName f : shaping) shape->content()->addWidget(editSlider(model_, f, shape));
    auto* variations = new GlassButton(QString(), ButtonLook::glass, shape);
    variations->setCompact(true);
    bindButton(variations, "look.variations", model_, nullptr, false);
    shape->content()->addWidget(variations, 0, Qt::AlignLeft);
    ModelBinder::of(model_).watch(shape, ModelState::Prop::lookPick, [m, shape] {
        if (!m) return;
        shape->setVisible(m->lookPick().id.has_value());
        SectionHeaderState st = shape->state();
        st.changed = m->lookPick().shaped;
        if (!(st == shape->state())) shape->setState(st);
    });
    col->addWidget(shape);

    auto* create = toolSection(model_.defaults(), "Create a look", "lookSection.create", false, tools);
    auto* labTile = new ToolTile("square.3.layers.3d", "Lab", "Stack and blend layers into a look", true, create);
    labTile->setToolTip("Build a look from layers: looks, adjustments, colour fills and gradients, with blend modes, "
                        "tone and colour ranges, dials and variations (Ctrl+Alt+B)");
    bindCommand(labTile, "look.lab");
    create->content()->addWidget(labTile);
    auto* grid = new QWidget(create);
    auto* g = new RowOrWrapLayout(8, 2, true, grid);
    struct CreateSpec {
        const char* symbol;
        const char* title;
        const char* subtitle;
        const char* command;
        ModelState::Prop busy;
        const char* help;
    };
    const CreateSpec specs[] = {
        {"eyedropper.halffull", "Match a photo", "From any image", "look.matchPhoto", ModelState::Prop::matching,
         "Pick any photo (a film still, a print, a photographer you love) and get a look that moves this photo's "
         "colour toward it"},
        {"square.stack.3d.up", "Learn a style", "From several photos", "look.learnStyle",
         ModelState::Prop::learningStyle, "Pick several photos in one style; K-58 learns what they share and fits it to this shoot"},
        {"film", "Film scan", "From film + digital", "look.calibrate", ModelState::Prop::calibrating,
         "Shoot the same scene on film and digital, pick the scan: the look is built from the real film"},
        {"square.and.arrow.down", "Import a LUT", "From a .cube file", "look.importCubes", ModelState::Prop::count,
         "Bring in any .cube LUT as a look you can shape and export (or drop .cube files on the window)"},
    };
    for (const CreateSpec& s : specs) {
        auto* tile = new ToolTile(s.symbol, s.title, s.subtitle, true, grid);
        tile->setToolTip(s.help);
        bindCommand(tile, s.command);
        if (s.busy != ModelState::Prop::count) {
            ModelState::Prop prop = s.busy;
            ModelBinder::of(model_).watch(tile, prop, [m, tile, prop] {
                if (!m) return;
                bool busy = prop == ModelState::Prop::matching        ? m->matching()
                            : prop == ModelState::Prop::learningStyle ? m->learningStyle()
                                                                    : m->calibrating();
                tile->setBusy(busy);
            });
        }
        g->addWidget(tile);
    }
    create->content()->addWidget(grid);
    col->addWidget(create);

    auto smallRow = [&](PanelSection* section, const std::vector<std::tuple<const char*, const char*, const char*>>& list) {
        auto* row = new QWidget(section);
        auto* r = new RowOrWrapLayout(8, 2, true, row);
        std::vector<ToolTile*> out;
        for (const auto& [symbol, title, help] : list) {
            auto* tile = new ToolTile(symbol, title, {}, false, row);
            tile->setToolTip(help);
            r->addWidget(tile);
            out.push_back(tile);
        }
        section->content()->addWidget(row);
        return out;
    };
    auto* elsewhere = toolSection(model_.defaults(), "Use it elsewhere", "lookSection.elsewhere", false, tools);
    auto use = smallRow(elsewhere, {{"camera.aperture", "Lightroom", "Install this look (with your changes) as a Lightroom profile and preset"},
                                    {"square.and.arrow.up", "Export look", ".cube for Photoshop and Resolve, plus a Lightroom profile and preset"},
                                    {"film.stack", "Video LUTs", "This grade as LUTs for Resolve, Final Cut and Premiere, for Rec.709 or log footage"},
                                    {"camera.viewfinder", "Cameras", "The look as a preview LUT for your camera or monitor, so you see it while shooting"}});
    const QString noLook = QStringLiteral("Choose a look, or shape this photo, first: there is nothing to send yet");
    const QString noPhoto = QStringLiteral("Open a photo first");
    bindTile(model_, use[0], "look.addToLightroom", noLook);
    bindTile(model_, use[1], "look.export", noLook);
    bindTile(model_, use[2], "look.videoLUTs", noPhoto);
    bindTile(model_, use[3], "studio.cameraLUTs", noPhoto);
    col->addWidget(elsewhere);
    auto* sell = toolSection(model_.defaults(), "Sell your looks", "lookSection.sell", false, tools);
    auto sellTiles = smallRow(sell, {{"shippingbox", "Look pack", "Every format, previews, a readme and a licence, ready to sell (Ctrl+Alt+P)"},
                                     {"checklist", "Stress test", "Try this look on many different photos and see where it breaks"},
                                     {"photo.on.rectangle.angled", "Promo", "Instagram slides, before/after images and a slider video"}});
    bindTile(model_, sellTiles[0], "look.pack",
             QStringLiteral("A pack is made of your own looks: save one first (Look \u203A Save as Look\u2026, or the Lab)"));
    bindTile(model_, sellTiles[1], "look.stressTest", noPhoto);
    bindTile(model_, sellTiles[2], "look.promo", noPhoto);
    col->addWidget(sell);
    col->addWidget(cameraMatchSwitch(tools));
    return tools;
}

QWidget* LooksTab::cameraMatchSwitch(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName("cameraMatchSwitch");
    auto* r = new QHBoxLayout(row);
    r->setSpacing(8);
    r->setContentsMargins(0, 10, 0, 0);
    auto* label = new QLabel(row);
    label->setFont(Fonts::p(12));
    label->setWordWrap(true);
    r->addWidget(label, 1);
    auto* toggle = new SwitchToggle(row);
    toggle->setToolTip("Corrects this camera's colour to your main camera's before the look");
    r->addWidget(toggle, 0, Qt::AlignVCenter);
    QPointer<ModelState> m(&model_);
    // The match is looked up when the photo or the store changes, not on every edit: the
    // lookup reads the photo's camera from its file.
    auto match = std::make_shared<std::optional<CameraMatch>>();
    auto refreshMatch = [m, row, label, toggle, match] {
        if (!m) return;
        *match = m->matchModel().currentCameraMatch();
        row->setVisible(match->has_value());
        if (*match) {
            label->setText(QString::fromStdString("Match " + (*match)->camera + " to " + (*match)->reference));
            toggle->setAccessibleName(label->text());
        }
    };
    ModelBinder::of(model_).watch(row, ModelState::Prop::info, refreshMatch);
    ModelBinder::of(model_).watch(row, ModelState::Prop::cameraMatchList, refreshMatch);
    ModelBinder::of(model_).watch(toggle, ModelState::Prop::settings, [m, toggle] {
        if (!m) return;
        QSignalBlocker quiet(toggle);
        toggle->setChecked(m->settings().cameraMatch.has_value());
    });
    connect(toggle, &QAbstractButton::toggled, this, [m, match](bool on) {
        if (!m || !*match || m->settings().cameraMatch.has_value() == on) return;
        // Its own undo step, apart from an edit still waiting for its commit.
        m->editModel().commit();
        EditSettings s = m->settings();
        s.cameraMatch = on ? std::optional<std::string>((*match)->camera) : std::nullopt;
        m->setSettings(std::move(s));
        m->editModel().commit();
    });
    return row;
}

}  // namespace k58
