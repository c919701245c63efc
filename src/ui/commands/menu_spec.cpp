/*
 * Builds the menu bar as plain data and holds the functions behind several of its rows. Rows come
 * from the command registry by id or by id prefix, with separators, fixed submenus and rows
 * generated on opening put around them. The table is built once, on the first call of menuBar, and
 * is tied to no model: conditions and actions receive a MenuState when they run. After the table
 * come the key conversion, the rule that turns bare keys off, and the functions that restore a
 * backup, edit captions and bring columns and controls into view.
 */
#include "ui/commands/menu_spec.h"

#include "edit/photo_url.h"
#include "edit/presets.h"
#include "library/catalogue_store.h"
#include "library/library_backup.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_window.h"
#include "model/catalogue_model.h"
#include "model/colour_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "model/photos_model.h"
#include "model/camera_model.h"
#include "model/retail_model.h"
#include "model/looks_calls.h"
#include "model/snapshots_calls.h"
#include "model/sheets_calls.h"
#include "model/merge_calls.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"
#include "camera/shoot_overlay.h"
#include "library/library_source.h"
#include "platform/error.h"
#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"

#include <QKeySequence>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace k58 {

namespace {

using Form = MenuItem::Form;

MenuItem separator() {
    MenuItem i;
    i.form = Form::separator;
    return i;
}
// The menu bar's row of a command.
MenuItem use(std::string_view id) { return commandItem(command(id), true); }
// An empty id stands for a separator, so a whole group can be written as one list: "edit.redo",
// "", "edit.sync" gives three rows, the middle one a separator.
std::vector<MenuItem> use(std::initializer_list<std::string_view> ids) {
    std::vector<MenuItem> out;
    for (std::string_view id : ids) out.push_back(id.empty() ? separator() : use(id));
    return out;
}
// A submenu filled on opening is made with no children and gets its generated function afterwards,
// as restoreMenu does.
MenuItem submenu(std::string title, std::vector<MenuItem> children, MenuCondition disabled = {}) {
    MenuItem i;
    i.form = Form::submenu;
    i.title = std::move(title);
    i.children = std::move(children);
    i.disabled = std::move(disabled);
    return i;
}
// The rows of commands whose ids share a prefix, in registry order.
std::vector<MenuItem> useAll(std::string_view prefix) {
    std::vector<MenuItem> out;
    // Walks the whole registry, so a command whose id starts with the prefix gets its row with no
    // change here. Searching with rfind from position 0 tests the start of the id alone, so the
    // same text further along an id does not match.
    for (const Command& c : commands())
        if (c.id.rfind(prefix, 0) == 0) out.push_back(commandItem(c, true));
    return out;
}
template <typename... Items>
std::vector<MenuItem> join(Items&&... parts) {
    // The fold over the comma operator appends the parts from left to right, so the order of the
    // arguments is the order of the rows. The rows are copied, even out of a temporary part.
    std::vector<MenuItem> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

bool noPhotoMenuSpec(const MenuState& s) { return !core_calls::hasPhoto(s.model); }
// Stricter than keysOff: the Colour tab must also be the current one, with a pin selected. The
// tests stop at the first that holds, so the pin is looked up last.
bool noPinMenuSpec(const MenuState& s) {
    return keysOff(s) || core_calls::tab(s.model) != PanelTab::colour || !colour_calls::pinSelected(s.model);
}

// Example: 1 edit and 3 photos read "name · 1 edit, 3 rated or tagged"; 0 edits or 2 take the
// plural.
std::string backupTitle(const LibraryBackup::Entry& e) {
    return e.name + " \u00B7 " + std::to_string(e.edits) + " edit" + (e.edits == 1 ? "" : "s") + ", " +
           std::to_string(e.photos) + " rated or tagged";
}

MenuItem restoreMenu() {
    MenuItem restore = submenu("Restore from Backup", {});
    // Runs when the submenu is opened, so it lists the backups present at that moment and not
    // those from when the table was built.
    restore.generated = [](const MenuState&) {
        std::vector<MenuItem> out;
        auto list = LibraryBackup::list();
        // With no backups, a line of text takes the place of the rows. The separator and the
        // folder row below are added in both cases.
        if (list.empty()) {
            MenuItem line;
            line.form = Form::text;
            line.title = "No backups yet (one is made each day you use K-58)";
            out.push_back(line);
        }
        for (const auto& e : list) {
            MenuItem row;
            row.title = backupTitle(e);
            // The action holds its own copy of the entry, because the list is gone by the time a
            // row is chosen. Without a host there is no way to ask for confirmation, so the row
            // does nothing.
            row.action = [e](const MenuState& s) {
                if (s.host) restoreBackup(s.model, *s.host, e);
            };
            out.push_back(row);
        }
        out.push_back(separator());
        MenuItem show;
        show.title = "Show Backups in Finder";
        show.action = [](const MenuState& s) {
            // The folder is made first, so there is something to show before the first backup
            // exists. Passing an error_code keeps a file-system failure from being thrown out of a
            // menu action; the host is still asked to show the folder.
            std::error_code ec;
            std::filesystem::create_directories(LibraryBackup::directory(), ec);
            if (s.host) s.host->showFolder(LibraryBackup::directory().string());
        };
        out.push_back(show);
        return out;
    };
    return restore;
}

std::vector<MenuItem> fileMenu() {
    return join(use({"file.open", "file.import", "file.openFromPhotos", "file.camera", "file.missingFolders",
                     "file.keepOffline", "file.removeOffline", "file.importRules", "file.editsNextToPhotos",
                     "file.watch", "file.watchApplyEdit"}),
                std::vector<MenuItem>{restoreMenu()},
                // The export group.
                use({"", "file.export", "file.deliver", "file.pasteClientPicks", "file.share", "file.print",
                     "file.exportForPrint", "file.exportSelected", "", "file.saveBack", "file.installPlugin", "",
                     "file.contactSheet", "file.webGallery", "", "file.quit"}));
}

std::vector<MenuItem> editMenu() {
    // The condition looks at the open photo alone, so an open sheet or an active Lab does not
    // disable this submenu, unlike Rating and Colour Label, which use keysOff.
    MenuItem presets = submenu("Presets", {}, noPhotoMenuSpec);
    // The edit-groups sheet is in every window, so saving a preset is always offered.
    presets.generated = [](const MenuState& s) {
        return presetMenuItems(MenuContext{s.model, s.host, [](ModelRow) { return true; }});
    };
    return join(use({"edit.undo", "edit.redo", "edit.history", "", "edit.copyEdit", "edit.pasteEdit", "edit.sync",
                     "edit.autoSync", "", "edit.selectAll", "edit.selectNone"}),
                std::vector<MenuItem>{presets}, use({"", "edit.resetAll"}));
}

std::vector<MenuItem> viewMenu() {
    return join(useAll("view.layout."), use({"", "view.lookColumn", "view.colourSpace"}),
                std::vector<MenuItem>{submenu("Appearance", useAll("view.appearance."))});
}

std::vector<MenuItem> photoMenu() {
    std::vector<MenuItem> labels = useAll("photo.label.");
    // Needs at least one label command, since end() - 1 of an empty list is invalid, and relies on
    // None being registered last: A, B, None becomes A, B, separator, None.
    labels.insert(labels.end() - 1, separator());  // before None
    return join(
        // 1: moving between photos
        use({"photo.next", "photo.previous", "", "photo.grid"}),
        // 2: grid, rating, flags and virtual copy
        std::vector<MenuItem>{submenu("Rating", useAll("photo.rating."), keysOff),
                              submenu("Colour Label", labels, keysOff)},
        use({"photo.pick", "photo.reject", "photo.unflag", "photo.autoAdvance", "photo.virtualCopy", "",
             // 3: survey, reference, culling and virtual copies
             "photo.survey", "photo.closeReference", "photo.analyseCulling", "photo.pickBest",
             "photo.pickBestRejectRest", "photo.removeVirtualCopy", "",
             // 4: crop, zoom and compare
             "photo.crop", "photo.zoom", "photo.compare", "",
             // 5: video and tools
             "photo.play", "photo.brush", "photo.retouch", "photo.removeObjects", "photo.pickWhite",
             "photo.smallerSpot", "photo.largerSpot", "photo.nextFrame", "photo.previousFrame", "",
             // 6: what the window shows
             "photo.controls", "photo.library", "photo.palette", "photo.findControl", "photo.strip",
             "photo.snapshots"}),
        std::vector<MenuItem>{submenu("Surround", useAll("view.surround.")), submenu("Mat", useAll("view.mat."))},
        use({"photo.largeText", "photo.maskOverlay", "photo.sidecars", "photo.clipping", "photo.softProof", "",
             // 7: orientation
             "photo.rotateLeft", "photo.rotateRight", "photo.flip", "",
             // 8: automatic corrections and Done
             "photo.autoLight", "photo.autoWhiteBalance", "photo.done", ""}),
        // 9: inspector tabs
        useAll("photo.tab."));
}

std::vector<MenuItem> colourMenu() {
    return join(useAll("colour.tool."), use({"", "colour.deletePin", "colour.range", "colour.inPoint"}),
                std::vector<MenuItem>{submenu("Nudge Pin More", useAll("colour.nudge."), noPinMenuSpec)},
                use({"", "colour.colourSpace", "colour.snapshot", "", "colour.reset"}));
}

std::vector<MenuItem> lookMenu() {
    return use({"look.next", "look.previous", "", "look.matchPhoto", "look.learnStyle", "look.matchShoot",
                "look.calibrate", "look.save", "", "look.lab", "look.newInLab", "look.buildFromPhoto",
                "look.labWindow", "", "look.importCubes", "look.importLightroom", "look.inspectLUT", "look.export",
                "look.videoLUTs", "look.addToLightroom", "look.addAllToLightroom", "", "look.pack", "look.promo",
                "look.stressTest", "look.versions", "look.variations", "look.blend", "", "look.matchCameras",
                "look.chartCalibration"});
}

// The overlay rows are put together piece by piece because the generated crop submenu sits between
// commands: off, Retailer Crop, magazine, ghost, mine, a separator, differences.
std::vector<MenuItem> studioMenu() {
    std::vector<MenuItem> overlay = use({"studio.overlay.off"});
    // One row per retailer preset, the built-ins then the user's, read when the menu opens.
    MenuItem crop = submenu("Retailer Crop", {});
    crop.generated = [](const MenuState& s) {
        std::vector<MenuItem> rows;
        for (const RetailerSpec& spec : retailModel(s.model).specList()) {
            MenuItem row;
            row.title = spec.name;
            row.action = [id = spec.id](const MenuState& state) {
                CameraModel& camera = core_calls::cameraModel(state.model);
                // The action gets the camera from the state it is run with. It changes kind and
                // retailer in a copy of the overlay and sets the whole back, so the overlay's
                // other settings are kept.
                ShootOverlay o = camera.overlay();
                o.kind = OverlayKind::retailer;
                o.retailer = id;
                camera.setOverlay(o);
            };
            rows.push_back(std::move(row));
        }
        return rows;
    };
    overlay.push_back(std::move(crop));
    for (auto& i : use({"studio.overlay.magazine", "studio.overlay.ghost", "studio.overlay.mine", "",
                        "studio.overlay.differences"}))
        overlay.push_back(std::move(i));
    return join(use({"studio.shotList", "studio.previousShot", "studio.nextShot", "studio.sets"}),
                std::vector<MenuItem>{submenu("Overlay", overlay)},
                use({"", "studio.retail", "studio.consistency", "studio.lint", "studio.ghost", "studio.colourways", "",
                     "studio.focusStack", "studio.lensProfile", "", "studio.similar", "", "studio.cameraLUTs",
                     "studio.automation", "", "studio.shareProject", "studio.openProject", "studio.project"}));
}

std::vector<MenuItem> mergeMenu() { return use({"merge.hdr", "merge.panorama"}); }

std::vector<MenuItem> helpMenu() { return use({"help.shortcuts", "help.tips"}); }

// A row is added before its children, and each child's path extends its parent's. The refs point
// into `items`, which has to outlive them. A submenu filled on opening adds its own row alone,
// since its children vector is empty.
void collect(const std::vector<MenuItem>& items, const std::string& prefix, std::vector<MenuEntryRef>& out) {
    for (const MenuItem& i : items) {
        if (i.form == Form::separator) continue;
        std::string path = prefix + " \u203A " + i.title;
        out.push_back({path, &i});
        collect(i.children, path, out);
    }
}

}  // namespace

// An empty key gives an empty sequence, and so an empty text from shortcutText.
QKeySequence keySequence(const KeyEquivalent& k) {
    if (k.empty()) return {};
    int key = 0;
    // The named keys have to be tested before the last branch, which hands the text to Qt's parser
    // and takes the key of the first combination. Note that "delete" means Backspace, not Qt's
    // Key_Delete. Upper-casing in the last branch adds no Shift: "i" gives Key_I, and Shift comes
    // from mods alone.
    if (k.key == "delete") key = Qt::Key_Backspace;
    else if (k.key == "space") key = Qt::Key_Space;
    else if (k.key == "tab") key = Qt::Key_Tab;
    else if (k.key == "escape") key = Qt::Key_Escape;
    else if (k.key == "left") key = Qt::Key_Left;
    else if (k.key == "right") key = Qt::Key_Right;
    else if (k.key == "up") key = Qt::Key_Up;
    else if (k.key == "down") key = Qt::Key_Down;
    else key = QKeySequence(QString::fromStdString(k.key).toUpper())[0].key();
    // Example: "i" with command and shift has mods 1 | 2 = 3, which passes the command and shift
    // tests and fails the other two, so the portable text reads Ctrl+Shift+I.
    int mods = 0;
    if (k.mods & Mod::command) mods |= Qt::ControlModifier;
    if (k.mods & Mod::option) mods |= Qt::AltModifier;
    if (k.mods & Mod::control) mods |= Qt::MetaModifier;
    if (k.mods & Mod::shift) mods |= Qt::ShiftModifier;
    return QKeySequence(key | mods);
}

std::string shortcutText(const KeyEquivalent& k) {
    return keySequence(k).toString(QKeySequence::PortableText).toStdString();
}

const std::vector<Menu>& menuBar() {
    // Kept for the life of the program once made, so the MenuItem pointers handed out by
    // allMenuItems and findMenuItem stay valid.
    static const std::vector<Menu> menus{
        {"File", fileMenu()},     {"Edit", editMenu()},     {"View", viewMenu()},
        {"Photo", photoMenu()},   {"Colour", colourMenu()}, {"Look", lookMenu()},
        {"Studio", studioMenu()}, {"Photo", mergeMenu()},   {"Help", helpMenu()},
    };
    return menus;
}

// One true flag is enough for keysOff to turn the bare keys off. A new sheet that should do so has
// to be reported here or by one of the four calls that are handed the list.
std::vector<std::pair<const char*, bool>> sheetFlags(const ModelState& m) {
    SheetFlags flags = {
        {"exportRequest", export_calls::exportRequest(m).has_value()},
        {"importing", import_calls::importing(m)},
        {"groupSheet", core_calls::groupSheet(m).has_value()},
        {"proofSheet", studio_calls::proofSheet(m).has_value()},
    };
    looks_calls::sheetFlags(m, flags);
    snapshots_calls::sheetFlags(m, flags);
    sheets_calls::sheetFlags(m, flags);
    merge_calls::sheetFlags(m, flags);
    return flags;
}

// Example: when a photo failed to load, hasPhoto is false, but there is a current index, loading
// has ended and an error message is set, so the Lab and the sheets decide. With no photo and
// loading still going on, the keys are off.
bool keysOff(const MenuState& s) {
    // A photo that is open but can't be read still lets the keys move on to the next one.
    const bool openButUnreadable = core_calls::currentIndex(s.model) && !core_calls::isLoading(s.model) && core_calls::errorMessage(s.model);
    if (!core_calls::hasPhoto(s.model) && !openButUnreadable) return true;
    if (s.labIsKey()) return true;
    for (const auto& [name, up] : sheetFlags(s.model))
        if (up) return true;
    return false;
}

std::vector<MenuEntryRef> allMenuItems() {
    std::vector<MenuEntryRef> out;
    for (const Menu& m : menuBar()) collect(m.items, m.title, out);
    return out;
}

// Paths are compared in full, with titles as written in the table and not as a titleRule would
// give them. Two menus are titled Photo; if both held the same path, the earlier one would win.
// Rows generated on opening are not found.
const MenuItem* findMenuItem(const std::string& path) {
    for (const auto& e : allMenuItems())
        if (e.path == path) return e.item;
    return nullptr;
}

void arrowKey(ModelState& model, int dx, int dy, bool big) { colour_calls::arrowKey(model, dx, dy, big); }

void restoreBackup(ModelState& model, MenuHost& host, const LibraryBackup::Entry& entry) {
    if (!host.confirm("Restore the backup from " + entry.name + "?",
                      "Ratings, flags, keywords, collections and presets go back to how they were then. Edits in the "
                      "backup are put back; photos edited since keep their newer edits. What you have now is backed "
                      "up first, so this can be undone.",
                      "Restore"))
        return;
    // Unsaved work has to be on disk before the files are exchanged. Otherwise the backup taken of
    // the present state would lack it, and a later write could put older data over the restored
    // files.
    core_calls::photosModel(model).saveCurrent();
    core_calls::catalogueModel(model).flush();
    // On failure the function ends after the message, before the model's catalogue, presets or
    // looks are read again.
    try {
        LibraryBackup::restore(entry.url);
    } catch (const QuillfernError& e) {
        core_calls::showToast(model, "Couldn't restore: " + e.message());
        return;
    }
    // The files have changed beneath the model, so what it holds in memory is read again. The
    // source is reopened last, when the catalogue is already the restored one.
    core_calls::catalogueModel(model).catalogue().reload();
    core_calls::setPresets(model, PresetStore::all());
    // Both lists are read before setLooks, so a failure in either leaves the model's looks whole
    // and not half replaced. It does not stop the rest: the source is still reopened and the
    // closing message shown.
    try {
        auto looks = LookLibrary::builtIn();
        auto mine = LookLibrary::mine();
        looks.insert(looks.end(), mine.begin(), mine.end());
        looks_calls::setLooks(model, std::move(looks));
    } catch (const QuillfernError&) {
        // The looks stay as they were.
    }
    if (auto source = library_model_calls::librarySource(model)) core_calls::catalogueModel(model).openSource(*source);
    core_calls::showToast(model, "Restored the backup from " + entry.name);
}

void editCaption(ModelState& model, MenuHost& host) {
    // With no targets the user is not asked at all. The first target supplies the text the field
    // starts with, even when there are several photos with different captions.
    std::vector<QUrl> targets = core_calls::catalogueModel(model).ratingTargets();
    if (targets.empty()) return;
    std::string who = targets.size() == 1 ? "\u201C" + fileOnly(targets.front()).fileName().toStdString() + "\u201D"
                                          : std::to_string(targets.size()) + " photos";
    auto answer = host.askText("Caption for " + who,
                               "Written into exported files (IPTC caption), for agencies, clients and search.",
                               core_calls::catalogueModel(model).meta(targets.front()).caption, "Save");
    // Cancelling and answering with nothing differ: none ends here, while an empty string goes on
    // and is stored.
    if (!answer) return;
    core_calls::catalogueModel(model).setCaption(QString::fromStdString(*answer).trimmed().toStdString());
}

void followTabColumns(ModelState& model, QObject* context) {
    // Held by a shared_ptr because the callback's own captures are const and it has to update this
    // value; copies of the callback share it too. It starts at the present tab, so no column is
    // shown until the tab really changes.
    auto last = std::make_shared<PanelTab>(core_calls::tab(model));
    // The model is captured by reference and has to outlive the connection. A signal that leaves
    // the tab at its old value is ignored, so it does not reopen a column that has been hidden
    // since.
    core_calls::onChanged(model, ChangeGroup::window, context, [&model, last](CoreProp p) {
        if (p != core::tab || core_calls::tab(model) == *last) return;
        *last = core_calls::tab(model);
        showColumn(model, *last);
    });
}

void findControl(ModelState& model) {
    if (library_model_calls::gridMode(model)) library_model_calls::setGridMode(model, false);
    if (core_calls::panelMode(model) != Workspace::edit) core_calls::setPanelMode(model, Workspace::edit);
    core_calls::setShowUI(model, true);
    if (core_calls::tab(model) == PanelTab::looks || core_calls::tab(model) == PanelTab::colour) core_calls::setTab(model, PanelTab::edit);
    // The zero delay lets the changes above take effect before the field is asked for. The model
    // may be gone by then, so the call is tied to the model's object and the handle is tested
    // before use.
    ModelHandle m(model);
    QTimer::singleShot(0, core_calls::object(model), [m] {
        if (m) core_calls::setShowingFindControl(*m, true);
    });
}

// In the compact layout one flag chooses between the looks and the rest, so it is set for every
// tab. Otherwise the look column is opened for the Looks tab and left as it is for the others.
void showColumn(ModelState& model, PanelTab tab) {
    bool compact = core_calls::layout(model) == WindowLayout::compact;
    if (tab == PanelTab::looks) {
        if (compact) core_calls::setCompactShowsLook(model, true);
        else core_calls::setShowLookColumn(model, true);
    } else if (compact) {
        core_calls::setCompactShowsLook(model, false);
    }
}

}  // namespace k58
