/*
 * Builds the menu bar as a tree of plain data and holds the larger actions behind it. The tree is
 * made once and kept, so whatever depends on the window sits in small functions that get a
 * MenuState at each call and ask its model afresh. keysOff, which reads sheetFlags, is the shared
 * rule for switching plain-key items off. allMenuItems and findMenuItem flatten the tree into
 * paths and hand out pointers into it, while keySequence turns its keys into Qt's. Arrow items end
 * in arrowKey, and tab changes reach the visible column through followTabColumns and showColumn.
 */
#include "ui/menu_spec.h"

#include "edit/photo_meta.h"
#include "edit/photo_url.h"
#include "edit/prefs.h"
#include "edit/presets.h"
#include "library/catalogue_store.h"
#include "platform/error.h"
#include "library/library_backup.h"
#include "looks/look_library.h"
#include "model/app_model.h"
#include "ui/controls/vocabularies.h"
#include "platform/defaults_store.h"
#include "ui/controls/panel_find.h"
#include "ui/window/window_menus.h"
#include "ui/theme.h"
#include "ui/window/window_rules.h"

#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace k58 {

namespace {

using Form = MenuItem::Form;

// Conditions and actions read and write the window's model `m`.
#define IF(expr) [](const MenuState& s) -> bool { [[maybe_unused]] AppModel& m = s.model; return (expr); }
// DO takes variable arguments so that a comma outside parentheses in the body does not split it.
// Neither macro captures anything: a body sees only `s` and `m`, which is why items that depend on
// a loop variable write their lambda out by hand. Some bodies use only Prefs, hence maybe_unused.
#define DO(...) [](const MenuState& s) { [[maybe_unused]] AppModel& m = s.model; __VA_ARGS__; }

// Leaving out the modifiers gives a plain key, one that also occurs in ordinary typing. An item
// without a shortcut passes {} instead, and keySequence turns that into an empty sequence.
KeyEquivalent K(std::string key, std::uint8_t mods = Mod::none) { return {std::move(key), mods}; }
constexpr std::uint8_t cmd = Mod::command, shift = Mod::shift, opt = Mod::option, ctrl = Mod::control;

// The base of the other item builders. `disabled` answers true when the item is off, so conditions
// here are written as reasons to refuse, such as noPhoto.
MenuItem button(std::string title, KeyEquivalent key, MenuCondition disabled, MenuAction action) {
    MenuItem i;
    i.title = std::move(title);
    i.key = std::move(key);
    i.disabled = std::move(disabled);
    i.action = std::move(action);
    return i;
}
// An item whose feature comes with a later part of the program: named, keyed, disabled.
MenuItem later(std::string title, KeyEquivalent key = {}, MenuCondition disabled = {}) {
    MenuItem i = button(std::move(title), std::move(key), std::move(disabled), {});
    // The condition passed in is still stored, so the item keeps its own rule beside this flag.
    // There is no action to call on such an item.
    i.built = false;
    return i;
}
// The item holds no state of its own: `checked` reads the current value and `flip` has to write
// the opposite one. Both must look at the same setting, or the check mark and the effect drift
// apart.
MenuItem toggle(std::string title, MenuCondition checked, MenuAction flip, MenuCondition disabled = {},
                KeyEquivalent key = {}) {
    MenuItem i = button(std::move(title), std::move(key), std::move(disabled), std::move(flip));
    i.form = Form::toggle;
    i.checked = std::move(checked);
    return i;
}
MenuItem separator() {
    MenuItem i;
    i.form = Form::separator;
    return i;
}
// The children are fixed here. A submenu whose rows must be made on demand is created with an
// empty list and gets its `generated` function afterwards, as the backup and preset menus do.
MenuItem submenu(std::string title, std::vector<MenuItem> children, MenuCondition disabled = {}) {
    MenuItem i;
    i.form = Form::submenu;
    i.title = std::move(title);
    i.children = std::move(children);
    i.disabled = std::move(disabled);
    return i;
}
// Adds a title worked out from the state and leaves the fixed title in place. Paths are built from
// the fixed one, so a lookup by path works the same whatever the item currently shows. The item is
// taken by value and returned, so these wrappers can be nested.
MenuItem titled(MenuItem i, std::function<std::string(const MenuState&)> rule) {
    i.titleRule = std::move(rule);
    return i;
}
// Only stores the two tags. Plain letters and digits are given Guard::key, and arrow items
// Guard::arrow together with the text move that matches their direction.
MenuItem guarded(MenuItem i, Guard g, TextMove move = TextMove::none) {
    i.guard = g;
    i.textMove = move;
    return i;
}

// Asks about the current photo, whereas noPhotos below asks whether the list is empty. Items that
// work on the whole list, such as Deliver, use noPhotos.
bool noPhoto(const MenuState& s) { return !s.model.hasPhoto(); }
bool noPhotos(const MenuState& s) { return s.model.photos().empty(); }
// With no photo info this answers false, so an unknown photo is treated as a still.
bool isVideo(const AppModel& m) { return m.info() && m.info()->isVideo; }
// The rules build on each other: noPin includes this one, and this one includes keysOff. A pin
// item therefore needs a photo, no open sheet, the colour tab and a selected pin.
bool colourKeysOff(const MenuState& s) { return keysOff(s) || s.model.tab() != PanelTab::colour; }
bool noPin(const MenuState& s) { return colourKeysOff(s) || !s.model.selectedPinID(); }

// One edit and twelve photos give "name · 1 edit, 12 rated or tagged"; zero edits take the plural,
// "0 edits".
std::string backupTitle(const LibraryBackup::Entry& e) {
    return e.name + " \u00B7 " + std::to_string(e.edits) + " edit" + (e.edits == 1 ? "" : "s") + ", " +
           std::to_string(e.photos) + " rated or tagged";
}

// ---- File ----
std::vector<MenuItem> fileMenu() {
    // The order of this list is the order of the menu. The Restore submenu and the export group
    // are appended further down, because Restore needs its generator set before it is copied in.
    std::vector<MenuItem> items{
        button("Open\u2026", K("o", cmd), {}, [](const MenuState& s) {
            if (s.host) s.host->presentOpenPanel();
        }),
        button("Import from a Card\u2026", K("i", cmd | shift), {}, DO(m.setImporting(true))),
        later("Open from Photos\u2026", K("o", cmd | shift)),
        later("Camera on a Cable\u2026"),
        button("Missing Folders\u2026", {}, {}, DO(m.setShowingMissingFolders(true))),
        titled(button("Keep Offline Copies of These Photos", {}, IF(m.photos().empty() || m.offlineProgress()),
                      DO(m.makeOfflineCopies())),
               [](const MenuState& s) {
                   // The wording changes from two selected photos on; a selection of one still
                   // reads "These Photos". The rule only names the item, and the action is the
                   // same call in both cases.
                   return s.model.selection().size() > 1 ? "Keep Offline Copies of the Selected Photos"
                                                         : "Keep Offline Copies of These Photos";
               }),
        button("Remove Offline Copies of These Photos", {}, noPhotos, DO(m.removeOfflineCopies())),
        button("Import Rules\u2026", {}, {}, DO(m.setShowingImportRules(true))),
        toggle("Keep Edits Next to Photos", IF(Prefs::shared().boolean("edits.nextToPhotos").value_or(false)),
               DO(Prefs::shared().set("edits.nextToPhotos", !Prefs::shared().boolean("edits.nextToPhotos").value_or(false)))),
        titled(button("Watch a Folder for Tethering\u2026", {}, {},
                      DO(if (m.watchedFolder()) m.startWatching(std::nullopt); else m.watchFolder())),
               [](const MenuState& s) -> std::string {
                   // The test has to come first, since the next line reads through the optional
                   // folder. The action makes the same test: with a folder watched it passes
                   // std::nullopt to startWatching, otherwise it calls watchFolder.
                   if (!s.model.watchedFolder()) return "Watch a Folder for Tethering\u2026";
                   return "Stop Watching \u201C" + s.model.watchedFolder()->fileName().toStdString() + "\u201D";
               }),
        toggle("Give New Photos This Edit", IF(m.watchApplyEdit()), DO(m.setWatchApplyEdit(!m.watchApplyEdit())),
               IF(!m.watchedFolder())),
    };
    MenuItem restore = submenu("Restore from Backup", {});
    // The list of backups is read each time this runs, so one made since the last call shows up
    // without rebuilding the menu bar.
    restore.generated = [](const MenuState&) {
        std::vector<MenuItem> out;
        auto list = LibraryBackup::list();
        if (list.empty()) {
            MenuItem line;
            // A text row has no action. It stands in for the list when there are no backups, and
            // the separator and the Finder item still follow it.
            line.form = Form::text;
            line.title = "No backups yet (one is made each day you use K-58)";
            out.push_back(line);
        }
        // Each row captures its entry by value. `list` is a local that is gone by the time a row
        // is chosen, so a reference would dangle.
        for (const auto& e : list)
            out.push_back(button(backupTitle(e), {}, {}, [e](const MenuState& s) {
                if (s.host) restoreBackup(s.model, *s.host, e);
            }));
        out.push_back(separator());
        out.push_back(button("Show Backups in Finder", {}, {}, [](const MenuState& s) {
            std::error_code ec;
            // Creates the folder first so that there is something to show before the first backup
            // exists. The error code form does not throw on a file system failure, and the host is
            // then still asked to show the folder.
            std::filesystem::create_directories(LibraryBackup::directory(), ec);
            if (s.host) s.host->showFolder(LibraryBackup::directory().string());
        }));
        return out;
    };
    // Pushes a copy, so anything set on `restore` after this line would not reach the menu.
    items.push_back(restore);
    // The export group.
    std::vector<MenuItem> exportGroup{
        separator(),
        button("Export\u2026", K("e", cmd), noPhoto, DO(requestExport(m, false))),
        button("Deliver\u2026", K("d", cmd | shift), noPhotos, DO(m.setShowingDeliver(true))),
        button("Paste Client Picks", K("v", cmd | opt), noPhotos, DO(m.pasteClientPicks())),
        button("Share\u2026", {}, noPhoto, [](const MenuState& s) {
            if (s.host) s.host->shareCurrent();
        }),
        later("Print\u2026", K("p", cmd), noPhoto),
        later("Export for Print\u2026", {}, noPhoto),
        button("Export Selected Photos\u2026", K("e", cmd | shift), IF(m.selection().size() < 2), DO(requestExport(m, true))),
        separator(),
        later("Save Back to Original (Lightroom Edit In)", K("s", cmd)),
        later("Install Lightroom Classic Plugin"),
        separator(),
        later("Contact Sheet\u2026", {}, noPhoto),
        later("Web Gallery for a Client\u2026", {}, noPhoto),
    };
    // Keeps the export items after Restore and ahead of Quit.
    items.insert(items.end(), exportGroup.begin(), exportGroup.end());
    items.push_back(separator());
    items.push_back(button("Quit", K("q", cmd), {}, [](const MenuState& s) {
        if (s.host) s.host->quit();
    }));
    return items;
}

// ---- Edit ----
std::vector<MenuItem> editMenu() {
    // Undo and Redo test labIsKey twice, in the condition and again in the action. While the lab
    // window has the keyboard, even a direct call of the action leaves the photo's history alone.
    return {
        button("Undo", K("z", cmd), [](const MenuState& s) { return s.labIsKey() || !s.model.canUndo(); },
               DO(if (!s.labIsKey()) m.undo())),
        button("Redo", K("z", cmd | shift), [](const MenuState& s) { return s.labIsKey() || !s.model.canRedo(); },
               DO(if (!s.labIsKey()) m.redo())),
        later("History\u2026", K("h", cmd | shift), noPhoto),
        separator(),
        button("Copy Edit\u2026", K("c", cmd | shift), noPhoto, DO(m.setGroupSheet(GroupSheetMode::copy))),
        button("Paste Edit", K("v", cmd | shift), IF(!m.clipboard() || !m.hasPhoto()), DO(m.pasteEdit())),
        button("Sync Edit to Selected Photos\u2026", K("s", cmd | opt), IF(m.selection().size() < 2),
               DO(m.setGroupSheet(GroupSheetMode::sync))),
        toggle("Auto-sync While Editing", IF(m.autoSync()), DO(m.setAutoSync(!m.autoSync()))),
        [] {
            // The surrounding lambda is called on the spot, because `generated` has to be set on
            // the submenu and an initialiser list has no room for a statement.
            MenuItem presets = submenu("Presets", {}, noPhoto);
            // The edit-groups sheet is in every window, so saving a preset is always offered.
            presets.generated = [](const MenuState& s) {
                // Builds the context from the state handed in at each call, so the rows belong to
                // the window that asked. The last argument is a test on a model property and
                // answers true for whichever one it is given.
                return presetMenuItems(MenuContext{s.model, s.host, [](AppModel::Prop) { return true; }});
            };
            return presets;
        }(),
        separator(),
        button("Reset All Edits", K("r", cmd | shift), noPhoto, DO(m.resetAll())),
    };
}

// ---- View ----
std::vector<MenuItem> viewMenu() {
    // Indexed by the layout's integer value, so the texts must stay in the order of WindowLayout.
    // A new layout needs a text here too, as the lookup below has no bounds check.
    static const char* const help[] = {"Look on the left, adjustments on the right", "Large dials under the photo",
                                       "Adjustments in two columns", "One column with two tabs"};
    std::vector<MenuItem> items;
    for (WindowLayout l : allCases<WindowLayout>()) {
        std::string name(rawValue(l));
        // Only the first letter is raised, so a raw value "compact" becomes "Compact Layout" in
        // the title.
        name[0] = char(std::toupper(name[0]));
        // The shortcut digit comes from the enum value: layout 0 gets Command-Option-1 and layout
        // 3 gets Command-Option-4. Reordering the enum would move the shortcuts as well.
        MenuItem t = toggle(name + " Layout", [l](const MenuState& s) { return s.model.layout() == l; },
                            [l](const MenuState& s) {
                                // Choosing the current layout again would leave none: ignored.
                                if (s.model.layout() != l) s.model.setLayout(l);
                            },
                            {}, K(std::string(1, char('1' + int(l))), cmd | opt));
        t.help = help[int(l)];
        items.push_back(t);
    }
    items.push_back(separator());
    // In the compact layout this is off, because there the look and the adjustments share one
    // column and showColumn switches between them.
    items.push_back(toggle("Look Column", IF(m.showLookColumn()), DO(m.setShowLookColumn(!m.showLookColumn())),
                           IF(m.layout() == WindowLayout::compact), K("l", cmd | opt)));
    // The wanted state is read before the tab switch, so nothing the switch does to volumeExpanded
    // can turn the result round. The colour tab is opened whether the view is being expanded or
    // put back.
    items.push_back(toggle("Colour Space Beside the Photo", IF(m.volumeExpanded()),
                           DO(bool on = !m.volumeExpanded(); if (m.tab() != PanelTab::colour) m.setTab(PanelTab::colour);
                              m.setVolumeExpanded(on)),
                           noPhoto));
    std::vector<MenuItem> appearances;
    for (Appearance a : allCases<Appearance>()) {
        // These rows act as a radio group without any shared group object: each is checked when
        // the model's value equals its own, so one change in the model moves the check mark.
        MenuItem row = toggle(std::string(appearanceTitle(a)), [a](const MenuState& s) { return s.model.appearance() == a; },
                              [a](const MenuState& s) { s.model.setAppearance(a); });
        appearances.push_back(row);
    }
    items.push_back(submenu("Appearance", appearances));
    return items;
}

// ---- Photo ----
std::vector<MenuItem> photoMenu() {
    std::vector<MenuItem> rating;
    // Ratings 0 to 5 take the digit keys of the same value: 3 shows three stars on key 3, and 0
    // shows "None" on key 0.
    for (int n = 0; n <= 5; ++n) {
        std::string title = n == 0 ? "None" : "";
        for (int i = 0; i < n; ++i) title += "\u2605";
        // The rows have no condition of their own; keysOff stands on the parent Rating submenu.
        // Code that takes a row by itself, for example out of allMenuItems, has to consider the
        // parent's rule as well.
        rating.push_back(guarded(button(title, K(std::to_string(n)), {}, [n](const MenuState& s) { s.model.setRating(n); }),
                                 Guard::key));
    }
    std::vector<MenuItem> labels;
    // Carries on where the ratings stop: red 6, yellow 7, green 8 and blue 9. That uses up the
    // digits, so the purple and None rows have no key.
    int digit = 6;
    for (ColourLabel l : {ColourLabel::red, ColourLabel::yellow, ColourLabel::green, ColourLabel::blue}) {
        // digit++ is evaluated once for each row, so the order of the colours in the loop decides
        // which key each one gets.
        labels.push_back(guarded(button(std::string(title(l)), K(std::to_string(digit++)), {},
                                        [l](const MenuState& s) { s.model.setLabel(l); }),
                                 Guard::key));
    }
    labels.push_back(button("Purple", {}, {}, DO(m.setLabel(ColourLabel::purple))));
    labels.push_back(separator());
    labels.push_back(button("None", {}, {}, DO(m.setLabel(ColourLabel::none))));

    // Both lists follow the pattern of the appearance rows, with `v` captured by value because the
    // loop variable ends with each pass.
    std::vector<MenuItem> surrounds, mats;
    for (Surround v : allCases<Surround>())
        surrounds.push_back(toggle(std::string(surroundTitle(v)), [v](const MenuState& s) { return s.model.surround() == v; },
                                   [v](const MenuState& s) { s.model.setSurround(v); }));
    for (PhotoMat v : allCases<PhotoMat>())
        mats.push_back(toggle(std::string(matTitle(v)), [v](const MenuState& s) { return s.model.mat() == v; },
                              [v](const MenuState& s) { s.model.setMat(v); }));

    // Names what the next toggle will do, not the present state: at actual size it offers to fit.
    auto zoomTitle = [](const MenuState& s) {
        return s.model.zoom() == ZoomMode::actual ? "Zoom to Fit" : "Zoom to 100%";
    };
    // Some items change meaning with the mode. X swaps the crop orientation in crop mode and
    // rejects the photo otherwise, with the title rule and the action testing the same cropMode.
    // Such pairs have to be changed together, or the menu would announce one thing and do another.
    return {
        // 1: moving between photos
        guarded(button("Next Photo", K("right"), keysOff, DO(arrowKey(m, 1, 0, false))), Guard::arrow, TextMove::right),
        guarded(button("Previous Photo", K("left"), keysOff, DO(arrowKey(m, -1, 0, false))), Guard::arrow,
                TextMove::left),
        separator(),
        // 2: grid, rating, flags and virtual copy
        titled(guarded(button("Show Grid", K("g"), keysOff, DO(m.setGridMode(!m.gridMode()))), Guard::key),
               [](const MenuState& s) { return s.model.gridMode() ? "Show Photo" : "Show Grid"; }),
        submenu("Rating", rating, keysOff),
        submenu("Colour Label", labels, keysOff),
        guarded(button("Pick", K("p"), keysOff, DO(m.setFlag(1))), Guard::key),
        titled(guarded(button("Reject", K("x"), keysOff,
                              DO(if (m.cropMode()) m.swapCropOrientation(); else m.setFlag(-1))),
                       Guard::key),
               [](const MenuState& s) { return s.model.cropMode() ? "Swap Crop Orientation" : "Reject"; }),
        guarded(button("Unflag", K("u"), keysOff, DO(m.setFlag(0))), Guard::key),
        toggle("Move On After Rating", IF(m.autoAdvance()), DO(m.setAutoAdvance(!m.autoAdvance()))),
        button("Make Virtual Copy", K("'", cmd), noPhoto, DO(m.makeVirtualCopy())),
        separator(),
        // 3: survey, reference, culling and virtual copies
        later("Survey Selected", K("n"), [](const MenuState& s) { return keysOff(s) || s.model.selection().size() < 2; }),
        titled(button("Close Reference", {}, IF(!m.referencePhoto()),
                      DO(m.setReferencePhoto(std::nullopt); m.setReferenceImage(QImage()))),
               [](const MenuState& s) {
                   // With no reference the condition switches the item off, and its title becomes
                   // a hint on how to choose one.
                   return s.model.referencePhoto() ? "Close Reference" : "Reference: Pick in the Strip (right-click)";
               }),
        titled(button("Analyse for Culling", {}, IF(m.culling() || !m.hasPhoto()), DO(m.analyseForCulling())),
               [](const MenuState& s) { return s.model.culling() ? "Analysing\u2026" : "Analyse for Culling"; }),
        button("Pick the Best of Each Group", {}, IF(m.cull().empty()), DO(m.pickBestOfStacks(false))),
        button("Pick the Best, Reject the Rest", {}, IF(m.cull().empty()), DO(m.pickBestOfStacks(true))),
        button("Remove Virtual Copy", {}, IF(!m.currentIndex() || !m.currentURL() || copyNumber(*m.currentURL()) == 0),
               DO(m.removeVirtualCopy())),
        separator(),
        // 4: crop, zoom and compare
        button("Crop & Straighten", K("r"), keysOff, DO(m.toggleCrop())),
        titled(button("Zoom to 100%", K("z"), keysOff, DO(m.toggleZoom())), zoomTitle),
        button("Compare Before / After", K("\\"), keysOff, DO(m.setCompare(!m.compare()))),
        separator(),
        // 5: video and tools
        titled(button("Play Clip", K("space"), [](const MenuState& s) { return keysOff(s) || !isVideo(s.model); },
                      DO(m.togglePlay())),
               [](const MenuState& s) { return s.model.isPlaying() ? "Pause" : "Play Clip"; }),
        titled(guarded(later("Paint with Brush", K("b"), [](const MenuState& s) { return keysOff(s) || isVideo(s.model); }),
                       Guard::key),
               [](const MenuState& s) { return s.model.maskPainting() ? "Stop Painting" : "Paint with Brush"; }),
        titled(guarded(later("Heal and Clone Spots", K("q"), keysOff), Guard::key),
               [](const MenuState& s) { return s.model.retouchMode() ? "Stop Retouching" : "Heal and Clone Spots"; }),
        later("Remove Objects", {}, [](const MenuState& s) { return keysOff(s) || isVideo(s.model); }),
        titled(guarded(later("Pick White Balance", K("w"), keysOff), Guard::key),
               [](const MenuState& s) {
                   // Title, key and rule are all in place here, although the item comes from
                   // later() and has no action.
                   return s.model.pickingWhite() ? "Stop Picking White Balance" : "Pick White Balance";
               }),
        guarded(later("Smaller Spot", K("["), IF(keysOff(s) || !m.retouchMode())), Guard::key),
        guarded(later("Larger Spot", K("]"), IF(keysOff(s) || !m.retouchMode())), Guard::key),
        guarded(button("Next Frame", K("."), [](const MenuState& s) { return keysOff(s) || !isVideo(s.model); },
                       DO(m.stepFrame(1))),
                Guard::key),
        guarded(button("Previous Frame", K(","), [](const MenuState& s) { return keysOff(s) || !isVideo(s.model); },
                       DO(m.stepFrame(-1))),
                Guard::key),
        separator(),
        // 6: what the window shows
        button("Show / Hide Controls", K("tab"), keysOff, DO(m.setShowUI(!m.showUI()))),
        titled(button("Show Library", K("s", cmd | ctrl), {}, DO(m.setShowSidebar(!m.showSidebar()))),
               [](const MenuState& s) { return s.model.showSidebar() ? "Hide Library" : "Show Library"; }),
        button("Command Palette\u2026", K("p", cmd | shift), {}, DO(m.setShowingPalette(true))),
        button("Find a Control\u2026", K("f", cmd), noPhoto, DO(findControl(m))),
        titled(guarded(button("Show Photo Strip", K("f"), keysOff, DO(m.setShowStrip(!m.showStrip()))), Guard::key),
               [](const MenuState& s) { return s.model.showStrip() ? "Hide Photo Strip" : "Show Photo Strip"; }),
        titled(button("Show Snapshots", K("n", cmd | opt), {}, DO(m.setShowSnapshots(!m.showSnapshots()))),
               [](const MenuState& s) { return s.model.showSnapshots() ? "Hide Snapshots" : "Show Snapshots"; }),
        submenu("Surround", surrounds),
        submenu("Mat", mats),
        toggle("Larger Panel Text", IF(m.largeText()), DO(m.setLargeText(!m.largeText()))),
        toggle("Show Selected Mask on the Photo", IF(m.showMaskOverlay()), DO(m.setShowMaskOverlay(!m.showMaskOverlay()))),
        toggle("Write Ratings to XMP Sidecars (RAW)", IF(Prefs::shared().boolean("writeSidecars").value_or(true)),
               DO(Prefs::shared().set("writeSidecars", !Prefs::shared().boolean("writeSidecars").value_or(true)))),
        titled(button("Show Clipping", K("j"), keysOff, DO(m.toggleClipping())),
               [](const MenuState& s) { return s.model.showClipping() ? "Hide Clipping" : "Show Clipping"; }),
        titled(guarded(later("Soft Proof for Print", K("s"), keysOff), Guard::key),
               [](const MenuState& s) { return s.model.proofing() ? "Stop Soft Proofing" : "Soft Proof for Print"; }),
        separator(),
        // 7: orientation
        button("Rotate Left", K("[", cmd), noPhoto, DO(m.rotate(-1))),
        button("Rotate Right", K("]", cmd), noPhoto, DO(m.rotate(1))),
        button("Flip Horizontally", {}, noPhoto, DO(m.flip())),
        separator(),
        // 8: automatic corrections and Done
        button("Auto Light", K("u", cmd), noPhoto, DO(m.autoLight())),
        button("Auto White Balance", K("u", cmd | shift), noPhoto, DO(m.autoWhiteBalance())),
        button("Done", K("escape"),
               [](const MenuState& s) {
                   // Lists the same three modes the action can leave, so Escape is live only when
                   // there is something to end. Each press ends one mode, in the order white
                   // balance picking, crop, actual size: with crop open at 100%, the first press
                   // closes the crop and does not touch the zoom itself.
                   const AppModel& m = s.model;
                   return keysOff(s) || !(m.pickingWhite() || m.cropMode() || m.zoom() == ZoomMode::actual);
               },
               DO(if (m.pickingWhite()) m.setPickingWhite(false); else if (m.cropMode()) m.toggleCrop();
                  else if (m.zoom() == ZoomMode::actual) m.toggleZoom())),
        separator(),
        // 9: inspector tabs
        button("Look", K("1", cmd), {}, DO(showColumn(m, PanelTab::looks))),
        button("Adjust", K("2", cmd), {}, DO(m.setTab(PanelTab::edit))),
        button("Film", K("3", cmd), {}, DO(m.setTab(PanelTab::film))),
        button("Colour", K("4", cmd), {}, DO(m.setTab(PanelTab::colour))),
        button("Masks", K("5", cmd), {}, DO(m.setTab(PanelTab::masks))),
    };
}

// ---- Colour ----
std::vector<MenuItem> colourMenu() {
    std::vector<MenuItem> items;
    struct Tool {
        PinTool tool;
        const char* title;
        const char* key;
    };
    // These letters work only on the colour tab, since colourKeysOff is their condition. Elsewhere
    // the items stay in the menu but are off.
    for (Tool t : {Tool{PinTool::move, "Move", "m"}, Tool{PinTool::lift, "Lift", "l"}, Tool{PinTool::twist, "Twist", "t"},
                   Tool{PinTool::contrast, "Contrast", "c"}, Tool{PinTool::gather, "Gather", "a"}}) {
        // A simple capture takes a variable and not a member, so the tool is copied out of `t`
        // first. The lambda then holds just the enum value.
        PinTool tool = t.tool;
        items.push_back(guarded(button(std::string(t.title) + " Tool", K(t.key), colourKeysOff,
                                       [tool](const MenuState& s) { s.model.setPinTool(tool); }),
                                Guard::key));
    }
    items.push_back(separator());
    // The only item in this menu with Guard::deleteLine: its key, Command with Backspace, is also
    // an editing shortcut in text fields.
    items.push_back(guarded(later("Delete Pin", K("delete", cmd), noPin), Guard::deleteLine));
    MenuItem range = button(
        "Show Pin Range", K("o"),
        [](const MenuState& s) {
            // The order of these tests decides. Crop mode comes before the video and tab tests, so
            // the key works while cropping with no pin or mask selected. After that the colour tab
            // needs a pin, the masks tab needs a mask, and any other tab leaves the item off.
            const AppModel& m = s.model;
            if (keysOff(s)) return true;
            if (m.cropMode()) return false;
            if (isVideo(m)) return false;
            if (m.tab() == PanelTab::colour) return !m.selectedPinID();
            if (m.tab() == PanelTab::masks) return !m.selectedMaskID();
            return true;
        },
        [](const MenuState& s) {
            AppModel& m = s.model;
            if (isVideo(m) && !m.cropMode()) return;  // the clip's out point comes with the player
            if (m.cropMode()) {
                // Steps through six guides and wraps: value 4 goes to 5, and 5 goes to (5 + 1) % 6
                // = 0. The 6 has to match the number of CropGuide values, which must run from 0
                // without gaps.
                m.setCropGuide(CropGuide((int(m.cropGuide()) + 1) % 6));
            } else if (m.tab() == PanelTab::masks) {
                // On the masks tab the same key switches the mask overlay, the setting the Photo
                // menu offers as Show Selected Mask on the Photo.
                m.setShowMaskOverlay(!m.showMaskOverlay());
            } else {
                m.setShowRange(!m.showRange());
            }
        });
    range.titleRule = [](const MenuState& s) -> std::string {
        const AppModel& m = s.model;
        // Mirrors the action's first test, so a clip outside crop mode is dealt with before the
        // tabs are looked at.
        if (isVideo(m) && !m.cropMode()) return "Set Out Point";
        if (m.tab() == PanelTab::masks) return m.showMaskOverlay() ? "Hide Mask" : "Show Mask";
        return m.showRange() ? "Hide Pin Range" : "Show Pin Range";
    };
    items.push_back(guarded(range, Guard::key));
    items.push_back(guarded(later("Set In Point", K("i"), [](const MenuState& s) { return keysOff(s) || !isVideo(s.model); }),
                            Guard::key));
    // The noPin rule stands on the submenu and covers its four rows. Each row pairs a Shift-arrow
    // key with the extend move of the same direction.
    items.push_back(submenu("Nudge Pin More",
                            {guarded(later("Hue +5\u00B0", K("right", shift)), Guard::arrow, TextMove::extendRight),
                             guarded(later("Hue \u22125\u00B0", K("left", shift)), Guard::arrow, TextMove::extendLeft),
                             guarded(later("Up", K("up", shift)), Guard::arrow, TextMove::extendUp),
                             guarded(later("Down", K("down", shift)), Guard::arrow, TextMove::extendDown)},
                            noPin));
    items.push_back(separator());
    // The same action as the View menu's toggle of this name, with a plain key. Here a changing
    // title shows the state in place of a check mark, so a change to one action belongs in the
    // other too.
    items.push_back(titled(
        guarded(button("Colour Space Beside the Photo", K("v"), keysOff,
                       DO(bool on = !m.volumeExpanded(); if (m.tab() != PanelTab::colour) m.setTab(PanelTab::colour);
                          m.setVolumeExpanded(on))),
                Guard::key),
        [](const MenuState& s) {
            return s.model.volumeExpanded() ? "Colour Space in the Panel" : "Colour Space Beside the Photo";
        }));
    items.push_back(later("Take Snapshot", K("n", cmd | shift), noPhoto));
    items.push_back(separator());
    // Off without a photo and also while the model's flags report the colour settings as default,
    // when there would be nothing to reset.
    items.push_back(later("Reset the Colour Tab", {}, IF(!m.hasPhoto() || m.menuFlags().colourIsDefault)));
    return items;
}

// ---- Look ----
std::vector<MenuItem> lookMenu() {
    // Looks at the current list on each call. An empty list also answers true, because none_of
    // holds for an empty range.
    auto noMine = IF(std::none_of(m.looks().begin(), m.looks().end(), [](const Look& l) { return l.isMine; }));
    // Next Look passes dy = -1 and arrowKey negates it, giving stepLook(1). Because the items go
    // through arrowKey, the same keys move the crop box in crop mode and go up or down a row in
    // the grid.
    return {
        guarded(button("Next Look", K("down"), keysOff, DO(arrowKey(m, 0, -1, false))), Guard::arrow, TextMove::down),
        guarded(button("Previous Look", K("up"), keysOff, DO(arrowKey(m, 0, 1, false))), Guard::arrow, TextMove::up),
        separator(),
        later("Match a Photo\u2026", K("m", cmd | shift), noPhoto),
        button("Learn a Style from Photos\u2026", {}, IF(!m.hasPhoto() || m.learningStyle()),
               [](const MenuState& s) {
                   // Without a host there is no way to ask for files, so nothing happens. Other
                   // host items test the pointer in the same way.
                   if (!s.host) return;
                   auto refs = s.host->choosePhotos(
                       "Choose several photos in the style you want: a photographer's work, a film's stills, your "
                       "best edits (5\u201330 works well)",
                       true);
                   // An empty answer leaves the model alone. This item hands on the whole list,
                   // while the film scan below asks with false and uses one file.
                   if (!refs.empty()) s.model.learnStyle(refs);
               }),
        button("Match Other Photos to This One", K("m", cmd | opt), IF(!m.hasPhoto() || m.photos().size() < 2),
               DO(m.matchShootToThis())),
        button("Calibrate from a Film Scan\u2026", {}, noPhoto, [](const MenuState& s) {
            if (!s.host) return;
            auto scan = s.host->choosePhotos("Choose a film scan of this same scene (shot alongside this photo, "
                                             "ideally with a colour chart in frame)",
                                             false);
            // The test is needed because front() on an empty list is undefined behaviour.
            if (!scan.empty()) s.model.calibrate(scan.front());
        }),
        button("Save as Look\u2026", K("l", cmd), noPhoto, DO(m.setSavingLook(true))),
        separator(),
        button("Lab", K("b", cmd | opt), {}, [](const MenuState& s) {
            if (s.host) s.host->presentLab();
        }),
        later("New Look in the Lab"),
        later("Build a Look from This Photo", {}, noPhoto),
        later("Lab in a Separate Window"),
        separator(),
        button("Import .cube LUTs\u2026", {}, {}, [](const MenuState& s) {
            if (s.host) s.host->presentCubePanel();
        }),
        later("Import Lightroom Presets and Profiles\u2026"),
        later("Inspect a LUT\u2026"),
        later("Export Look\u2026", {}, IF(!m.menuFlags().lookExportable)),
        later("Export Video LUTs\u2026", {}, noPhoto),
        later("Add Look to Lightroom", {}, IF(!m.menuFlags().lookExportable)),
        later("Add All My Looks to Lightroom", {}, noMine),
        separator(),
        later("Make a Look Pack\u2026", K("p", cmd | opt), noMine),
        later("Promo Images\u2026", {}, noPhoto),
        later("Stress Test This Look\u2026", {}, noPhoto),
        later("Versions of This Look\u2026"),
        later("Variations\u2026", {}, noPhoto),
        later("Blend Two Looks\u2026", {}, IF(m.looks().size() < 2 || !m.menuFlags().lookIsMine)),
        separator(),
        later("Match Cameras\u2026"),
        later("Calibrate from a Colour Chart\u2026", {}, noPhoto),
    };
}

// ---- Studio and the merges ----
bool fewMergeTargets(const AppModel& m) {
    // The selected stills, virtual copies left out.
    int stills = 0;
    // A copy number of 0 marks the photo itself. Selecting one photo together with two of its
    // virtual copies counts as 1, which is too few to merge.
    for (const QUrl& url : m.selection())
        if (copyNumber(url) == 0) ++stills;
    return stills < 2;
}

std::vector<MenuItem> studioMenu() {
    // hasPhoto is asked first, so isVideo only decides when there is a photo. The variable is
    // passed by copy to the items that need a still.
    auto videoOrNone = IF(!m.hasPhoto() || isVideo(m));
    // Built ahead so that the whole list can be passed to submenu() below. Its Retailer Crop
    // submenu has no children.
    std::vector<MenuItem> overlay{later("Off"), submenu("Retailer Crop", {}), later("Magazine cover"),
                                  later("Previous frame (ghost)"), later("My Overlay (PNG)\u2026"), separator(),
                                  later("Ghost Shows Differences")};
    return {
        later("Shot List\u2026", K("l", cmd | ctrl)),
        later("Previous Shot", K("left", opt)),
        later("Next Shot", K("right", opt)),
        later("Sets\u2026"),
        submenu("Overlay", overlay),
        separator(),
        later("Export for Retailers\u2026", K("r", cmd | ctrl), noPhotos),
        later("Check Consistency\u2026", {}, noPhotos),
        later("Find Lint and Dust\u2026", {}, videoOrNone),
        later("Ghost Mannequin\u2026", {}, noPhotos),
        later("Colourway Variants\u2026", {}, videoOrNone),
        separator(),
        later("Merge to Focus Stack", K("f", ctrl), IF(fewMergeTargets(m) || m.showingMerge())),
        later("Make a Lens Profile\u2026", {}, noPhotos),
        separator(),
        later("Find Similar Photos", K("f", cmd | opt), videoOrNone),
        separator(),
        later("Looks for Cameras and Monitors\u2026", {}, noPhoto),
        button("Automation\u2026", {}, {}, DO(m.setShowingAutomation(true))),
        separator(),
        later("Share as Project\u2026", {}, IF(m.photos().empty() || m.projectProgress())),
        later("Open Project\u2026"),
        later("Project\u2026", K("j", cmd | shift)),
    };
}

// Returned apart from photoMenu because menuBar places it as an entry of its own. Both items share
// the rule of Merge to Focus Stack: at least two photos that are not virtual copies, and no merge
// already showing.
std::vector<MenuItem> mergeMenu() {
    return {
        later("Merge to HDR", K("h", ctrl), IF(fewMergeTargets(m) || m.showingMerge())),
        later("Merge to Panorama", K("m", ctrl), IF(fewMergeTargets(m) || m.showingMerge())),
    };
}

// ---- Help ----
std::vector<MenuItem> helpMenu() {
    // The tips setting belongs to the shared PanelFind object and not to a window's model, so
    // these lambdas ignore the state they are given, and the check mark is the same for every
    // window.
    return {
        later("Keyboard Shortcuts", K("/", cmd)),
        toggle("Show Tips in Panels", [](const MenuState&) { return PanelFind::shared().tipsShown(); },
               [](const MenuState&) { PanelFind::shared().setTipsShown(!PanelFind::shared().tipsShown()); }),
    };
}

// Walks depth first, each parent ahead of its children, and makes paths such as "Photo › Rating ›
// None". The stored pointers refer to the vector passed in, so it must outlive the result and must
// not be resized. Only `children` is followed: a submenu filled by `generated` appears itself, but
// its rows do not.
void collect(const std::vector<MenuItem>& items, const std::string& prefix, std::vector<MenuEntryRef>& out) {
    for (const MenuItem& i : items) {
        if (i.form == Form::separator) continue;
        std::string path = prefix + " \u203A " + i.title;
        out.push_back({path, &i});
        collect(i.children, path, out);
    }
}

}  // namespace

QKeySequence keySequence(const KeyEquivalent& k) {
    // An item with no shortcut ends here, before an empty name reaches the parser below.
    if (k.empty()) return {};
    int key = 0;
    // Names longer than one character are matched here one by one, with "delete" meaning the
    // Backspace key. Anything else is upper-cased and parsed by Qt, so "z" gives Key_Z; a new
    // named key needs its own branch unless Qt's parser knows the name.
    if (k.key == "delete") key = Qt::Key_Backspace;
    else if (k.key == "space") key = Qt::Key_Space;
    else if (k.key == "tab") key = Qt::Key_Tab;
    else if (k.key == "escape") key = Qt::Key_Escape;
    else if (k.key == "left") key = Qt::Key_Left;
    else if (k.key == "right") key = Qt::Key_Right;
    else if (k.key == "up") key = Qt::Key_Up;
    else if (k.key == "down") key = Qt::Key_Down;
    else key = QKeySequence(QString::fromStdString(k.key).toUpper())[0].key();
    int mods = 0;
    // On macOS Qt swaps these two by default: ControlModifier is the Command key and MetaModifier
    // is the Control key. On other platforms the same mapping makes Command shortcuts Ctrl
    // shortcuts, without a second table.
    if (k.mods & Mod::command) mods |= Qt::ControlModifier;
    if (k.mods & Mod::option) mods |= Qt::AltModifier;
    if (k.mods & Mod::control) mods |= Qt::MetaModifier;
    if (k.mods & Mod::shift) mods |= Qt::ShiftModifier;
    return QKeySequence(key | mods);
}

// Portable text does not vary with platform or language: "z" with command and shift gives
// "Ctrl+Shift+Z", also on macOS. No shortcut gives an empty string.
std::string shortcutText(const KeyEquivalent& k) {
    return keySequence(k).toString(QKeySequence::PortableText).toStdString();
}

const std::vector<Menu>& menuBar() {
    // Built on the first call and kept until the program ends, which is what keeps the pointers in
    // MenuEntryRef valid. A value read directly in one of the menu functions would be frozen at
    // that moment, so state belongs in a condition, title rule, generator or action.
    static const std::vector<Menu> menus{
        {"File", fileMenu()},     {"Edit", editMenu()},     {"View", viewMenu()},
        {"Photo", photoMenu()},   {"Colour", colourMenu()}, {"Look", lookMenu()},
        {"Studio", studioMenu()}, {"Photo", mergeMenu()},   {"Help", helpMenu()},
    };
    return menus;
}

// Pairs each sheet's name with whether it is up; sheets that carry data are optionals and count as
// up while they hold a value. A sheet left out of this list would not stop plain keys from acting
// on the photo behind it.
std::vector<std::pair<const char*, bool>> sheetFlags(const AppModel& m) {
    return {
        {"savingLook", m.savingLook()},
        {"exportRequest", m.exportRequest().has_value()},
        {"exportingLUTs", m.exportingLUTs()},
        {"renamingSnapshot", m.renamingSnapshot().has_value()},
        {"showingShortcuts", m.showingShortcuts()},
        {"importing", m.importing()},
        {"groupSheet", m.groupSheet().has_value()},
        {"proofSheet", m.proofSheet().has_value()},
        {"showingPackSheet", m.showingPackSheet()},
        {"showingPromoSheet", m.showingPromoSheet()},
        {"showingCameraMatch", m.showingCameraMatch()},
        {"showingStressTest", m.showingStressTest()},
        {"versionsLook", m.versionsLook().has_value()},
        {"showingMerge", m.showingMerge().has_value()},
        {"showingPhotosLibrary", m.showingPhotosLibrary()},
        {"showingPalette", m.showingPalette()},
        {"showingDeliver", m.showingDeliver()},
        {"showingCamera", m.showingCamera()},
        {"showingImportRules", m.showingImportRules()},
        {"showingMissingFolders", m.showingMissingFolders()},
        {"showingPrint", m.showingPrint()},
        {"showingVariations", m.showingVariations()},
        {"showingBlend", m.showingBlend()},
        {"showingChartCalibration", m.showingChartCalibration()},
        {"showingShotList", m.showingShotList()},
        {"showingSets", m.showingSets()},
        {"showingRetail", m.showingRetail()},
        {"showingConsistency", m.showingConsistency()},
        {"showingLint", m.showingLint()},
        {"showingGhost", m.showingGhost()},
        {"showingColourways", m.showingColourways()},
        {"showingLensProfile", m.showingLensProfile()},
        {"showingCameraLUTs", m.showingCameraLUTs()},
        {"showingAutomation", m.showingAutomation()},
        {"showingProject", m.showingProject()},
        {"showingNewProject", m.showingNewProject()},
        {"showingWhatsNew", m.showingWhatsNew()},
    };
}

// True means that plain keys must not act: there is no photo, the lab window has the keyboard, or
// a sheet is up. The cheap tests come first, since the last one builds the whole flag list at each
// call.
bool keysOff(const MenuState& s) {
    if (!s.model.hasPhoto()) return true;
    if (s.labIsKey()) return true;
    for (const auto& [name, up] : sheetFlags(s.model))
        if (up) return true;
    return false;
}

// The vector is new on each call, but the items it points to are the shared ones in menuBar, so
// pointers taken from it outlast it.
std::vector<MenuEntryRef> allMenuItems() {
    std::vector<MenuEntryRef> out;
    for (const Menu& m : menuBar()) collect(m.items, m.title, out);
    return out;
}

// Needs the exact path, with the menu's title, the " › " separators and the fixed titles, for
// example "Edit › Undo". The first match wins and an unknown path gives null.
const MenuItem* findMenuItem(const std::string& path) {
    for (const auto& e : allMenuItems())
        if (e.path == path) return e.item;
    return nullptr;
}

// One entry point for the four arrows, where dx = 1 is right and dy = 1 is up. The mode decides
// the effect: crop mode is tested first, then a selected pin on the colour tab, then grid or
// single photo.
void arrowKey(AppModel& model, int dx, int dy, bool big) {
    if (model.cropMode()) {
        // Each press moves the crop box inside the frame as one undo step.
        double step = big ? 0.02 : 0.004;
        // The commit before the change closes whatever was still open, and the one after it closes
        // the nudge. Without the first, an unfinished slider change could end up in the same undo
        // step.
        model.commit();
        EditSettings s = model.settings();
        Rect& r = s.crop.rect;
        // The rectangle is in fractions of the frame, so the largest origin is 1 minus the size.
        // With a width of 0.6 and x at 0.398, a big step would reach 0.418 and is held at 0.4. A
        // box as wide as the frame cannot move sideways.
        r.origin.x = std::min(std::max(r.origin.x + dx * step, 0.0), 1 - r.size.width);
        // Subtracts, because dy counts upwards while y grows downwards: pressing up takes 0.004
        // off y, or 0.02 for a big step.
        r.origin.y = std::min(std::max(r.origin.y - dy * step, 0.0), 1 - r.size.height);
        model.setSettings(std::move(s));
        model.commit();
        return;
    }
    // Pin nudging waits for the model's pin operations; the keys do nothing else meanwhile.
    if (model.tab() == PanelTab::colour && model.selectedPinID()) return;
    // Large steps have a meaning only for the crop box, so they do not skip through photos or
    // looks.
    if (big) return;
    // With five columns, up steps -5 photos and down steps 5, while left and right step one. The
    // floor of 1 keeps up and down working if the column count is 0.
    if (model.gridMode()) model.stepPhoto(dx != 0 ? dx : -dy * std::max(model.gridColumns(), 1));
    else if (dx != 0) model.stepPhoto(dx);
    else if (dy != 0) model.stepLook(-dy);
}

// Asks first and changes nothing if the answer is no. After that the order matters: write out the
// present state, replace the files, then reload what the model holds in memory.
void restoreBackup(AppModel& model, MenuHost& host, const LibraryBackup::Entry& entry) {
    if (!host.confirm("Restore the backup from " + entry.name + "?",
                      "Ratings, flags, keywords, collections and presets go back to how they were then. Edits in the "
                      "backup are put back; photos edited since keep their newer edits. What you have now is backed "
                      "up first, so this can be undone.",
                      "Restore"))
        return;
    // Edits still in memory are written before the files are replaced. If they were written later,
    // they could land on top of the restored ones.
    model.saveCurrent();
    model.flush();
    try {
        LibraryBackup::restore(entry.url);
    } catch (const QuillfernError& e) {
        // A failed restore shows the reason and skips the reloads, so the model goes on with what
        // it already had.
        model.showToast("Couldn't restore: " + e.message());
        return;
    }
    // From here on memory is brought in line with the restored files. The catalogue and presets
    // come before the source is opened again, so the photos are listed against the restored data.
    model.catalogue().reload();
    model.setPresets(PresetStore::all());
    try {
        // Built-in looks come first and the user's own after them. setLooks is reached only when
        // both have loaded, so a failure cannot leave half a list.
        auto looks = LookLibrary::builtIn();
        auto mine = LookLibrary::mine();
        looks.insert(looks.end(), mine.begin(), mine.end());
        model.setLooks(std::move(looks));
    } catch (const QuillfernError&) {
        // The looks stay as they were.
    }
    // Opens the same source again so that its photos are read anew. Without an open source there
    // is nothing to refresh.
    if (auto source = model.librarySource()) model.openSource(*source);
    model.showToast("Restored the backup from " + entry.name);
}

// Captions the same photos a rating would apply to, and does nothing when there are none. The
// prompt starts with the first photo's caption, even when several are about to get the new text.
void editCaption(AppModel& model, MenuHost& host) {
    std::vector<QUrl> targets = model.ratingTargets();
    if (targets.empty()) return;
    // One photo is named by its file in quotes; three become "3 photos".
    std::string who = targets.size() == 1 ? "\u201C" + fileOnly(targets.front()).fileName().toStdString() + "\u201D"
                                          : std::to_string(targets.size()) + " photos";
    auto answer = host.askText("Caption for " + who,
                               "Written into exported files (IPTC caption), for agencies, clients and search.",
                               model.meta(targets.front()).caption, "Save");
    // No value means the prompt was cancelled. An empty text is a real answer and goes on to be
    // set.
    if (!answer) return;
    // Outer white space is removed, so an answer of blanks alone sets an empty caption.
    model.setCaption(QString::fromStdString(*answer).trimmed().toStdString());
}

// Makes the visible column follow the tab, whoever changes it. The connection is tied to `context`
// and ends when that object is destroyed.
void followTabColumns(AppModel& model, QObject* context) {
    // Held by shared pointer because the value must survive between signals and the connected
    // lambda is const: it can change what the pointer refers to, not a captured copy.
    auto last = std::make_shared<PanelTab>(model.tab());
    QObject::connect(&model, &AppModel::windowChanged, context, [&model, last](AppModel::Prop p) {
        if (p != AppModel::Prop::tab || model.tab() == *last) return;
        *last = model.tab();
        // The remembered tab is updated before this call. showColumn sets other window properties,
        // and a windowChanged sent from there then finds nothing new and returns.
        showColumn(model, *last);
    });
}

// Brings the window to a state where the adjustment panel can be searched: out of the grid, in the
// edit workspace, with controls shown and on a suitable tab. The film and masks tabs are left as
// they are.
void findControl(AppModel& model) {
    if (model.gridMode()) model.setGridMode(false);
    if (model.panelMode() != Workspace::edit) model.setPanelMode(Workspace::edit);
    model.setShowUI(true);
    if (model.tab() == PanelTab::looks || model.tab() == PanelTab::colour) model.setTab(PanelTab::edit);
    QPointer<AppModel> m(&model);
    // The zero timer waits for the event loop, so the changes above can take effect before the
    // search opens. The model is also the timer's context, so the call is dropped if the model
    // goes first.
    QTimer::singleShot(0, &model, [m] {
        if (m) m->setShowingFindControl(true);
    });
}

// Makes the column that holds `tab` visible without choosing the tab itself. In the compact layout
// a flag switches the one column between the look and the rest. In other layouts the look has its
// own column, which is opened if needed, and the remaining tabs need nothing.
void showColumn(AppModel& model, PanelTab tab) {
    bool compact = model.layout() == WindowLayout::compact;
    if (tab == PanelTab::looks) {
        if (compact) model.setCompactShowsLook(true);
        else model.setShowLookColumn(true);
    } else if (compact) {
        model.setCompactShowsLook(false);
    }
}

}  // namespace k58
