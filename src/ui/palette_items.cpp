/*
 * Builds one flat list of runnable entries from the current state of the model. paletteItems first
 * turns the action table into items, then appends surrounds, mats, two toggles, tabs, looks,
 * presets and places, in that order. Titles and enabled flags are settled while the list is built,
 * whereas the callbacks act on the model when they are run. The callbacks hold the model, and for
 * table rows the host, by raw pointer, so both must outlive the items. A prefix on the id ("a:",
 * "t:", "l:", "p:", "s:") keeps entries of different kinds from colliding.
 */
#include "ui/palette_items.h"

#include "ui/window/window_rules.h"

#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "model/app_model.h"
#include "ui/controls/vocabularies.h"
#include "ui/menu_spec.h"

#include <QString>

#include <algorithm>

namespace k58 {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a label. The empty string after it only serves values outside the enumerators.
const char* kindLabel(PaletteItem::Kind kind) {
    switch (kind) {
        case PaletteItem::Kind::action: return "Action";
        case PaletteItem::Kind::look: return "Look";
        case PaletteItem::Kind::preset: return "Preset";
        case PaletteItem::Kind::place: return "Go to";
        case PaletteItem::Kind::tab: return "Tab";
    }
    return "";
}

// Gives a source a text form that paletteItems uses as the item's id. A kind that carries text
// becomes name("text"), so two collections with different names get different ids.
std::string sourceDebugText(const LibrarySource& s) {
    std::string name = caseName(s.kind);
    switch (s.kind) {
        // These four kinds are told apart by the kind alone, so the bare name is enough.
        case LibrarySource::Kind::all:
        case LibrarySource::Kind::edited:
        case LibrarySource::Kind::picks:
        case LibrarySource::Kind::lastImport: return name;
        default: break;
    }
    std::string quoted = "\"";
    for (char c : s.text) {
        // Quotes and backslashes get a backslash in front, so the closing quote stays unambiguous:
        // the text a"b comes out as "a\"b" between the parentheses.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return name + "(" + quoted + "\")";
}

namespace {

// The conditions under which a row of the table is available; holds() answers them. A new value
// needs a case there, or it falls through to false and its rows stay disabled.
enum class When : std::uint8_t { always, photo, photos, notVideo, mergeTargets, printProfile, lookExportable, someLook, mine, project };

// One entry of the action table, before it is bound to a model and host. An entry is enabled only
// if its condition holds and it has a callback.
struct Row {
    // A plain pointer, so it must refer to text that outlives the row. The table uses string
    // literals, also where a title is picked by a condition; a title put together at run time
    // would need an owning string here.
    const char* title;
    const char* symbol;
    // Left empty for an entry without a shortcut; paletteItems then shows no detail text.
    KeyEquivalent key;
    // Checked once, while the list is built, and not again when the entry is run.
    When when;
    // None: the feature behind the entry comes later, and the entry stays disabled.
    std::function<void(AppModel&, MenuHost*)> run;
};

KeyEquivalent K(const char* key, std::uint8_t mods = Mod::none) { return {key, mods}; }
constexpr std::uint8_t cmd = Mod::command, shift = Mod::shift, opt = Mod::option, ctrl = Mod::control;

// A merge needs at least two selected files with copy number 0. Selecting one such file and two
// numbered copies counts 1 and gives false; two such files and one copy count 2 and give true.
bool mergeTargets(const AppModel& m) {
    int stills = 0;
    for (const QUrl& url : m.selection())
        if (copyNumber(url) == 0) ++stills;
    return stills >= 2;
}

// Evaluates a row's condition against the model as it is now. It only decides whether the entry is
// enabled: a row whose condition fails is still listed.
bool holds(When w, const AppModel& m) {
    // The info can be absent, so it is tested before it is read. Without it the photo is treated
    // as not a video, and notVideo then depends on hasPhoto alone.
    bool video = m.info() && m.info()->isVideo;
    switch (w) {
        case When::always: return true;
        case When::photo: return m.hasPhoto();
        case When::photos: return !m.photos().empty();
        case When::notVideo: return m.hasPhoto() && !video;
        case When::mergeTargets: return mergeTargets(m);
        case When::printProfile: return false;  // soft-proof settings come with printing
        case When::lookExportable: return m.menuFlags().lookExportable;
        case When::someLook: return !m.looks().empty();
        // Stricter than someLook: with only built-in looks loaded, someLook is true and this is
        // false.
        case When::mine: return std::any_of(m.looks().begin(), m.looks().end(), [](const Look& l) { return l.isMine; });
        case When::project: return false;  // shared projects come with the studio tools
    }
    return false;
}

// Builds the table anew on each call, because the sidebar, strip and snapshot titles depend on the
// model's state. The callbacks capture nothing and get the model and host as arguments when run,
// so a row holds no reference to m. The host may be null, which is why the callbacks that use it
// test it first.
std::vector<Row> actionRows(const AppModel& m) {
    using W = When;
    // Reads the state when run, so it flips whatever is showing then, even if the title was chosen
    // earlier.
    auto toggleSidebar = [](AppModel& a, MenuHost*) { a.setShowSidebar(!a.showSidebar()); };
    return {
        {"Open\u2026", "folder", K("o", cmd), W::always, [](AppModel&, MenuHost* h) { if (h) h->presentOpenPanel(); }},
        {"Import from a Card\u2026", "sdcard", K("i", cmd | shift), W::always, [](AppModel& m, MenuHost*) { m.setImporting(true); }},
        {"Open from Photos\u2026", "photo.on.rectangle", K("o", cmd | shift), W::always, {}},
        {"Camera on a Cable\u2026", "camera", {}, W::always, {}},
        {"Import Rules\u2026", "list.bullet.rectangle", {}, W::always, [](AppModel& m, MenuHost*) { m.setShowingImportRules(true); }},
        {"Missing Folders\u2026", "folder.badge.questionmark", {}, W::always,
         [](AppModel& a, MenuHost*) { a.setShowingMissingFolders(true); }},
        {"Keep Offline Copies of These Photos", "externaldrive.badge.checkmark", {}, W::photos,
         [](AppModel& a, MenuHost*) { a.makeOfflineCopies(); }},
        {"Export\u2026", "square.and.arrow.up", K("e", cmd), W::photo, [](AppModel& m, MenuHost*) { requestExport(m, false); }},
        {"Share\u2026", "square.and.arrow.up.on.square", {}, W::photo, [](AppModel&, MenuHost* h) { if (h) h->shareCurrent(); }},
        {"Caption\u2026", "text.quote", {}, W::photo, [](AppModel& a, MenuHost* h) { if (h) editCaption(a, *h); }},
        {"Deliver\u2026", "shippingbox", K("d", cmd | shift), W::photos, [](AppModel& m, MenuHost*) { m.setShowingDeliver(true); }},
        {"Paste Client Picks", "heart", K("v", cmd | opt), W::photos, [](AppModel& m, MenuHost*) { m.pasteClientPicks(); }},
        {"Contact Sheet\u2026", "doc.richtext", {}, W::photo, {}},
        {"Web Gallery for a Client\u2026", "globe", {}, W::photo, {}},
        {"Print\u2026", "printer", K("p", cmd), W::photo, {}},
        {"Soft Proof for Print", "printer.filled.and.paper", K("s"), W::photo, {}},
        {"Export for Print\u2026", "doc.badge.arrow.up", {}, W::printProfile, {}},
        {"Heal and Clone Spots", "bandage", K("q"), W::photo, {}},
        {"Remove Objects", "eraser", {}, W::notVideo, {}},
        {"Pick White Balance", "eyedropper", K("w"), W::photo, {}},
        {"Remove Chromatic Aberration", "camera.filters", {}, W::notVideo, {}},
        {"Crop", "crop", K("r"), W::photo, [](AppModel& a, MenuHost*) { a.toggleCrop(); }},
        {"Compare Before / After", "rectangle.split.2x1", K("\\"), W::photo,
         [](AppModel& a, MenuHost*) { a.setCompare(!a.compare()); }},
        {"Grid", "square.grid.2x2", K("g"), W::photos, [](AppModel& a, MenuHost*) { a.setGridMode(!a.gridMode()); }},
        {"Auto Light", "wand.and.stars", K("u", cmd), W::photo, [](AppModel& a, MenuHost*) { a.autoLight(); }},
        {"Auto White Balance", "thermometer.sun", K("u", cmd | shift), W::photo,
         [](AppModel& a, MenuHost*) { a.autoWhiteBalance(); }},
        {"Portrait: Retouch Faces", "face.smiling", {}, W::photo,
         [](AppModel& a, MenuHost*) {
             a.setTab(PanelTab::edit);
             // The set is copied, extended and handed back whole, so sections that are already
             // open stay open.
             auto sections = a.editSections();
             sections.insert("portrait");
             a.setEditSections(sections);
         }},
        {"Merge to HDR", "camera.aperture", K("h", ctrl), W::mergeTargets, {}},
        {"Merge to Panorama", "pano", K("m", ctrl), W::mergeTargets, {}},
        {"Save as Look\u2026", "plus.square.on.square", K("l", cmd), W::photo,
         [](AppModel& a, MenuHost*) { a.setSavingLook(true); }},
        {"Look Variations\u2026", "square.grid.3x3", {}, W::photo, {}},
        {"Blend Two Looks\u2026", "circle.lefthalf.filled", {}, W::someLook, {}},
        {"Match a Photo\u2026", "eyedropper", {}, W::photo, {}},
        {"Make a Look Pack\u2026", "shippingbox.fill", K("p", cmd | opt), W::mine, {}},
        {"Promo Images\u2026", "photo.on.rectangle.angled", {}, W::photo, {}},
        {"Stress Test This Look\u2026", "checklist", {}, W::photo, {}},
        // Table B
        {"Match Cameras\u2026", "camera.on.rectangle", {}, W::always, {}},
        {"Import Lightroom Presets and Profiles\u2026", "square.and.arrow.down", {}, W::always, {}},
        {"Shot List\u2026", "list.bullet.rectangle", K("l", cmd | ctrl), W::always, {}},
        {"Sets\u2026", "lightbulb", {}, W::always, {}},
        {"Export for Retailers\u2026", "bag", K("r", cmd | ctrl), W::photos, {}},
        {"Check Consistency\u2026", "checkmark.rectangle.stack", {}, W::photos, {}},
        {"Find Lint and Dust\u2026", "sparkle.magnifyingglass", {}, W::photo, {}},
        {"Ghost Mannequin\u2026", "tshirt", {}, W::photos, {}},
        {"Colourway Variants\u2026", "paintpalette", {}, W::photo, {}},
        {"Merge to Focus Stack", "square.3.layers.3d", K("f", ctrl), W::mergeTargets, {}},
        {"Make a Lens Profile\u2026", "camera.aperture", {}, W::photos, {}},
        {"Find Similar Photos", "square.on.square", K("f", cmd | opt), W::photo, {}},
        {"Looks for Cameras and Monitors\u2026", "camera.viewfinder", {}, W::photo, {}},
        {"Automation (Shortcuts, Folder Actions)\u2026", "gearshape.2", {}, W::always, [](AppModel& m, MenuHost*) { m.setShowingAutomation(true); }},
        {"Share as Project\u2026", "person.2", {}, W::photos, {}},
        {"Project: Changes and Comments\u2026", "bubble.left.and.bubble.right", K("j", cmd | shift), W::project, {}},
        {"Calibrate from a Colour Chart\u2026", "square.grid.3x2", {}, W::photo, {}},
        {"Export Video LUTs\u2026", "film.stack", {}, W::photo, {}},
        {"Add Look to Lightroom", "camera.aperture", {}, W::lookExportable, {}},
        {"Add All My Looks to Lightroom", "camera.aperture", {}, W::mine, {}},
        {m.showSidebar() ? "Hide Library" : "Show Library", "sidebar.left", K("s", cmd | ctrl), W::always, toggleSidebar},
        {m.showStrip() ? "Hide Photo Strip" : "Show Photo Strip", "rectangle.bottomthird.inset.filled", K("f"), W::always,
         [](AppModel& a, MenuHost*) { a.setShowStrip(!a.showStrip()); }},
        {m.showSnapshots() ? "Hide Snapshots" : "Show Snapshots", "camera.on.rectangle", K("n", cmd | opt), W::always,
         [](AppModel& a, MenuHost*) { a.setShowSnapshots(!a.showSnapshots()); }},
        {"Take Snapshot", "camera", K("n", cmd | shift), W::always, {}},
        {"Lab", "square.3.layers.3d", K("b", cmd | opt), W::always, [](AppModel&, MenuHost* h) { if (h) h->presentLab(); }},
        {"New Look in the Lab", "square.3.layers.3d", {}, W::always, {}},
        {"Build a Look from This Photo", "square.3.layers.3d", {}, W::photo, {}},
        {"Show Clipping", "exclamationmark.triangle", K("j"), W::photo, [](AppModel& a, MenuHost*) { a.toggleClipping(); }},
        {"Keyboard Shortcuts", "keyboard", K("/", cmd), W::always, {}},
        {"Find a Control\u2026", "magnifyingglass", K("f", cmd), W::photo, [](AppModel& a, MenuHost*) { findControl(a); }},
    };
}

// Makes an action item that owns its strings and callback, so nothing in it points back into the
// table.
PaletteItem action(std::string title, std::string symbol, std::string detail, bool enabled, std::function<void()> run) {
    PaletteItem i;
    // The id must be made before the title is moved from on the next line. It follows the title,
    // so a toggle has a different id in each state, such as "a:Hide Library" and "a:Show Library".
    i.id = "a:" + title;
    i.title = std::move(title);
    i.kind = PaletteItem::Kind::action;
    i.symbol = std::move(symbol);
    i.detail = std::move(detail);
    // An empty callback disables the entry even if its condition holds. The test has to come
    // before the move below, which may leave run empty.
    i.enabled = enabled && bool(run);
    i.run = std::move(run);
    return i;
}

}  // namespace

// The host may be null; it is passed on to the table's callbacks as it is.
std::vector<PaletteItem> paletteItems(AppModel& model, MenuHost* host) {
    std::vector<PaletteItem> out;
    AppModel* m = &model;
    for (const Row& r : actionRows(model)) {
        std::function<void()> run;
        // The callback is copied into the closure because the table is a temporary that is gone
        // after this loop. A row without one leaves run empty, which action() turns into a
        // disabled entry; wrapping it regardless would give a non-empty function and enable it.
        if (r.run) run = [m, host, f = r.run] { f(*m, host); };
        out.push_back(action(r.title, r.symbol, r.key.empty() ? "" : shortcutText(r.key), holds(r.when, model), run));
    }
    // The generated surround and mat entries, then the two show/hide toggles.
    for (Surround s : allCases<Surround>())
        if (s != model.surround())
            out.push_back(action("Surround: " + std::string(surroundTitle(s)), "square.dashed", "", true, [m, s] { m->setSurround(s); }));
    // As with the surrounds, the value in use is left out, so the list offers only changes. With
    // no mat set, "No Mat" is missing and the other mats are offered.
    for (PhotoMat mat : allCases<PhotoMat>())
        if (mat != model.mat())
            out.push_back(action(mat == PhotoMat::none ? "No Mat" : "Mat: " + std::string(matTitle(mat)), "rectangle.inset.filled", "",
                                 true, [m, mat] { m->setMat(mat); }));
    // The title names the state the entry switches to, while the callback negates the state found
    // when it runs.
    out.push_back(action(model.largeText() ? "Standard Panel Text" : "Larger Panel Text", "textformat.size", "", true,
                         [m] { m->setLargeText(!m->largeText()); }));
    out.push_back(action(model.showMaskOverlay() ? "Hide Mask on the Photo" : "Show Mask on the Photo", "circle.dashed",
                         "", model.hasPhoto(), [m] { m->setShowMaskOverlay(!m->showMaskOverlay()); }));

    // Tabs are listed even without a photo, but disabled, as are the looks and presets below.
    for (PanelTab t : allCases<PanelTab>()) {
        PaletteItem i;
        i.id = std::string("t:") + std::string(rawValue(t));
        i.title = std::string(rawValue(t)) + " tab";
        i.kind = PaletteItem::Kind::tab;
        i.symbol = "sidebar.right";
        i.enabled = model.hasPhoto();
        i.run = [m, t] { m->setTab(t); };
        out.push_back(std::move(i));
    }
    for (const Look& look : model.looks()) {
        PaletteItem i;
        i.id = "l:" + look.id;
        i.title = look.name;
        i.kind = PaletteItem::Kind::look;
        i.symbol = look.isMine ? "star" : "camera.filters";
        i.detail = look.group;
        i.enabled = model.hasPhoto();
        // Captures only the id, by value, because the look reference belongs to the model's list
        // and may not last until the item is run.
        i.run = [m, id = look.id] { m->selectLook(id); };
        out.push_back(std::move(i));
    }
    for (const EditPreset& p : model.presets()) {
        PaletteItem i;
        // Upper-casing makes the id independent of the letter case in which the preset's id is
        // written out.
        i.id = "p:" + QString::fromStdString(p.id.text()).toUpper().toStdString();
        i.title = p.name;
        i.kind = PaletteItem::Kind::preset;
        i.symbol = "slider.horizontal.3";
        i.enabled = model.hasPhoto();
        // Captures a copy of the whole preset, so the item applies the preset as it was when the
        // list was built, even if the model's list has changed since.
        i.run = [m, p] { m->applyPreset(p); };
        out.push_back(std::move(i));
    }
    // Places: the fixed sources, the first 12 recent folders, the collections and the smart
    // collections, names in code-point order of their composed form.
    std::vector<std::pair<LibrarySource, const char*>> places{{LibrarySource::all(), "photo.on.rectangle"},
                                                              {LibrarySource::edited(), "slider.horizontal.3"},
                                                              {LibrarySource::picks(), "flag"},
                                                              {LibrarySource::lastImport(), "sdcard"}};
    // Takes the names by value and returns them sorted. Normalization is used for comparing only;
    // the names returned keep their own spelling, since they go on to identify the collection.
    auto sorted = [](std::vector<std::string> names) {
        auto composed = [](const std::string& t) {
            return QString::fromStdString(t).normalized(QString::NormalizationForm_C).toStdString();
        };
        // Comparing UTF-8 bytes gives code-point order, which comparing QString's UTF-16 units
        // would not do for characters beyond U+FFFF. The order is case-sensitive: "Zoo" (Z is
        // 0x5A) comes before "apple" (a is 0x61). Names that compose to the same text keep their
        // relative order.
        std::stable_sort(names.begin(), names.end(),
                         [&](const std::string& a, const std::string& b) { return composed(a) < composed(b); });
        return names;
    };
    // The results leave through places, captured by reference; the returned 0 is not used.
    model.catalogue().read([&](const LibraryData& data) {
        // Both limits are needed: 15 recent folders give the first 12, and 3 give just those 3.
        // They keep the order of the catalogue and are not sorted.
        for (std::size_t i = 0; i < data.recentFolders.size() && i < 12; ++i)
            places.emplace_back(LibrarySource::folder(data.recentFolders[i]), "folder");
        std::vector<std::string> collections, smart;
        // Only the names are copied out; sorting works on these copies and leaves the catalogue's
        // data alone.
        for (const auto& [name, keys] : data.collections) collections.push_back(name);
        for (const auto& [name, rules] : data.smart) smart.push_back(name);
        for (const auto& name : sorted(std::move(collections)))
            places.emplace_back(LibrarySource::collection(name), "rectangle.stack");
        for (const auto& name : sorted(std::move(smart))) places.emplace_back(LibrarySource::smart(name), "gearshape");
        return 0;
    });
    // Unlike tabs, looks and presets, places set no photo condition, so enabled keeps the default
    // of PaletteItem.
    for (const auto& [source, symbol] : places) {
        PaletteItem i;
        i.id = "s:" + sourceDebugText(source);
        i.title = source.title();
        i.kind = PaletteItem::Kind::place;
        i.symbol = symbol;
        // The source is copied into the closure, as places is a local that ends with this call.
        i.run = [m, source] { m->openSource(source); };
        out.push_back(std::move(i));
    }
    return out;
}

}  // namespace k58
