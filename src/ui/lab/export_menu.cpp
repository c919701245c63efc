/*
 * Turns a list of export items into the button's drop-down menu and hands the chosen one to the
 * look builder. exportMenuItems describes the menu as plain data, fill walks that data into a
 * QMenu, and a triggered action calls exportLook with a kind and the item's encodings. The menu is
 * built once, in the constructor; after that the enabled state of the button follows the layer
 * stack.
 */
#include "ui/lab/export_menu.h"

#include "looks/look_builder.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_rules.h"
#include "ui/controls/theme.h"

#include <QMenu>

namespace k58 {

namespace {

// The order here is the order in the submenu. A profile added here gets its own entry and also
// joins the one that writes every encoding.
constexpr LogProfile logEncodings[] = {LogProfile::slog3, LogProfile::appleLog, LogProfile::vlog, LogProfile::canonLog3,
                                       LogProfile::fLog,  LogProfile::fLog2,    LogProfile::nLog};

void fill(QMenu* menu, const std::vector<ExportItem>& items, LookBuilder& builder) {
    for (const ExportItem& item : items) {
        if (item.title.empty()) {
            menu->addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(item.title);
        if (!item.sub.empty()) {
            fill(menu->addMenu(title), item.sub, builder);
            continue;
        }
        QAction* a = menu->addAction(title);
        a->setEnabled(item.built);
        if (!item.built) continue;
        using K = LookBuilder::ExportKind;
        // The first match wins: pack, then lightroom, then a non-empty list of encodings. An item
        // with none of these becomes a cube file.
        const K kind = item.pack ? K::lookPack : item.lightroom ? K::lightroomFolder : !item.logs.empty() ? K::logFootage : K::cubeFile;
        // The kind and encodings are copied into the closure because the item list is a temporary,
        // gone long before a click. The builder is held by reference and must outlive the menu.
        QObject::connect(a, &QAction::triggered, menu, [&builder, kind, logs = item.logs] { builder.exportLook(kind, logs); });
    }
}

}  // namespace

std::vector<ExportItem> exportMenuItems() {
    std::vector<ExportItem> logs;
    std::vector<LogProfile> every;
    for (LogProfile p : logEncodings) {
        logs.push_back({std::string(title(p)) + "\u2026", {p}, false, false, false, true, {}});
        every.push_back(p);
    }
    // A default item has an empty title, which fill turns into a divider.
    logs.push_back({});
    logs.push_back({"Every Camera Log\u2026", every, false, false, false, true, {}});
    return {
        {"Colour Table (.cube)\u2026", {}, true, false, false, true, {}},
        {"Lightroom Profile and Preset\u2026", {}, false, true, false, true, {}},
        {"For Log Footage", {}, false, false, false, true, logs},
        {},
        {"Look Pack\u2026", {}, false, false, true, true, {}},
    };
}

ExportMenu::ExportMenu(LookBuilder& builder, QWidget* parent) : QToolButton(parent), builder_(builder) {
    setObjectName("lab-export");
    setText("Export");
    setFont(Fonts::p(12.5));
    setToolTip("Export the look as it is now: a .cube, a Lightroom profile, versions for log footage (S-Log3, Apple "
               "Log…), or a look pack");
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    plainMenuButton(this);
    auto* menu = new QMenu(this);
    fill(menu, exportMenuItems(), builder_);
    setMenu(menu);
    followTheme(this, [this] { setIcon(symbolIcon("square.and.arrow.up", Theme::soft())); });
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack) refresh();
    });
    refresh();
}

void ExportMenu::refresh() { setEnabled(!builder_.stack().layers.empty()); }

}  // namespace k58
