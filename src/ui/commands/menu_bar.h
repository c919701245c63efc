#pragma once
// The menu bar of the main window, made from the menu table: one action per item with its
// shortcut, and one pass that brings every title, check mark and enabled state up to date
// from the model. The pass runs on the model's change signals (not on the edit's own
// changes, so a slider drag costs nothing here), so a disabled item never matches its key.
#include <QObject>

#include <string>
#include <vector>

#include "ui/commands/menu_spec.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace k58 {

class MenuBarBinder : public QObject {
    Q_OBJECT
public:
    MenuBarBinder(ModelState& model, MenuHost& host, QMenuBar* bar, QObject* parent = nullptr);
    // Brings every action up to date with the model.
    void refresh();
    // The action of an item path ("Photo › Next Photo"), for tests.
    QAction* action(const std::string& path) const;
    int refreshCount() const { return refreshes_; }

private:
    struct Bound {
        const MenuItem* item;
        QAction* action;
        QMenu* menu;  // for submenus
        std::string path;
    };
    void addItems(QMenu* menu, const std::vector<MenuItem>& items, const std::string& prefix);
    void fillGenerated(QMenu* menu, const MenuItem& item);
    void run(const MenuItem& item);
    void scheduleRefresh();

    ModelState& model_;
    MenuHost& host_;
    std::vector<Bound> bound_;
    std::vector<std::vector<MenuItem>> generated_;  // keeps generated rows alive while shown
    int refreshes_ = 0;
};

// What is wrong with the menu bar as a person would find it, walking every menu and submenu
// (those built when shown are filled as opening them fills them): an empty submenu, a row
// without a title, a row whose command is not in the registry, a row that runs nothing.
// Each fault is the row's path ("Studio › Overlay › Retailer Crop") and what is wrong.
std::vector<std::string> menuBarFaults(QMenuBar& bar);

// The text field being edited, if the focus is in one.
QWidget* focusedTextField();
// Runs an item's text-field side: types its key, moves the cursor or deletes to the line's
// start. True when a text field took the key (the item's action must not run).
bool typingTakesKey(const MenuItem& item);

}  // namespace k58
