/*
 * Builds the menu bar's actions from the menu lists and keeps their titles, check marks and
 * enabled states in step with the model. The constructor adds the rows, records each in bound_
 * beside its item, subscribes to the model's changes and refreshes once. From then on a change
 * leads to refresh(), which asks the items' rules again, and a triggered row leads to run(), which
 * may hand its key to the text field being edited instead of running the command. Submenus with
 * generated content are filled as they open. At the end, a checker walks a finished bar and
 * reports rows that are untitled, unknown or inert.
 */
#include "ui/commands/menu_bar.h"

#include "model/core_calls.h"
#include "model/core_ids_edit.h"
#include "model/model_row_type.h"
#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <map>

namespace k58 {

// A read-only field does not count, so a key pressed while one has the focus still reaches its
// command.
QWidget* focusedTextField() {
    QWidget* w = QApplication::focusWidget();
    if (!w) return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->isReadOnly()) return line;
    if (auto* text = qobject_cast<QTextEdit*>(w); text && !text->isReadOnly()) return text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !plain->isReadOnly()) return plain;
    return nullptr;
}

namespace {

// The plain and extending forms of a move share one case, and `mark` alone decides whether the
// selection grows. A line edit has no rows to move between, so up goes to its start and down to
// its end.
void moveText(QWidget* field, TextMove move) {
    bool mark = move == TextMove::extendLeft || move == TextMove::extendRight || move == TextMove::extendUp ||
                move == TextMove::extendDown;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        switch (move) {
            case TextMove::left:
            case TextMove::extendLeft: line->cursorBackward(mark); break;
            case TextMove::right:
            case TextMove::extendRight: line->cursorForward(mark); break;
            case TextMove::up:
            case TextMove::extendUp: line->home(mark); break;
            case TextMove::down:
            case TextMove::extendDown: line->end(mark); break;
            case TextMove::none: break;
        }
        return;
    }
    // textCursor() hands out a copy, so moving it changes nothing on screen until it is set back
    // on the editor.
    auto apply = [&](QTextCursor c) {
        QTextCursor::MoveMode mode = mark ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        switch (move) {
            case TextMove::left:
            case TextMove::extendLeft: c.movePosition(QTextCursor::Left, mode); break;
            case TextMove::right:
            case TextMove::extendRight: c.movePosition(QTextCursor::Right, mode); break;
            case TextMove::up:
            case TextMove::extendUp: c.movePosition(QTextCursor::Up, mode); break;
            case TextMove::down:
            case TextMove::extendDown: c.movePosition(QTextCursor::Down, mode); break;
            case TextMove::none: break;
        }
        return c;
    };
    if (auto* text = qobject_cast<QTextEdit*>(field)) text->setTextCursor(apply(text->textCursor()));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->setTextCursor(apply(plain->textCursor()));
}

// Each of these calls replaces the selected text, if there is some, as ordinary typing does.
void insertText(QWidget* field, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->insert(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(field)) edit->insertPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->insertPlainText(text);
}

void deleteToLineStart(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->home(true);
        line->del();
        return;
    }
    auto cut = [](QTextCursor c) {
        // Keeping the anchor selects from the cursor back to the start of the line: with the
        // cursor before "def" in "abc def", "abc " is removed and "def" stays. In wrapped text the
        // line is the row as laid out, not the whole paragraph.
        c.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        return c;
    };
    if (auto* text = qobject_cast<QTextEdit*>(field)) text->setTextCursor(cut(text->textCursor()));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->setTextCursor(cut(plain->textCursor()));
}

}  // namespace

// Does in the focused field what the item's key would have done there, and returns true when the
// key is used up, so that run() leaves the command alone. False means there is no editable field,
// or the key is an unguarded one with modifiers.
bool typingTakesKey(const MenuItem& item) {
    QWidget* field = focusedTextField();
    if (!field) return false;
    switch (item.guard) {
        case Guard::key: insertText(field, QString::fromStdString(item.key.key)); return true;
        case Guard::arrow: moveText(field, item.textMove); return true;
        case Guard::deleteLine: deleteToLineStart(field); return true;
        case Guard::none:
            // A bare key of its own (Tab, Escape, a letter) still belongs to the field being edited.
            if (!item.key.bare()) return false;
            // A bare key with a longer name than one character that is not listed here has no
            // effect on the field, but it still counts as taken and the command does not run.
            if (item.key.key == "tab") field->nextInFocusChain()->setFocus(Qt::TabFocusReason);
            else if (item.key.key == "escape") field->clearFocus();
            else if (item.key.key == "space") insertText(field, " ");
            else if (item.key.key.size() == 1) insertText(field, QString::fromStdString(item.key.key));
            return true;
    }
    return false;
}

MenuBarBinder::MenuBarBinder(ModelState& model, MenuHost& host, QMenuBar* bar, QObject* parent)
    : QObject(parent), model_(model), host_(host) {
    // A second menu of a title already in the bar (the merge menu's "Photo") joins the
    // first after a separator: Linux menu bars show two menus of one title side by side.
    std::map<std::string, QMenu*> byTitle;
    for (const Menu& menu : menuBar()) {
        // `m` is a reference into the map: a title seen for the first time yields null, and the
        // assignment below stores the new menu for a later one of the same title.
        QMenu*& m = byTitle[menu.title];
        if (m) m->addSeparator();
        else m = bar->addMenu(QString::fromStdString(menu.title));
        addItems(m, menu.items, menu.title);
    }
    auto any = [this](CoreProp) { scheduleRefresh(); };
    for (ChangeGroup group : {ChangeGroup::photos, ChangeGroup::window, ChangeGroup::messages, ChangeGroup::photoView})
        core_calls::onChanged(model_, group, this, any);
    core_calls::onFeatureRowChanged(model_, this, [this](ModelRow) { scheduleRefresh(); });
    // Of the edit's group only what the menus read; the edit itself changes with every tick.
    core_calls::onChanged(model_, ChangeGroup::edit, this, [this](CoreProp p) {
        if (p == core::clipboard || p == core::autoSync || p == core::presets || p == core::groupSheet)
            scheduleRefresh();
    });
    // addItems() sets no enabled state, check mark or ruled title, so the rows get their first
    // ones here.
    refresh();
}

// Both the connections and bound_ keep the address of each item, so the lists passed in must stay
// in place for as long as this binder lives.
void MenuBarBinder::addItems(QMenu* menu, const std::vector<MenuItem>& items, const std::string& prefix) {
    for (const MenuItem& item : items) {
        // The path is made of the fixed titles, not those of titleRule, so action() finds a row by
        // the same path whatever it currently shows: "Crop" in the menu "Photo" is "Photo › Crop".
        std::string path = prefix + " \u203A " + item.title;
        switch (item.form) {
            case MenuItem::Form::separator: menu->addSeparator(); break;
            case MenuItem::Form::submenu: {
                QMenu* sub = menu->addMenu(menuText(item.title));
                if (item.generated) {
                    connect(sub, &QMenu::aboutToShow, this, [this, sub, &item] { fillGenerated(sub, item); });
                    // An empty menu never opens on some styles: one placeholder row.
                    sub->addAction(QString());
                } else {
                    addItems(sub, item.children, path);
                }
                bound_.push_back({&item, sub->menuAction(), sub, path});
                break;
            }
            default: {
                QAction* a = menu->addAction(menuText(item.title));
                a->setObjectName(QString::fromStdString(item.command));
                if (!item.key.empty()) {
                    a->setShortcut(keySequence(item.key));
                    a->setShortcutContext(Qt::ApplicationShortcut);
                }
                if (!item.help.empty()) a->setToolTip(QString::fromStdString(item.help));
                a->setCheckable(item.form == MenuItem::Form::toggle);
                // Without this, Qt on macOS may move a row to the application menu because of
                // words in its title.
                a->setMenuRole(QAction::NoRole);
                connect(a, &QAction::triggered, this, [this, &item] { run(item); });
                markMenuRow(a, item);
                bound_.push_back({&item, a, nullptr, path});
            }
        }
    }
}

// Runs at every opening, so titles and enabled states are those of that moment. These rows are not
// entered in bound_: refresh() does not touch them and action() does not find them.
void MenuBarBinder::fillGenerated(QMenu* menu, const MenuItem& item) {
    menu->clear();
    MenuState s{model_, &host_};
    generated_.push_back(item.generated(s));
    // The last eight lists are kept; the ninth opening drops the oldest.
    if (generated_.size() > 8) generated_.erase(generated_.begin());
    for (const MenuItem& row : generated_.back()) {
        if (row.form == MenuItem::Form::separator) {
            menu->addSeparator();
            continue;
        }
        if (row.form == MenuItem::Form::submenu) {
            fillMenu(menu->addMenu(menuText(row.titleIn(s))), row.children, s);
            continue;
        }
        QAction* a = menu->addAction(menuText(row.titleIn(s)));
        a->setEnabled(row.form != MenuItem::Form::text && row.enabledIn(s));
        // The connection holds its own copy of the action, because the row goes away when its list
        // is dropped. The state is likewise built anew at the click, not kept from the opening.
        MenuAction act = row.action;
        if (act) connect(a, &QAction::triggered, this, [this, act] { act(MenuState{model_, &host_}); });
        markMenuRow(a, row);
    }
}

// The enabled check comes first, then the text field's claim on the key, and the action last. A
// field gets its say for bare keys and for the delete-line guard, which is tested separately
// because its key may carry modifiers.
void MenuBarBinder::run(const MenuItem& item) {
    MenuState s{model_, &host_};
    // The key may have matched while the state changed: the rules hold at firing time too.
    if (!item.enabledIn(s) || !item.action) return;
    if (item.key.bare() && typingTakesKey(item)) return;
    if (item.guard == Guard::deleteLine && typingTakesKey(item)) return;
    item.action(s);
    // Qt has already flipped the check mark of a toggle by the time it triggers; this sets it back
    // to what the item's rule says, also when the action changed nothing.
    scheduleRefresh();
}

void MenuBarBinder::scheduleRefresh() {
    // At once, so that the next key pressed matches the new state.
    refresh();
}

void MenuBarBinder::refresh() {
    ++refreshes_;
    MenuState s{model_, &host_};
    // Only differences are written. setChecked() emits toggled, not triggered, so correcting a
    // mark here does not run the command again.
    for (const Bound& b : bound_) {
        // A submenu is enabled unless its own rule disables it, whatever the state of the rows
        // inside.
        bool enabled = b.item->form == MenuItem::Form::submenu ? !(b.item->disabled && b.item->disabled(s))
                                                                : b.item->enabledIn(s);
        if (b.action->isEnabled() != enabled) b.action->setEnabled(enabled);
        if (b.item->titleRule) {
            QString title = menuText(b.item->titleRule(s));
            if (b.action->text() != title) b.action->setText(title);
        }
        if (b.item->checked) {
            bool on = b.item->checked(s);
            if (b.action->isChecked() != on) b.action->setChecked(on);
        }
    }
}

namespace {

// Goes through the menu depth first and adds one line per fault, such as "Photo › Crop: a row that
// runs nothing". Separators and hidden rows are skipped and do not count, so a menu holding
// nothing else is reported as empty.
void walkMenu(QMenu& menu, const std::string& path, std::vector<std::string>& faults) {
    // As opening it does: a menu built when shown fills itself now.
    Q_EMIT menu.aboutToShow();
    int rows = 0;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        ++rows;
        // Undoes the doubling of menuText(), so faults name the title as the user reads it.
        const std::string title = a->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
        const std::string at = path + " \u203A " + title;
        if (QMenu* sub = a->menu()) {
            walkMenu(*sub, at, faults);
            continue;
        }
        // The checks form one chain, so a row reports its first fault alone. The command lookup
        // applies to rows with an object name, which addItems() sets to the command id.
        const QString row = a->property(menuRowProperty).toString();
        if (title.empty()) faults.push_back(at + ": a row without a title");
        else if (!a->objectName().isEmpty() && !findCommand(a->objectName().toStdString()))
            faults.push_back(at + ": its command \u201C" + a->objectName().toStdString() + "\u201D is missing");
        else if (row != QStringLiteral("runs") && row != QStringLiteral("text"))
            faults.push_back(at + ": a row that runs nothing");
    }
    if (rows == 0) faults.push_back(path + ": an empty submenu");
    Q_EMIT menu.aboutToHide();
}

}  // namespace

// Opening signals are sent to every menu on the way, so generated submenus are filled, and their
// rows replaced, as a side effect. An empty result means no fault was found.
std::vector<std::string> menuBarFaults(QMenuBar& bar) {
    std::vector<std::string> faults;
    for (QAction* a : bar.actions())
        if (QMenu* menu = a->menu()) walkMenu(*menu, a->text().toStdString(), faults);
    return faults;
}

// Paths need not be unique, since menus of one title are merged: the first row bound wins. Null
// when no path matches exactly.
QAction* MenuBarBinder::action(const std::string& path) const {
    for (const Bound& b : bound_)
        if (b.path == path) return b.action;
    return nullptr;
}

}  // namespace k58
