/*
 * Holds the application's commands as one table and derives menu items, button faces, tips and
 * shortcuts from it. The group functions append commands written as Def chains; commands() runs
 * them once, and findCommand() indexes the result by id. Conditions, titles and actions are
 * functions of a MenuState, the window's model plus an optional host, so they are worked out when
 * asked for and no state is stored in the table. commandItem() turns a command into a menu item,
 * and bindButton() ties a button to one and refreshes it as the model changes. The table has to
 * stay unchanged once built, because the index and the bound buttons point into it.
 */
#include "ui/commands/commands.h"
#include "ui/controls/pane_motion.h"

#include "looks/look_builder.h"

#include "edit/photo_meta.h"
#include "edit/photo_url.h"
#include "edit/prefs.h"
#include "engine/source_info.h"
#include "library/library_marks.h"
#include "looks/look_library.h"
#include "platform/defaults_store.h"
#include "model/catalogue_model.h"
#include "model/colour_calls.h"
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/looks_calls.h"
#include "model/masks_calls.h"
#include "model/match_model.h"
#include "model/merge_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "model/projects_calls.h"
#include "projects/project_views.h"
#include "projects/shared_project.h"
#include "model/photos_model.h"
#include "model/lightroom_model.h"
#include "model/print_model.h"
#include "model/render_model.h"
#include "model/retail_model.h"
#include "model/search_model.h"
#include "model/snapshots_calls.h"
#include "model/video_calls.h"
#include "model/camera_model.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"
#include "model/export_calls.h"
#include "camera/shoot_overlay.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/vocabularies.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"
#include "ui/controls/file_panels.h"
#include "ui/controls/sheet.h"
#include "ui/controls/window_rules.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace k58 {

namespace {

// Conditions and actions read and write the window's model `m`.
#define IF(expr) [](const MenuState& s) -> bool { [[maybe_unused]] ModelState& m = s.model; return (expr); }
// Both lambdas capture nothing and see `s` as well as `m`. A rule that depends on a loop variable,
// such as a rating or a layout, therefore has to be written out as a lambda that captures it by
// value. DO is variadic so that a body may hold a bare comma.
#define DO(...) [](const MenuState& s) { [[maybe_unused]] ModelState& m = s.model; __VA_ARGS__; }

// The overlay is copied, changed in one field and written back whole, so its other settings, such
// as `difference`, survive a change of kind.
void setOverlayKind(ModelState& m, OverlayKind kind) {
    ShootOverlay o = core_calls::cameraModel(m).overlay();
    o.kind = kind;
    core_calls::cameraModel(m).setOverlay(o);
}

// Modifiers are joined with `|`, as in cmd | shift. A key given without any is a plain letter,
// digit or named key.
constexpr std::uint8_t cmd = Mod::command, shift = Mod::shift, opt = Mod::option, ctrl = Mod::control;

// One command, written as a chain: Def("photo.crop", "Crop & Straighten").key("r").run(...).
class Def {
public:
    // The id is what findCommand() and windowCommand() look for, so it has to be unique and stay
    // the same when the wording changes. The title is the plain menu text, which the title setters
    // below can override for single places.
    Def(std::string id, std::string title) {
        c.id = std::move(id);
        c.title = std::move(title);
    }
    Def& key(std::string k, std::uint8_t mods = Mod::none) { return set(c.key, KeyEquivalent{std::move(k), mods}); }
    // The condition says when the command is off, so the helper rules below are phrased as
    // negatives: noPhoto, notAClip, noPin.
    Def& off(MenuCondition when) { return set(c.disabled, std::move(when)); }
    // Affects the menu bar's items alone: commandItem() adds the keysOff() test there, while
    // buttons and other menus keep to the command's own rule.
    Def& keys() { return set(c.offWithKeys, true); }
    Def& run(MenuAction a) { return set(c.action, std::move(a)); }
    // A command whose feature cannot exist on this platform.
    Def& unavailable() { return set(c.built, false); }
    // Marks the command as a check item and says when it is checked. The check mark only reflects
    // the model, so run() has to flip the value itself.
    Def& toggle(MenuCondition on) {
        c.toggle = true;
        return set(c.checked, std::move(on));
    }
    Def& titled(TitleRule rule) { return set(c.titleRule, std::move(rule)); }
    Def& palette(std::string title) { return set(c.paletteTitle, std::move(title)); }
    // Wins over a fixed palette() title when both are set; see paletteTitleIn().
    Def& paletteTitled(TitleRule rule) { return set(c.paletteRule, std::move(rule)); }
    Def& button(std::string title) { return set(c.buttonTitle, std::move(title)); }
    // Used by bindButton() for ButtonFace::compact alone; without one the button falls back to its
    // normal title.
    Def& compact(std::string title) { return set(c.compactTitle, std::move(title)); }
    Def& symbol(std::string name) { return set(c.symbol, std::move(name)); }
    // Sets two fields at once. The arrow commands name the caret move that matches their key, for
    // example extendRight for Shift and Right; the other guards leave the move at none.
    Def& guard(Guard g, TextMove move = TextMove::none) {
        c.textMove = move;
        return set(c.guard, g);
    }
    // Pass a string literal, as the calls here do, so that the name lasts as long as the command
    // table.
    Def& sheet(std::string_view flag) { return set(c.sheet, flag); }
    // For commands that need the window's help, such as a file panel. A button bound without a
    // host sends its click through the menu bar's action instead.
    Def& host() { return set(c.needsHost, true); }
    Def& help(std::string text) { return set(c.help, std::move(text)); }
    Def& skipsChecked() { return set(c.paletteSkipsChecked, true); }
    Command c;

private:
    // Assigns one field and returns the chain; forwarding lets the setters move their strings and
    // functions in without a further copy.
    template <typename T, typename V>
    Def& set(T& field, V&& value) {
        field = std::forward<V>(value);
        return *this;
    }
};

bool noPhoto(const MenuState& s) { return !core_calls::hasPhoto(s.model); }
// The one selected photo other than the open one, in strip order.
std::optional<QUrl> referenceCandidate(const ModelState& m) {
    if (core_calls::selection(m).empty()) return std::nullopt;  // no walk over a long list's photos
    // The walk follows the photo list, not the selection set, so the order is stable. With A open
    // and A, C and D selected, the answer is C; with A alone selected there is none.
    for (const auto& item : core_calls::photos(m))
        if (core_calls::selection(m).count(item.url) && core_calls::currentURL(m) != item.url) return item.url;
    return std::nullopt;
}
bool noPhotos(const MenuState& s) { return core_calls::photos(s.model).empty(); }
// Without photo info the answer is false, so with nothing open notAClip() holds and the clip
// commands are off.
bool isVideo(const ModelState& m) { return core_calls::info(m) && core_calls::info(m)->isVideo; }
bool notAClip(const MenuState& s) { return !isVideo(s.model); }
// True when nothing is open or when a clip is: the rule for commands that need a still photo.
bool noPhotoOrClip(const MenuState& s) { return !core_calls::hasPhoto(s.model) || isVideo(s.model); }
bool notColourTab(const MenuState& s) { return core_calls::tab(s.model) != PanelTab::colour; }
// A pin may stay selected while another tab is in front; the tab test keeps its command off there.
bool noPin(const MenuState& s) { return notColourTab(s) || !colour_calls::pinSelected(s.model); }
// Also true for an empty library, since none_of over no looks holds.
bool noLookOfMine(const MenuState& s) {
    const auto& looks = looks_calls::looks(s.model);
    return std::none_of(looks.begin(), looks.end(), [](const Look& l) { return l.isMine; });
}
bool fewMergeTargets(const ModelState& m) { return merge_calls::mergeTargetCount(m) < 2; }
// A merge needs at least two targets, and no second one starts while a merge is showing.
bool noMerge(const MenuState& s) { return fewMergeTargets(s.model) || merge_calls::showingMerge(s.model); }

// The sheets' flags are raised by name: the name is the command's sheet too, which the
// registry's test holds to a flag.
MenuAction raiseSheet(const char* flag) {
    // The closure keeps the bare pointer, not a copy of the text, so the flag has to be a literal.
    return [flag](const MenuState& s) { sheets_calls::raise(s.model, flag); };
}
// Wraps a host method as a menu action. Without a host the action does nothing, so it can be
// called from places that have no window to offer.
MenuAction withHost(void (MenuHost::*call)()) {
    return [call](const MenuState& s) {
        if (s.host) (s.host->*call)();
    };
}
// Opens a section of the Edit tab.
void openSection(ModelState& m, const std::string& id) {
    // The set of open sections is copied, extended and written back, so the sections already open
    // stay open.
    core_calls::setTab(m, PanelTab::edit);
    auto sections = core_calls::editSections(m);
    sections.insert(id);
    core_calls::setEditSections(m, sections);
}
std::string capitalised(std::string_view name) {
    std::string out(name);
    // The cast to unsigned char is required: std::toupper is undefined for a negative char. An
    // empty name comes back empty, and "compact" becomes "Compact".
    if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

void fileCommands(std::vector<Command>& out) {
    // The chain works on a temporary Def that lives until the end of the statement, so the command
    // is copied into the list here and no reference to the Def is kept.
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    add(Def("file.open", "Open\u2026").key("o", cmd).symbol("folder").host().run(withHost(&MenuHost::presentOpenPanel)));
    add(Def("file.import", "Import from a Card\u2026")
            .key("i", cmd | shift)
            .symbol("sdcard")
            .button("Import from a card\u2026")
            .compact("Import")
            .help("Import from a card")
            .sheet("importing")
            .run([](const MenuState& s) { import_calls::setImporting(s.model, true); }));
    // Keeps its sheet, key and action but is marked as not built; commandItem() passes that mark
    // on to the menu item.
    add(Def("file.openFromPhotos", "Open from Photos\u2026")
            .key("o", cmd | shift)
            .symbol("photo.on.rectangle")
            .button("From Photos\u2026")
            .sheet("showingPhotosLibrary")
            .run(raiseSheet("showingPhotosLibrary"))
            .unavailable());
    add(Def("file.camera", "Camera on a Cable\u2026").symbol("camera").sheet("showingCamera").run(raiseSheet("showingCamera")));
    add(Def("file.missingFolders", "Missing Folders\u2026")
            .symbol("folder.badge.questionmark")
            .sheet("showingMissingFolders")
            .run(raiseSheet("showingMissingFolders")));
    // The menu title follows the size of the selection, while the palette keeps one fixed name.
    // The command goes off while offline copies are in progress, so a second run cannot be started
    // from here.
    add(Def("file.keepOffline", "Keep Offline Copies of These Photos")
            .titled([](const MenuState& s) {
                return core_calls::selection(s.model).size() > 1 ? "Keep Offline Copies of the Selected Photos"
                                                      : "Keep Offline Copies of These Photos";
            })
            .palette("Keep Offline Copies of These Photos")
            .symbol("externaldrive.badge.checkmark")
            .off(IF(core_calls::photos(m).empty() || library_model_calls::offlineProgress(m)))
            .run(DO(core_calls::catalogueModel(m).makeOfflineCopies())));
    add(Def("file.removeOffline", "Remove Offline Copies of These Photos").off(noPhotos).run(DO(core_calls::catalogueModel(m).removeOfflineCopies())));
    add(Def("file.importRules", "Import Rules\u2026")
            .symbol("list.bullet.rectangle")
            .sheet("showingImportRules")
            .run(raiseSheet("showingImportRules")));
    // A preference that was never written counts as off, so the first use stores true. Check mark
    // and action read it with the same default, which keeps them in agreement.
    add(Def("file.editsNextToPhotos", "Keep Edits Next to Photos")
            .toggle(IF(Prefs::shared().boolean("edits.nextToPhotos").value_or(false)))
            .run(DO(Prefs::shared().set("edits.nextToPhotos", !Prefs::shared().boolean("edits.nextToPhotos").value_or(false)))));
    // One command both starts and stops. With a folder being watched, the title names it and
    // running passes no folder, which ends the watch; otherwise a folder is asked for. The title
    // lambda spells out its return type because its two returns differ, a literal and a
    // std::string.
    add(Def("file.watch", "Watch a Folder for Tethering\u2026")
            .titled([](const MenuState& s) -> std::string {
                if (!import_calls::watchedFolder(s.model)) return "Watch a Folder for Tethering\u2026";
                return "Stop Watching \u201C" + import_calls::watchedFolder(s.model)->fileName().toStdString() + "\u201D";
            })
            .run(DO(if (import_calls::watchedFolder(m)) import_calls::startWatching(m, std::nullopt); else import_calls::watchFolder(m))));
    // Can be switched only while a folder is watched, but the choice itself is kept in the model
    // apart from the folder.
    add(Def("file.watchApplyEdit", "Give New Photos This Edit")
            .toggle(IF(import_calls::watchApplyEdit(m)))
            .off(IF(!import_calls::watchedFolder(m)))
            .run(DO(import_calls::setWatchApplyEdit(m, !import_calls::watchApplyEdit(m)))));
    // The same request serves file.exportSelected: false here asks for the normal export, true
    // there for the selected photos, which needs at least two of them.
    add(Def("file.export", "Export\u2026")
            .key("e", cmd)
            .symbol("square.and.arrow.up")
            .sheet("exportRequest")
            .off(noPhoto)
            .run(DO(requestExport(m, false))));
    add(Def("file.deliver", "Deliver\u2026")
            .key("d", cmd | shift)
            .symbol("shippingbox")
            .sheet("showingDeliver")
            .off(noPhotos)
            .run(raiseSheet("showingDeliver")));
    add(Def("file.pasteClientPicks", "Paste Client Picks").key("v", cmd | opt).symbol("heart").off(noPhotos).run(DO(export_calls::pasteClientPicks(m))));
    add(Def("file.share", "Share\u2026").symbol("square.and.arrow.up.on.square").host().off(noPhoto).run(withHost(&MenuHost::shareCurrent)));
    add(Def("file.print", "Print\u2026").key("p", cmd).symbol("printer").sheet("showingPrint").off(noPhoto).run(raiseSheet("showingPrint")));
    // A photo alone is not enough: the proof settings have to name a printer profile as well.
    add(Def("file.exportForPrint", "Export for Print\u2026")
            .symbol("doc.badge.arrow.up")
            .off(IF(!core_calls::hasPhoto(m) || !studio_calls::proof(m).profilePath))
            .run(DO(core_calls::printModel(m).exportForPrint())));
    add(Def("file.exportSelected", "Export Selected Photos\u2026")
            .key("e", cmd | shift)
            .sheet("exportRequest")
            .off(IF(core_calls::selection(m).size() < 2))
            .run(DO(requestExport(m, true))));
    add(Def("file.saveBack", "Save Back to Original (Lightroom Edit In)")
            .key("s", cmd)
            .off(IF(!core_calls::lightroomModel(m).canSaveBack()))
            .run(DO(core_calls::lightroomModel(m).saveBack())));
    add(Def("file.installPlugin", "Install Lightroom Classic Plugin").run(DO(core_calls::lightroomModel(m).installPlugin())));
    // The contact sheet and the web gallery share the sheet `proofSheet`; the kind stored in the
    // model tells it which of the two to make.
    add(Def("file.contactSheet", "Contact Sheet\u2026")
            .symbol("doc.richtext")
            .sheet("proofSheet")
            .off(noPhoto)
            .run(DO(studio_calls::setProofSheet(m, ProofKind::contactSheet))));
    add(Def("file.webGallery", "Web Gallery for a Client\u2026")
            .symbol("globe")
            .sheet("proofSheet")
            .off(noPhoto)
            .run(DO(studio_calls::setProofSheet(m, ProofKind::webGallery))));
    add(Def("file.quit", "Quit").key("q", cmd).run(withHost(&MenuHost::quit)));
    // The export menu's route the menu bar does not list.
    add(Def("file.cutouts", "Cutouts (Transparent PNG)\u2026")
            .symbol("scissors")
            .host()  // the window asks where the cutouts go
            .off(IF(core_calls::photos(m).empty() || studio_calls::retailProgress(m).has_value()))
            .run(DO(retailModel(m).exportCutouts())));
}

void editCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    // There are two histories, the Lab's and the photo's, and the window that has the keyboard
    // decides which is meant. The off rule and the action make the same labIsKey() test, and they
    // have to stay in step, or the command would be enabled for one history and act on the other.
    add(Def("edit.undo", "Undo")
            .key("z", cmd)
            .off([](const MenuState& s) { return s.labIsKey() ? !core_calls::labModel(s.model).builder().canUndo() : !core_calls::canUndo(s.model); })
            .run(DO(if (s.labIsKey()) core_calls::labModel(m).builder().undo(); else core_calls::editModel(m).undo())));
    add(Def("edit.redo", "Redo")
            .key("z", cmd | shift)
            .off([](const MenuState& s) { return s.labIsKey() ? !core_calls::labModel(s.model).builder().canRedo() : !core_calls::canRedo(s.model); })
            .run(DO(if (s.labIsKey()) core_calls::labModel(m).builder().redo(); else core_calls::editModel(m).redo())));
    // The edit model commits before the flag is flipped, so the history is brought up after the
    // commit. Running the command again hides it.
    add(Def("edit.history", "History\u2026")
            .key("h", cmd | shift)
            .symbol("clock.arrow.circlepath")
            .off(noPhoto)
            .run(DO(core_calls::editModel(m).commit(); sheets_calls::setShowingHistory(m, !sheets_calls::showingHistory(m)))));
    // Copying and syncing share `groupSheet`, and the mode tells them apart. Copying needs one
    // open photo, syncing at least two selected ones.
    add(Def("edit.copyEdit", "Copy Edit\u2026")
            .key("c", cmd | shift)
            .sheet("groupSheet")
            .off(noPhoto)
            .run(DO(core_calls::setGroupSheet(m, GroupSheetMode::copy))));
    // Needs both an edit on the clipboard and a photo to receive it.
    add(Def("edit.pasteEdit", "Paste Edit").key("v", cmd | shift).off(IF(!core_calls::clipboard(m) || !core_calls::hasPhoto(m))).run(DO(core_calls::editModel(m).pasteEdit())));
    add(Def("edit.sync", "Sync Edit to Selected Photos\u2026")
            .key("s", cmd | opt)
            .sheet("groupSheet")
            .off(IF(core_calls::selection(m).size() < 2))
            .run(DO(core_calls::setGroupSheet(m, GroupSheetMode::sync))));
    add(Def("edit.autoSync", "Auto-sync While Editing").toggle(IF(core_calls::autoSync(m))).run(DO(core_calls::setAutoSync(m, !core_calls::autoSync(m)))));
    // The photos the grid and the strip show; while a sheet is up, its own.
    const auto noSelecting = [](const MenuState& s) {
        // Off with no photos, while the Lab has the keyboard, or while a sheet flag is up; the
        // loop stops at the first one raised. Select All and Select None share the rule.
        if (core_calls::photos(s.model).empty() || s.labIsKey()) return true;
        for (const auto& [name, up] : sheetFlags(s.model))
            if (up) return true;
        return false;
    };
    // visibleIndices() gives positions in the whole photo list, which are turned into URLs here.
    // If photos 0, 3 and 7 of ten are visible, those three replace the earlier selection and the
    // hidden seven stay out of it.
    add(Def("edit.selectAll", "Select All").key("a", cmd).off(noSelecting).run(DO({
        UrlSet all;
        for (int i : core_calls::photosModel(m).visibleIndices()) all.insert(core_calls::photos(m)[std::size_t(i)].url);
        core_calls::setSelection(m, all);
    })));
    add(Def("edit.selectNone", "Select None").key("a", cmd | shift).off(noSelecting).run(DO(core_calls::setSelection(m, {}))));
    add(Def("edit.resetAll", "Reset All Edits").key("r", cmd | shift).button("Reset all edits").help("Back to the original photo").off(noPhoto).run(DO(core_calls::editModel(m).resetAll())));
}

void viewCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    // Indexed by the layout's enum value, so the order has to match WindowLayout, and a new layout
    // needs a fourth comma and a text of its own here.
    static const char* const help[] = {"Look on the left, adjustments on the right", "Large dials under the photo",
                                       "Adjustments in two columns", "One column with two tabs"};
    // Id, title, key and help all come from the enum value: a layout with value 2 gets the key 3
    // with Command and Option, and the third help text. The lambdas capture `l` by value because
    // they outlive the loop.
    for (WindowLayout l : allCases<WindowLayout>())
        add(Def("view.layout." + std::string(rawValue(l)), capitalised(rawValue(l)) + " Layout")
                .key(std::string(1, char('1' + int(l))), cmd | opt)
                .help(help[int(l)])
                .toggle([l](const MenuState& s) { return core_calls::layout(s.model) == l; })
                .run([l](const MenuState& s) {
                    // Choosing the current layout again would leave none: ignored.
                    if (core_calls::layout(s.model) != l) core_calls::setLayout(s.model, l);
                }));
    // The compact layout switches the command off, but the stored choice is left as it was.
    add(Def("view.lookColumn", "Look Column")
            .key("l", cmd | opt)
            .toggle(IF(core_calls::showLookColumn(m)))
            .off(IF(core_calls::layout(m) == WindowLayout::compact))
            .run(DO(core_calls::setShowLookColumn(m, !core_calls::showLookColumn(m)))));
    // The new state is worked out before the tab changes. The Colour tab then comes to the front
    // in both directions, even when the view is being folded back, and only the change of the view
    // itself is animated.
    add(Def("view.colourSpace", "Colour Space Beside the Photo")
            .toggle(IF(colour_calls::volumeExpanded(m)))
            .off(noPhoto)
            .run(DO(bool on = !colour_calls::volumeExpanded(m); if (core_calls::tab(m) != PanelTab::colour) core_calls::setTab(m, PanelTab::colour);
                    withAnimation(250, [&m, on] { colour_calls::setVolumeExpanded(m, on); }))));
    // These act as a choice of one: the items compare the model with their own value, so picking
    // one unchecks the others without any code to clear them.
    for (Appearance a : allCases<Appearance>())
        add(Def("view.appearance." + std::string(rawValue(a)), std::string(appearanceTitle(a)))
                .toggle([a](const MenuState& s) { return core_calls::appearance(s.model) == a; })
                .run([a](const MenuState& s) { core_calls::setAppearance(s.model, a); }));
    // The palette mixes commands from many menus, so there the title carries the prefix "Surround:
    // ", which the menu item does without.
    for (Surround v : allCases<Surround>())
        add(Def("view.surround." + std::string(rawValue(v)), std::string(surroundTitle(v)))
                .palette("Surround: " + std::string(surroundTitle(v)))
                .symbol("square.dashed")
                .toggle([v](const MenuState& s) { return core_calls::surround(s.model) == v; })
                .skipsChecked()
                .run([v](const MenuState& s) { core_calls::setSurround(s.model, v); }));
    // The empty value reads "No Mat" in the palette, where the prefix used for the others would
    // read oddly.
    for (PhotoMat v : allCases<PhotoMat>())
        add(Def("view.mat." + std::string(rawValue(v)), std::string(matTitle(v)))
                .palette(v == PhotoMat::none ? "No Mat" : "Mat: " + std::string(matTitle(v)))
                .symbol("rectangle.inset.filled")
                .toggle([v](const MenuState& s) { return core_calls::mat(s.model) == v; })
                .skipsChecked()
                .run([v](const MenuState& s) { core_calls::setMat(s.model, v); }));
}

void photoCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    // 1: moving between photos
    add(Def("photo.next", "Next Photo").key("right").guard(Guard::arrow, TextMove::right).keys().run(DO(arrowKey(m, 1, 0, false))));
    // arrowKey() takes a step across, a step up and whether Shift is held. Left is -1, 0; the look
    // commands use 0, -1 for Down and 0, 1 for Up; the nudges in colourCommands() pass true.
    add(Def("photo.previous", "Previous Photo").key("left").guard(Guard::arrow, TextMove::left).keys().run(DO(arrowKey(m, -1, 0, false))));
    // 2: grid, rating, flags and virtual copy
    add(Def("photo.grid", "Show Grid")
            .key("g")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) { return library_model_calls::gridMode(s.model) ? "Show Photo" : "Show Grid"; })
            .palette("Grid")
            .symbol("square.grid.2x2")
            .off(noPhotos)
            .run(DO(library_model_calls::setGridMode(m, !library_model_calls::gridMode(m)))));
    // Rating n has the digit n as its key and n stars as its title, so photo.rating.3 shows three
    // stars on key 3. Rating 0 clears and is called "None".
    for (int n = 0; n <= 5; ++n) {
        std::string title = n == 0 ? "None" : "";
        for (int i = 0; i < n; ++i) title += "\u2605";
        add(Def("photo.rating." + std::to_string(n), title).key(std::to_string(n)).guard(Guard::key).run([n](const MenuState& s) {
            core_calls::catalogueModel(s.model).setRating(n);
        }));
    }
    // The labels go on where the ratings stop at 5. Purple gets no key and does not use up a
    // digit. Only 6 to 9 remain, so at most four labels can have one: a fifth would ask for the
    // key "10".
    int digit = 6;
    for (ColourLabel l : colourLabels) {
        // A named Def rather than one chain, because the key is added on a condition.
        Def d("photo.label." + std::string(rawValue(l)), std::string(title(l)));
        if (l != ColourLabel::purple) d.key(std::to_string(digit++)).guard(Guard::key);
        add(d.run([l](const MenuState& s) { core_calls::catalogueModel(s.model).setLabel(l); }));
    }
    add(Def("photo.label.none", "None").run(DO(core_calls::catalogueModel(m).setLabel(ColourLabel::none))));
    // The three flag commands write 1 for a pick, -1 for a reject and 0 for neither.
    add(Def("photo.pick", "Pick").key("p").guard(Guard::key).keys().run(DO(core_calls::catalogueModel(m).setFlag(1))));
    // The X key has two meanings. In crop mode it swaps the orientation and leaves the flag alone;
    // title and action test cropMode() alike, so the menu names what will happen.
    add(Def("photo.reject", "Reject")
            .key("x")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) { return core_calls::cropMode(s.model) ? "Swap Crop Orientation" : "Reject"; })
            .run(DO(if (core_calls::cropMode(m)) core_calls::editModel(m).swapCropOrientation(); else core_calls::catalogueModel(m).setFlag(-1))));
    add(Def("photo.unflag", "Unflag").key("u").guard(Guard::key).keys().run(DO(core_calls::catalogueModel(m).setFlag(0))));
    add(Def("photo.autoAdvance", "Move On After Rating").toggle(IF(core_calls::autoAdvance(m))).run(DO(core_calls::setAutoAdvance(m, !core_calls::autoAdvance(m)))));
    add(Def("photo.virtualCopy", "Make Virtual Copy").key("'", cmd).off(noPhoto).run(DO(core_calls::catalogueModel(m).makeVirtualCopy())));
    // 3: survey, reference, culling and virtual copies
    add(Def("photo.survey", "Survey Selected")
            .key("n")
            .keys()
            .symbol("square.grid.2x2")
            .off(IF(core_calls::selection(m).size() < 2))
            .run(DO(snapshots_calls::startSurvey(m))));
    // With no reference set the command is off, and its title serves as a hint on how to set one.
    add(Def("photo.closeReference", "Close Reference")
            .titled([](const MenuState& s) {
                return core_calls::referencePhoto(s.model) ? "Close Reference" : "Reference: Pick in the Strip (right-click)";
            })
            .off(IF(!core_calls::referencePhoto(m)))
            .run(DO(snapshots_calls::setReference(m, std::nullopt))));
    // While an analysis runs, the title reports it and the command is off, so it cannot be started
    // twice from here.
    add(Def("photo.analyseCulling", "Analyse for Culling")
            .titled([](const MenuState& s) { return library_model_calls::culling(s.model) ? "Analysing\u2026" : "Analyse for Culling"; })
            .off(IF(library_model_calls::culling(m) || !core_calls::hasPhoto(m)))
            .run(DO(core_calls::searchModel(m).analyseForCulling())));
    // Both pick commands stay off until there is a culling result. They share one call, whose flag
    // says whether the photos not picked are rejected too.
    add(Def("photo.pickBest", "Pick the Best of Each Group").off(IF(library_model_calls::cull(m).empty())).run(DO(core_calls::searchModel(m).pickBestOfStacks(false))));
    add(Def("photo.pickBestRejectRest", "Pick the Best, Reject the Rest").off(IF(library_model_calls::cull(m).empty())).run(DO(core_calls::searchModel(m).pickBestOfStacks(true))));
    // The tests run in order: the URL is dereferenced only once it is known to exist. Copy number
    // 0 switches the command off, so a photo that is not a virtual copy cannot be removed this
    // way.
    add(Def("photo.removeVirtualCopy", "Remove Virtual Copy")
            .off(IF(!core_calls::currentIndex(m) || !core_calls::currentURL(m) || copyNumber(*core_calls::currentURL(m)) == 0))
            .run(DO(core_calls::catalogueModel(m).removeVirtualCopy())));
    // The strip's and the grid's menus give it the photo clicked; elsewhere it takes the
    // selected photo beside the open one.
    add(Def("photo.useAsReference", "Use as Reference")
            .symbol("square.split.2x1")
            .off(IF(!referenceCandidate(m)))
            .run(DO(snapshots_calls::setReference(m, referenceCandidate(m)))));
    // 4: crop, zoom and compare
    add(Def("photo.crop", "Crop & Straighten").key("r").keys().palette("Crop").symbol("crop").off(noPhoto).run(DO(core_calls::renderModel(m).toggleCrop())));
    // The title names what the next run will do, not the present state: at 100% it offers to fit.
    // The other two-state commands with a title rule here mostly follow the same habit.
    add(Def("photo.zoom", "Zoom to 100%")
            .key("z")
            .keys()
            .titled([](const MenuState& s) { return core_calls::zoom(s.model) == ZoomMode::actual ? "Zoom to Fit" : "Zoom to 100%"; })
            .run(DO(core_calls::renderModel(m).toggleZoom())));
    add(Def("photo.compare", "Compare Before / After")
            .key("\\")
            .keys()
            .symbol("rectangle.split.2x1")
            .off(noPhoto)
            .run(DO(core_calls::setCompare(m, !core_calls::compare(m)))));
    // 5: video and tools
    add(Def("photo.play", "Play Clip")
            .key("space")
            .keys()
            .titled([](const MenuState& s) { return video_calls::isPlaying(s.model) ? "Pause" : "Play Clip"; })
            .off(notAClip)
            .run(DO(video_calls::togglePlay(m))));
    add(Def("photo.brush", "Paint with Brush")
            .key("b")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) { return masks_calls::maskPainting(s.model) ? "Stop Painting" : "Paint with Brush"; })
            .off(IF(isVideo(m)))
            .run(DO(masks_calls::brushKey(m))));
    // The menu title changes with the mode, while the fixed palette title lets the entry be found
    // under one name whether or not retouching is on.
    add(Def("photo.retouch", "Heal and Clone Spots")
            .key("q")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) { return masks_calls::retouchMode(s.model) ? "Stop Retouching" : "Heal and Clone Spots"; })
            .palette("Heal and Clone Spots")
            .symbol("bandage")
            .off(noPhoto)
            .run(DO(masks_calls::toggleRetouch(m))));
    add(Def("photo.removeObjects", "Remove Objects").keys().symbol("eraser").off(noPhotoOrClip).run(DO(masks_calls::startRemoving(m))));
    add(Def("photo.pickWhite", "Pick White Balance")
            .key("w")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) {
                return masks_calls::pickingWhite(s.model) ? "Stop Picking White Balance" : "Pick White Balance";
            })
            .palette("Pick White Balance")
            .symbol("eyedropper")
            .off(noPhoto)
            .run(DO(core_calls::editModel(m).togglePickWhite())));
    // The factors 1 / 1.2 and 1.2 are inverses, so a step down followed by a step up multiplies
    // out to 1. Both spot commands are off outside retouch mode.
    add(Def("photo.smallerSpot", "Smaller Spot")
            .key("[")
            .guard(Guard::key)
            .keys()
            .off(IF(!masks_calls::retouchMode(m)))
            .run(DO(masks_calls::resizeSpot(m, 1 / 1.2))));
    add(Def("photo.largerSpot", "Larger Spot")
            .key("]")
            .guard(Guard::key)
            .keys()
            .off(IF(!masks_calls::retouchMode(m)))
            .run(DO(masks_calls::resizeSpot(m, 1.2))));
    // The step is +1 here and -1 for the previous frame; both are off unless a clip is open.
    add(Def("photo.nextFrame", "Next Frame").key(".").guard(Guard::key).keys().off(notAClip).run(DO(video_calls::stepFrame(m, 1))));
    add(Def("photo.previousFrame", "Previous Frame").key(",").guard(Guard::key).keys().off(notAClip).run(DO(video_calls::stepFrame(m, -1))));
    // 6: what the window shows
    add(Def("photo.controls", "Show / Hide Controls").key("tab").keys().run(DO(core_calls::setShowUI(m, !core_calls::showUI(m)))));
    add(Def("photo.library", "Show Library")
            .key("s", cmd | ctrl)
            .titled([](const MenuState& s) { return core_calls::showSidebar(s.model) ? "Hide Library" : "Show Library"; })
            .symbol("sidebar.left")
            .run(DO(core_calls::setShowSidebar(m, !core_calls::showSidebar(m)))));
    add(Def("photo.palette", "Command Palette\u2026").key("p", cmd | shift).run(DO(sheets_calls::setShowingPalette(m, true))));
    add(Def("photo.findControl", "Find a Control\u2026").key("f", cmd).symbol("magnifyingglass").off(noPhoto).run(DO(findControl(m))));
    add(Def("photo.strip", "Show Photo Strip")
            .key("f")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) { return core_calls::showStrip(s.model) ? "Hide Photo Strip" : "Show Photo Strip"; })
            .symbol("rectangle.bottomthird.inset.filled")
            .run(DO(core_calls::setShowStrip(m, !core_calls::showStrip(m)))));
    add(Def("photo.snapshots", "Show Snapshots")
            .key("n", cmd | opt)
            .titled([](const MenuState& s) { return core_calls::showSnapshots(s.model) ? "Hide Snapshots" : "Show Snapshots"; })
            .symbol("camera.on.rectangle")
            .run(DO(snapshots_calls::toggleSnapshots(m))));
    // In the menu a check mark tells the state beside a fixed title. The palette's rows draw no
    // check mark, so the title there names the outcome instead.
    add(Def("photo.largeText", "Larger Panel Text")
            .toggle(IF(core_calls::largeText(m)))
            .paletteTitled([](const MenuState& s) { return core_calls::largeText(s.model) ? "Standard Panel Text" : "Larger Panel Text"; })
            .symbol("textformat.size")
            .run(DO(core_calls::setLargeText(m, !core_calls::largeText(m)))));
    add(Def("photo.maskOverlay", "Show Selected Mask on the Photo")
            .toggle(IF(masks_calls::showMaskOverlay(m)))
            .paletteTitled([](const MenuState& s) {
                return masks_calls::showMaskOverlay(s.model) ? "Hide Mask on the Photo" : "Show Mask on the Photo";
            })
            .symbol("circle.dashed")
            .run(DO(masks_calls::setShowMaskOverlay(m, !masks_calls::showMaskOverlay(m)))));
    // Here a missing preference counts as on, so the first use stores false. The default is
    // repeated in the check mark and the action, and the two have to stay the same.
    add(Def("photo.sidecars", "Write Ratings to XMP Sidecars (RAW)")
            .toggle(IF(Prefs::shared().boolean("writeSidecars").value_or(true)))
            .run(DO(Prefs::shared().set("writeSidecars", !Prefs::shared().boolean("writeSidecars").value_or(true)))));
    add(Def("photo.clipping", "Show Clipping")
            .key("j")
            .keys()
            .titled([](const MenuState& s) { return core_calls::showClipping(s.model) ? "Hide Clipping" : "Show Clipping"; })
            .palette("Show Clipping")
            .symbol("exclamationmark.triangle")
            .off(noPhoto)
            .run(DO(core_calls::renderModel(m).toggleClipping())));
    add(Def("photo.softProof", "Soft Proof for Print")
            .key("s")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) { return studio_calls::proofing(s.model) ? "Stop Soft Proofing" : "Soft Proof for Print"; })
            .palette("Soft Proof for Print")
            .symbol("printer.filled.and.paper")
            .off(noPhoto)
            .run(DO(core_calls::printModel(m).toggleProof())));
    // 7: orientation
    add(Def("photo.rotateLeft", "Rotate Left").key("[", cmd).off(noPhoto).run(DO(core_calls::editModel(m).rotate(-1))));
    add(Def("photo.rotateRight", "Rotate Right").key("]", cmd).off(noPhoto).run(DO(core_calls::editModel(m).rotate(1))));
    add(Def("photo.flip", "Flip Horizontally").off(noPhoto).run(DO(core_calls::editModel(m).flip())));
    // 8: automatic corrections and Done
    add(Def("photo.autoLight", "Auto Light").key("u", cmd).symbol("wand.and.stars").off(noPhoto).run(DO(core_calls::editModel(m).autoLight())));
    add(Def("photo.autoWhiteBalance", "Auto White Balance")
            .key("u", cmd | shift)
            .symbol("thermometer.sun")
            .off(noPhoto)
            .run(DO(core_calls::editModel(m).autoWhiteBalance())));
    // Escape leaves one state at a time, in a fixed order: the white balance picker, then crop,
    // then 100% zoom. With crop open over a zoomed photo, the first press ends the crop and the
    // second fits the photo. The off rule lists the same three states, so the toggles are reached
    // only when there is something to leave.
    add(Def("photo.done", "Done")
            .key("escape")
            .keys()
            .off(IF(!(masks_calls::pickingWhite(m) || core_calls::cropMode(m) || core_calls::zoom(m) == ZoomMode::actual)))
            .run(DO(if (masks_calls::pickingWhite(m)) masks_calls::setPickingWhite(m, false); else if (core_calls::cropMode(m)) core_calls::renderModel(m).toggleCrop();
                    else if (core_calls::zoom(m) == ZoomMode::actual) core_calls::renderModel(m).toggleZoom())));
    // 9: inspector tabs
    add(Def("photo.tab.looks", "Look").key("1", cmd).run(DO(showColumn(m, PanelTab::looks))));
    // Adjust, Film, Colour and Masks set the tab directly; Look alone goes through showColumn().
    add(Def("photo.tab.edit", "Adjust").key("2", cmd).run(DO(core_calls::setTab(m, PanelTab::edit))));
    add(Def("photo.tab.film", "Film").key("3", cmd).run(DO(core_calls::setTab(m, PanelTab::film))));
    add(Def("photo.tab.colour", "Colour").key("4", cmd).run(DO(core_calls::setTab(m, PanelTab::colour))));
    add(Def("photo.tab.masks", "Masks").key("5", cmd).run(DO(core_calls::setTab(m, PanelTab::masks))));
    // Offered by the palette alone.
    add(Def("photo.caption", "Caption\u2026").symbol("text.quote").host().off(noPhoto).run([](const MenuState& s) {
        if (s.host) editCaption(s.model, *s.host);
    }));
    add(Def("photo.removeCA", "Remove Chromatic Aberration")
            .symbol("camera.filters")
            .off(noPhotoOrClip)
            .run([](const MenuState& s) {
                // The section is opened before the correction is switched on, and the scroll
                // follows from a timer. The timer is bound to the model's object, so Qt drops the
                // call if that object is destroyed during the 150 ms.
                openSection(s.model, "lens");
                core_calls::editModel(s.model).setRemoveCA(true);
                // The section scrolls into view once the inspector has drawn it open.
                QTimer::singleShot(150, core_calls::object(s.model), [] { PanelFind::shared().reveal("lens"); });
            }));
    // Only brings the section to the front; the edit itself is left unchanged.
    add(Def("photo.portrait", "Portrait: Retouch Faces").symbol("face.smiling").off(noPhoto).run(DO(openSection(m, "portrait"))));
}

void colourCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    struct Tool {
        PinTool tool;
        const char* title;
        const char* key;
    };
    for (Tool t : {Tool{PinTool::move, "Move", "m"}, Tool{PinTool::lift, "Lift", "l"}, Tool{PinTool::twist, "Twist", "t"},
                   Tool{PinTool::contrast, "Contrast", "c"}, Tool{PinTool::gather, "Gather", "a"}}) {
        PinTool tool = t.tool;
        // The id is built from the key letter, so Twist is colour.tool.t. Changing a letter also
        // renames the command for any lookup by id. The tools are off outside the Colour tab,
        // which frees their letters elsewhere.
        add(Def("colour.tool." + std::string(t.key), std::string(t.title) + " Tool")
                .key(t.key)
                .guard(Guard::key)
                .keys()
                .off(notColourTab)
                .run([tool](const MenuState& s) { colour_calls::setPinTool(s.model, tool); }));
    }
    add(Def("colour.deletePin", "Delete Pin").key("delete", cmd).guard(Guard::deleteLine).keys().off(noPin).run(DO(colour_calls::deletePin(m))));
    // The O key does different work by context: the out point for a clip, the next guide in crop
    // mode, the overlay on the Masks tab and the pin range otherwise. Crop mode comes before the
    // clip, which is why the clip tests also ask for no crop.
    add(Def("colour.range", "Show Pin Range")
            .key("o")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) -> std::string {
                const ModelState& m = s.model;
                if (isVideo(m) && !core_calls::cropMode(m)) return "Set Out Point";
                if (core_calls::tab(m) == PanelTab::masks) return masks_calls::showMaskOverlay(m) ? "Hide Mask" : "Show Mask";
                return colour_calls::showRange(m) ? "Hide Pin Range" : "Show Pin Range";
            })
            .off([](const MenuState& s) {
                const ModelState& m = s.model;
                // Crop guides and the out point need no selection, so the command stays on for
                // them. The Colour and Masks tabs need a selected pin or mask, and on the
                // remaining tabs the command is off.
                if (core_calls::cropMode(m) || isVideo(m)) return false;
                if (core_calls::tab(m) == PanelTab::colour) return !colour_calls::pinSelected(m);
                if (core_calls::tab(m) == PanelTab::masks) return !masks_calls::maskSelected(m);
                return true;
            })
            .run([](const MenuState& s) {
                ModelState& m = s.model;
                if (isVideo(m) && !core_calls::cropMode(m)) {
                    video_calls::setTrimOut(m);
                    return;
                }
                // Steps through the guides and wraps round: value 4 goes to 5, and 5 goes to 6 % 6
                // = 0. The 6 has to match the number of CropGuide values, because the result is
                // cast straight to the enum.
                if (core_calls::cropMode(m)) core_calls::setCropGuide(m, CropGuide((int(core_calls::cropGuide(m)) + 1) % 6));
                else if (core_calls::tab(m) == PanelTab::masks) masks_calls::setShowMaskOverlay(m, !masks_calls::showMaskOverlay(m));
                else colour_calls::setShowRange(m, !colour_calls::showRange(m));
            }));
    add(Def("colour.inPoint", "Set In Point").key("i").guard(Guard::key).keys().off(notAClip).run(DO(video_calls::setTrimIn(m))));
    // The nudges pass a direction of one step and true for Shift. The size of the step is decided
    // inside arrowKey(), so the 5 degrees in the titles have to be kept in line with it.
    add(Def("colour.nudge.right", "Hue +5\u00B0").key("right", shift).guard(Guard::arrow, TextMove::extendRight).run(DO(colour_calls::arrowKey(m, 1, 0, true))));
    add(Def("colour.nudge.left", "Hue \u22125\u00B0").key("left", shift).guard(Guard::arrow, TextMove::extendLeft).run(DO(colour_calls::arrowKey(m, -1, 0, true))));
    add(Def("colour.nudge.up", "Up").key("up", shift).guard(Guard::arrow, TextMove::extendUp).run(DO(colour_calls::arrowKey(m, 0, 1, true))));
    add(Def("colour.nudge.down", "Down").key("down", shift).guard(Guard::arrow, TextMove::extendDown).run(DO(colour_calls::arrowKey(m, 0, -1, true))));
    // The same switch as view.colourSpace, with a plain key, a title that changes in place of a
    // check mark, and no animation.
    add(Def("colour.colourSpace", "Colour Space Beside the Photo")
            .key("v")
            .guard(Guard::key)
            .keys()
            .titled([](const MenuState& s) {
                return colour_calls::volumeExpanded(s.model) ? "Colour Space in the Panel" : "Colour Space Beside the Photo";
            })
            .run(DO(bool on = !colour_calls::volumeExpanded(m); if (core_calls::tab(m) != PanelTab::colour) core_calls::setTab(m, PanelTab::colour);
                    colour_calls::setVolumeExpanded(m, on))));
    add(Def("colour.snapshot", "Take Snapshot").key("n", cmd | shift).symbol("camera").button("Snapshot").help("Save the edit as it is now").off(noPhoto).run(DO(snapshots_calls::takeSnapshot(m))));
    // Off when the model's flags say that the tab is at its defaults, as there is nothing to reset
    // then.
    add(Def("colour.reset", "Reset the Colour Tab").button("Reset the Colour tab").off(IF(!core_calls::hasPhoto(m) || core_calls::menuFlags(m).colourIsDefault)).run(DO(colour_calls::resetColour(m))));
}

void lookCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    // Kept in a variable because exporting a look and adding it to Lightroom share the rule.
    auto notExportable = IF(!core_calls::menuFlags(m).lookExportable);
    add(Def("look.next", "Next Look").key("down").guard(Guard::arrow, TextMove::down).keys().run(DO(arrowKey(m, 0, -1, false))));
    add(Def("look.previous", "Previous Look").key("up").guard(Guard::arrow, TextMove::up).keys().run(DO(arrowKey(m, 0, 1, false))));
    // Off while a match is already running. An empty list from the panel leaves the edit alone;
    // false asks for a single photo, and the first one returned is used.
    add(Def("look.matchPhoto", "Match a Photo\u2026").compact("Match a photo")
            .key("m", cmd | shift)
            .symbol("eyedropper")
            .host()
            .off(IF(!core_calls::hasPhoto(m) || looks_calls::matching(m)))
            .run([](const MenuState& s) {
                if (!s.host) return;
                auto refs = s.host->choosePhotos(
                    "Choose a photo whose colour you'd like to match: a film still, a print, a photographer you love",
                    false);
                if (!refs.empty()) core_calls::matchModel(s.model).startMatch(refs.front());
            }));
    // Passes true to allow several photos and hands over the whole list, unlike the match, which
    // takes the first. An empty list again does nothing.
    add(Def("look.learnStyle", "Learn a Style from Photos\u2026").compact("Learn a style")
            .host()
            .off(IF(!core_calls::hasPhoto(m) || looks_calls::learningStyle(m)))
            .run([](const MenuState& s) {
                if (!s.host) return;
                auto refs = s.host->choosePhotos(
                    "Choose several photos in the style you want: a photographer's work, a film's stills, your best "
                    "edits (5\u201330 works well)",
                    true);
                if (!refs.empty()) core_calls::matchModel(s.model).learnStyle(refs);
            }));
    // Needs at least two photos in the list, as the open one is the model for the others.
    add(Def("look.matchShoot", "Match Other Photos to This One")
            .key("m", cmd | opt)
            .off(IF(!core_calls::hasPhoto(m) || core_calls::photos(m).size() < 2))
            .run(DO(core_calls::matchModel(m).matchShootToThis())));
    add(Def("look.calibrate", "Calibrate from a Film Scan\u2026").compact("Film scan").host().off(noPhoto).run([](const MenuState& s) {
        if (!s.host) return;
        auto scan = s.host->choosePhotos("Choose a film scan of this same scene (shot alongside this photo, ideally "
                                         "with a colour chart in frame)",
                                         false);
        if (!scan.empty()) core_calls::matchModel(s.model).calibrate(scan.front());
    }));
    add(Def("look.save", "Save as Look\u2026")
            .key("l", cmd)
            .symbol("plus.square.on.square")
            .sheet("savingLook")
            .off(noPhoto)
            .run(DO(looks_calls::setSavingLook(m, true))));
    add(Def("look.lab", "Lab").key("b", cmd | opt).symbol("square.3.layers.3d").run(DO(core_calls::labModel(m).openLookBuilder())));
    add(Def("look.newInLab", "New Look in the Lab").symbol("square.3.layers.3d").run(DO(core_calls::labModel(m).newLookInBuilder())));
    add(Def("look.buildFromPhoto", "Build a Look from This Photo")
            .symbol("square.3.layers.3d")
            .off(noPhoto)
            .run(DO(core_calls::labModel(m).openLookBuilderFromPhoto())));
    add(Def("look.labWindow", "Lab in a Separate Window").run(DO(core_calls::labModel(m).popOutLookBuilder())));
    add(Def("look.importCubes", "Import .cube LUTs\u2026").compact("Import a LUT").host().run(withHost(&MenuHost::presentCubePanel)));
    // Importing and adding all looks to Lightroom are both off while the Lightroom model is
    // working, so neither starts during the other's run.
    add(Def("look.importLightroom", "Import Lightroom Presets and Profiles\u2026")
            .symbol("square.and.arrow.down")
            .sheet("lookWork")
            .off(IF(core_calls::lightroomModel(m).working()))
            .run(DO(core_calls::lightroomModel(m).importLightroomFiles())));
    // The edit's look when it has one, otherwise a `.cube` file asked for.
    add(Def("look.inspectLUT", "Inspect a LUT\u2026").sheet("inspectingLUT").run([](const MenuState& s) {
        // The look has to exist in the library as well as be named by the edit: an id whose look
        // is gone falls through to the file panel. inspectLUT() gets either an id or a file, with
        // the other left empty, and a panel that returns no file changes nothing.
        if (auto id = core_calls::setting::lookID(s.model); id && core_calls::look(s.model, id)) {
            looks_calls::inspectLUT(s.model, id, std::nullopt);
        } else if (auto file = cubeFilePanel()(QApplication::activeWindow(), QStringLiteral("Choose a .cube LUT to inspect"))) {
            looks_calls::inspectLUT(s.model, std::nullopt, *file);
        }
    }));
    add(Def("look.export", "Export Look\u2026").compact("Export look").off(notExportable).run(DO(core_calls::lightroomModel(m).exportLook())));
    add(Def("look.videoLUTs", "Export Video LUTs\u2026").compact("Video LUTs")
            .symbol("film.stack")
            .sheet("exportingLUTs")
            .off(noPhoto)
            .run(DO(looks_calls::setExportingLUTs(m, true))));
    add(Def("look.addToLightroom", "Add Look to Lightroom").compact("Lightroom")
            .symbol("camera.aperture")
            .sheet("lightroomHandoff")
            .off(notExportable)
            .run(DO(core_calls::lightroomModel(m).addToLightroom())));
    // Two reasons to be off: no look of the user's own to add, or other Lightroom work still in
    // progress.
    add(Def("look.addAllToLightroom", "Add All My Looks to Lightroom")
            .symbol("camera.aperture")
            .sheet("lookWork")
            .off(IF(noLookOfMine(s) || core_calls::lightroomModel(m).working()))
            .run(DO(core_calls::lightroomModel(m).addAllMyLooksToLightroom())));
    add(Def("look.pack", "Make a Look Pack\u2026").compact("Look pack")
            .key("p", cmd | opt)
            .symbol("shippingbox.fill")
            .sheet("showingPackSheet")
            .off(noLookOfMine)
            .run(raiseSheet("showingPackSheet")));
    add(Def("look.promo", "Promo Images\u2026").compact("Promo")
            .symbol("photo.on.rectangle.angled")
            .sheet("showingPromoSheet")
            .off(noPhoto)
            .run(raiseSheet("showingPromoSheet")));
    add(Def("look.stressTest", "Stress Test This Look\u2026").compact("Stress test")
            .symbol("checklist")
            .sheet("showingStressTest")
            .off(noPhoto)
            .run(raiseSheet("showingStressTest")));
    // The look itself is stored, not a flag, so the off rule makes the same lookup as the action
    // and keeps it from storing an empty look.
    add(Def("look.versions", "Versions of This Look\u2026")
            .sheet("versionsLook")
            .off(IF(!core_calls::look(m, core_calls::setting::lookID(m))))
            .run(DO(looks_calls::setVersionsLook(m, core_calls::look(m, core_calls::setting::lookID(m))))));
    add(Def("look.variations", "Variations\u2026")
            .palette("Look Variations\u2026")
            .symbol("square.grid.3x3")
            .help("Eight takes on this look around it: pick the best, and again")
            .sheet("showingVariations")
            .off(noPhoto)
            .run(raiseSheet("showingVariations")));
    // Needs two looks to blend, and the edit's own look has to be one of the user's.
    add(Def("look.blend", "Blend Two Looks\u2026")
            .symbol("circle.lefthalf.filled")
            .sheet("showingBlend")
            .off(IF(looks_calls::looks(m).size() < 2 || !core_calls::menuFlags(m).lookIsMine))
            .run(raiseSheet("showingBlend")));
    add(Def("look.matchCameras", "Match Cameras\u2026")
            .symbol("camera.on.rectangle")
            .sheet("showingCameraMatch")
            .run(raiseSheet("showingCameraMatch")));
    add(Def("look.chartCalibration", "Calibrate from a Colour Chart\u2026")
            .symbol("square.grid.3x2")
            .sheet("showingChartCalibration")
            .off(noPhoto)
            .run(raiseSheet("showingChartCalibration")));
}

void studioCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    add(Def("studio.shotList", "Shot List\u2026")
            .key("l", cmd | ctrl)
            .symbol("list.bullet.rectangle")
            .sheet("showingShotList")
            .run(raiseSheet("showingShotList")));
    // Without shots there is nothing to step through, so both shot commands share this rule. Their
    // steps are -1 and +1.
    const MenuCondition noShots = IF(!projects_calls::hasShots(m));
    add(Def("studio.previousShot", "Previous Shot").key("left", opt).button("Previous shot").off(noShots).run(DO(projects_calls::stepShot(m, -1))));
    add(Def("studio.nextShot", "Next Shot").key("right", opt).button("Next shot").off(noShots).run(DO(projects_calls::stepShot(m, 1))));
    add(Def("studio.sets", "Sets\u2026").symbol("lightbulb").sheet("showingSets").run(raiseSheet("showingSets")));
    // The overlay items stand for values of one `kind` field, so checking one unchecks the rest.
    // "Off" is the value none, not a separate switch.
    add(Def("studio.overlay.off", "Off")
            .toggle(IF(core_calls::cameraModel(m).overlay().kind == OverlayKind::none))
            .run(DO(setOverlayKind(m, OverlayKind::none))));
    add(Def("studio.overlay.magazine", "Magazine cover")
            .toggle(IF(core_calls::cameraModel(m).overlay().kind == OverlayKind::cover))
            .run(DO(setOverlayKind(m, OverlayKind::cover))));
    add(Def("studio.overlay.ghost", "Previous frame (ghost)")
            .toggle(IF(core_calls::cameraModel(m).overlay().kind == OverlayKind::ghost))
            .run(DO(setOverlayKind(m, OverlayKind::ghost))));
    // Goes through chooseCustomOverlay() rather than setOverlayKind(), since a kind alone would
    // not say which picture to show.
    add(Def("studio.overlay.mine", "My Overlay (PNG)\u2026")
            .toggle(IF(core_calls::cameraModel(m).overlay().kind == OverlayKind::custom))
            .run(DO(core_calls::cameraModel(m).chooseCustomOverlay())));
    // A setting of its own beside the kind: it is flipped in a copy that is written back whole, so
    // the present overlay stays.
    add(Def("studio.overlay.differences", "Ghost Shows Differences")
            .toggle(IF(core_calls::cameraModel(m).overlay().difference))
            .run(DO({
                ShootOverlay o = core_calls::cameraModel(m).overlay();
                o.difference = !o.difference;
                core_calls::cameraModel(m).setOverlay(o);
            })));
    add(Def("studio.retail", "Export for Retailers\u2026")
            .key("r", cmd | ctrl)
            .symbol("bag")
            .sheet("showingRetail")
            .off(noPhotos)
            .run(raiseSheet("showingRetail")));
    // Progress is an optional value: having one means that a check is running, and the command
    // stays off until it is cleared.
    add(Def("studio.consistency", "Check Consistency\u2026")
            .symbol("checkmark.rectangle.stack")
            .off(IF(core_calls::photos(m).empty() || studio_calls::consistencyRunning(m).has_value()))
            .run(DO(retailModel(m).checkConsistency())));
    add(Def("studio.lint", "Find Lint and Dust\u2026")
            .symbol("sparkle.magnifyingglass")
            .off(IF(noPhotoOrClip(s) || studio_calls::lintSearching(m)))
            .run(DO(retailModel(m).findLint())));
    add(Def("studio.ghost", "Ghost Mannequin\u2026")
            .symbol("tshirt")
            .sheet("showingGhost")
            .off(noPhotos)
            .run(raiseSheet("showingGhost")));
    add(Def("studio.colourways", "Colourway Variants\u2026")
            .symbol("paintpalette")
            .sheet("showingColourways")
            .off(noPhotoOrClip)
            .run(raiseSheet("showingColourways")));
    // Focus stack, HDR and panorama share the noMerge rule and one call; just the MergeKind
    // differs.
    add(Def("studio.focusStack", "Merge to Focus Stack")
            .key("f", ctrl)
            .symbol("square.3.layers.3d")
            .off(noMerge)
            .run(DO(merge_calls::merge(m, MergeKind::focus))));
    add(Def("studio.lensProfile", "Make a Lens Profile\u2026")
            .symbol("camera.aperture")
            .button("Make a lens profile\u2026")
            .help("Your own distortion and vignetting correction, from a photo of straight lines and one of a plain wall")
            .sheet("showingLensProfile")
            .off(noPhotos)
            .run(raiseSheet("showingLensProfile")));
    add(Def("studio.similar", "Find Similar Photos")
            .key("f", cmd | opt)
            .symbol("square.on.square")
            .off(noPhotoOrClip)
            .run(DO(core_calls::searchModel(m).findSimilar())));
    add(Def("studio.cameraLUTs", "Looks for Cameras and Monitors\u2026").compact("Cameras")
            .symbol("camera.viewfinder")
            .sheet("showingCameraLUTs")
            .off(noPhoto)
            .run(raiseSheet("showingCameraLUTs")));
    add(Def("studio.automation", "Automation\u2026")
            .palette("Automation (Shortcuts, Folder Actions)\u2026")
            .symbol("gearshape.2")
            .sheet("showingAutomation")
            .run(raiseSheet("showingAutomation")));
    add(Def("studio.shareProject", "Share as Project\u2026")
            .symbol("person.2")
            .sheet("showingNewProject")
            .off(IF(core_calls::photos(m).empty() || projects_calls::projectBusy(m)))
            .run(raiseSheet("showingNewProject")));
    // Asks for the folder first and requests the project only if one was chosen. It is off while
    // project work is in progress.
    add(Def("studio.openProject", "Open Project\u2026").symbol("folder").off(IF(projects_calls::projectBusy(m))).run([](const MenuState& s) {
        auto folder = folderPanel()(nullptr, QStringLiteral("Choose a K-58 project folder"), QStringLiteral("Open"));
        if (folder) projects_calls::requestOpenProject(s.model, *folder);
    }));
    add(Def("studio.project", "Project\u2026")
            .key("j", cmd | shift)
            .palette("Project: Changes and Comments\u2026")
            .symbol("bubble.left.and.bubble.right")
            .sheet("showingProject")
            .titled([](const MenuState& s) {
                return projectCommandTitle(projects_calls::projectName(s.model));
            })
            .run(raiseSheet("showingProject")));
    add(Def("merge.hdr", "Merge to HDR").key("h", ctrl).symbol("camera.aperture").off(noMerge).run(DO(merge_calls::merge(m, MergeKind::hdr))));
    add(Def("merge.panorama", "Merge to Panorama")
            .key("m", ctrl)
            .symbol("pano")
            .off(noMerge)
            .run(DO(merge_calls::merge(m, MergeKind::panorama))));
}

void helpCommands(std::vector<Command>& out) {
    auto add = [&out](const Def& d) { out.push_back(d.c); };
    add(Def("help.shortcuts", "Keyboard Shortcuts")
            .key("/", cmd)
            .symbol("keyboard")
            .sheet("showingShortcuts")
            .run(raiseSheet("showingShortcuts")));
    // Reads and writes the shared PanelFind, not the window's model, so the state passed in goes
    // unused and the choice is common to all windows.
    add(Def("help.tips", "Show Tips in Panels")
            .toggle([](const MenuState&) { return PanelFind::shared().tipsShown(); })
            .run([](const MenuState&) { PanelFind::shared().setTipsShown(!PanelFind::shared().tipsShown()); }));
}

#undef IF
#undef DO

}  // namespace

// The order is rule, then fixed title, then menu title. Larger Panel Text uses its rule, Crop &
// Straighten its fixed "Crop", and Flip Horizontally falls through to the title from titleIn().
std::string Command::paletteTitleIn(const MenuState& s) const {
    if (paletteRule) return paletteRule(s);
    return paletteTitle.empty() ? titleIn(s) : paletteTitle;
}

// The list is built at the first call, and the language guarantees that this happens once even
// with several threads. It is never changed afterwards, so references and pointers to its commands
// stay valid for the rest of the run.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = [] {
        std::vector<Command> out;
        // The order of the groups, and of the add() calls within them, is the order in which the
        // commands stand in the list.
        for (auto group : {fileCommands, editCommands, viewCommands, photoCommands, colourCommands, lookCommands,
                           studioCommands, helpCommands})
            group(out);
        return out;
    }();
    return list;
}

// The keys are views of the ids stored in the list, which is why the list has to be static and
// constant. emplace() keeps the first entry if an id occurs twice, and an unknown id gives a null
// pointer.
const Command* findCommand(std::string_view id) {
    static const std::map<std::string_view, const Command*> byId = [] {
        std::map<std::string_view, const Command*> out;
        for (const Command& c : commands()) out.emplace(c.id, &c);
        return out;
    }();
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

// For ids written in the code: an unknown one is a programming error and ends the program with a
// message. Use findCommand() where an id may be missing.
const Command& command(std::string_view id) {
    const Command* c = findCommand(id);
    if (!c) {
        // A string_view need not end in a zero byte, so the length is passed along with the text.
        std::fprintf(stderr, "no command \"%.*s\"\n", int(id.size()), id.data());
        std::abort();
    }
    return *c;
}

// Copies what a menu needs out of the command, so the item works without it. The id goes along in
// `command`, to link the item back to the table.
MenuItem commandItem(const Command& c, bool menuBar) {
    MenuItem i;
    i.form = c.toggle ? MenuItem::Form::toggle : MenuItem::Form::button;
    i.command = c.id;
    i.title = c.title;
    i.titleRule = c.titleRule;
    i.key = c.key;
    i.guard = c.guard;
    i.textMove = c.textMove;
    i.checked = c.checked;
    i.action = c.action;
    i.built = c.built;
    i.help = c.help;
    // In the menu bar a command marked with keys() is off when keysOff() says so or when its own
    // rule does. The rule is copied into the new closure and tested first, because a command
    // without off() has an empty one, and calling that would throw.
    if (menuBar && c.offWithKeys)
        i.disabled = [own = c.disabled](const MenuState& s) { return keysOff(s) || (own && own(s)); };
    else
        i.disabled = c.disabled;
    return i;
}

// Qt reads a single & as the mark of a mnemonic letter and does not show it. Doubled, "Crop &
// Straighten" keeps its sign.
QString menuText(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The help text comes first and the button's title stands in when there is none. The shortcut
// follows in brackets, and is left out for a command without a key.
QString commandTip(const Command& command, const MenuState& state) {
    QString tip = QString::fromStdString(command.help.empty() ? command.buttonTitleIn(state) : command.help);
    return command.key.empty() ? tip : QStringLiteral("%1 (%2)").arg(tip, QString::fromStdString(shortcutText(command.key)));
}

// Goes through command(), so an unknown id aborts, while a command without a key gives an empty
// string.
QString commandKeys(std::string_view commandId) {
    const KeyEquivalent& key = command(commandId).key;
    return key.empty() ? QString() : QString::fromStdString(shortcutText(key));
}

QString commandTip(std::string_view commandId, const QString& words) {
    const QString keys = commandKeys(commandId);
    return keys.isEmpty() ? words : QStringLiteral("%1 (%2)").arg(words, keys);
}

// Finds the menu bar's own action for a command, so that a click elsewhere can go the same way as
// the menu. The actions are matched by object name, which has to equal the id. Without a main
// window around the widget, or without such an action, the result is null.
QAction* windowCommand(QWidget* from, std::string_view id) {
    if (!from) return nullptr;
    auto* window = qobject_cast<QMainWindow*>(from->window());
    if (!window || !window->menuBar()) return nullptr;
    // The length is given because the view may not end in a zero byte.
    const QString name = QString::fromUtf8(id.data(), qsizetype(id.size()));
    for (QAction* a : window->menuBar()->findChildren<QAction*>())
        if (a->objectName() == name && !a->menu()) return a;
    return nullptr;
}

// Connects the button's click to a command and, unless the face is `own`, keeps its text, tip and
// enabled state in step with the model. The connections use the button as context, so they end
// with it; the model is held through a handle that is tested before use, so the button may outlive
// it.
void bindButton(QAbstractButton* button, std::string_view commandId, ModelState& model, MenuHost* host, ButtonFace face,
                const QString& whyOff) {
    // The closures below keep this reference, which works because the command table is never
    // rebuilt.
    const Command& c = command(commandId);
    ModelHandle m(model);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, &c, m, host] {
        if (!m) return;
        if (!host && c.needsHost)
            if (QAction* a = windowCommand(button, c.id)) {
                // The menu's action has the host that this button lacks. A disabled one swallows
                // the click; only when no action is found does the command run below, with a null
                // host.
                if (a->isEnabled()) a->trigger();
                return;
            }
        const MenuState state{*m, host};
        // The rule is asked again at the click, as the state may have changed since the button was
        // last refreshed.
        if (c.enabledIn(state)) c.action(state);
    });
    if (face == ButtonFace::own) return;
    // Taken before the first refresh, which may replace it: a tile shows `whyOff` while it is off
    // and needs its own tip back afterwards.
    const QString ownTip = button->toolTip();
    const auto refresh = [button, &c, m, host, face, ownTip, whyOff] {
        if (!m) return;
        const MenuState state{*m, host};
        // A tile draws its own face, so only its enabled state and tip are touched. Without a
        // reason in `whyOff` the tip stays the same in both states.
        if (face == ButtonFace::tile) {
            const bool on = c.enabledIn(state);
            button->setEnabled(on);
            const QString tip = on || whyOff.isEmpty() ? ownTip : whyOff;
            if (button->toolTip() != tip) button->setToolTip(tip);
            return;
        }
        const bool compact = face == ButtonFace::compact && !c.compactTitle.empty();
        const QString title = menuText(compact ? c.compactTitle : c.buttonTitleIn(state));
        // Refreshes come often and seldom change the title, so the text and the layout are touched
        // only when it differs.
        if (button->text() != title) {
            button->setText(title);
            button->updateGeometry();
        }
        button->setToolTip(commandTip(c, state));
        button->setEnabled(c.enabledIn(state));
        // The symbol is set once, when the button has no icon yet, so an icon given to it by its
        // owner is kept.
        if (face != ButtonFace::noSymbol && !c.symbol.empty() && button->icon().isNull())
            button->setIcon(symbolIcon(c.symbol, Theme::fg()));
    };
    // Gives the button its right face at once; the subscriptions below act only on later changes.
    refresh();
    // Whatever a command's rules read may change with any group; a rule is a few comparisons.
    for (ChangeGroup group : {ChangeGroup::photos, ChangeGroup::edit, ChangeGroup::window, ChangeGroup::messages,
                              ChangeGroup::photoView})
        core_calls::onChanged(model, group, button, [refresh](CoreProp) { refresh(); });
    // Changes to feature rows arrive through a channel of their own, apart from the groups above,
    // and need their own subscription.
    core_calls::onFeatureRowChanged(model, button, [refresh](ModelRow) { refresh(); });
}

// Makes a sheet's main button run a command and then close the sheet. The button belongs to the
// footer and is returned for further set-up. Slots run in the order they were connected, so the
// bindButton() call has to stay ahead of the connection to accept().
QPushButton* primaryCommand(SheetFooter& footer, std::string_view commandId, ModelState& model, MenuHost* host) {
    QPushButton* button = footer.primary();
    bindButton(button, commandId, model, host, ButtonFace::noSymbol);
    // After the command's own click, which bindButton connected first.
    QObject::connect(button, &QAbstractButton::clicked, footer.sheet(), &QDialog::accept);
    return button;
}

}  // namespace k58
