/*
 * Builds the list of entries for the command palette from the model as it stands. Commands come
 * first, then inspector tabs, looks, presets and the places of the library. Each entry carries its
 * title, an id whose prefix tells its group (a, t, l, p or s) and, where there is something to
 * run, a closure holding a plain pointer to the model. The list is a snapshot: it has to be built
 * again to follow a change, and the model has to outlive it.
 */
#include "ui/commands/palette_items.h"

#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_tab.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "ui/commands/commands.h"

#include <QString>

#include <algorithm>

namespace k58 {

const char* kindLabel(PaletteItem::Kind kind) {
    switch (kind) {
        case PaletteItem::Kind::action: return "Action";
        case PaletteItem::Kind::look: return "Look";
        case PaletteItem::Kind::preset: return "Preset";
        case PaletteItem::Kind::place: return "Go to";
        case PaletteItem::Kind::tab: return "Tab";
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind has no label.
    return "";
}

// Four kinds give their bare name; the others add their text in quotes, with a backslash before
// each quote or backslash inside it, so a"b becomes "a\"b". The ids of the places are made from
// this, so changing the format changes those ids.
std::string sourceDebugText(const LibrarySource& s) {
    std::string name = caseName(s.kind);
    switch (s.kind) {
        case LibrarySource::Kind::all:
        case LibrarySource::Kind::edited:
        case LibrarySource::Kind::picks:
        case LibrarySource::Kind::lastImport: return name;
        default: break;
    }
    std::string quoted = "\"";
    for (char c : s.text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return name + "(" + quoted + "\")";
}

namespace {

// The palette's action entries in their fixed order; the surround and mat choices follow.
constexpr std::string_view actionIds[] = {
    "file.open", "file.import", "file.openFromPhotos", "file.camera", "file.importRules", "file.missingFolders",
    "file.keepOffline", "file.export", "file.share", "photo.caption", "file.deliver", "file.pasteClientPicks",
    "file.contactSheet", "file.webGallery", "file.print", "photo.softProof", "file.exportForPrint", "photo.retouch",
    "photo.removeObjects", "photo.pickWhite", "photo.removeCA", "photo.crop", "photo.compare", "photo.grid",
    "photo.autoLight", "photo.autoWhiteBalance", "photo.portrait", "merge.hdr", "merge.panorama", "look.save",
    "look.variations", "look.blend", "look.matchPhoto", "look.pack", "look.promo", "look.stressTest",
    "look.matchCameras", "look.importLightroom", "studio.shotList", "studio.sets", "studio.retail",
    "studio.consistency", "studio.lint", "studio.ghost", "studio.colourways", "studio.focusStack",
    "studio.lensProfile", "studio.similar", "studio.cameraLUTs", "studio.automation", "studio.shareProject",
    "studio.project", "look.chartCalibration", "look.videoLUTs", "look.addToLightroom", "look.addAllToLightroom",
    "photo.library", "photo.strip", "photo.snapshots", "colour.snapshot", "look.lab", "look.newInLab",
    "look.buildFromPhoto", "photo.clipping", "help.shortcuts", "photo.findControl",
};
constexpr std::string_view choicePrefixes[] = {"view.surround.", "view.mat."};
constexpr std::string_view trailingIds[] = {"photo.largeText", "photo.maskOverlay"};

// Title and enabled state are worked out here, once. The id is made from that title, so a command
// whose palette title depends on the state gets a different id when its title changes.
PaletteItem action(const Command& c, ModelState& model, MenuHost* host) {
    const MenuState s{model, host};
    PaletteItem i;
    i.title = c.paletteTitleIn(s);
    i.id = "a:" + i.title;
    i.command = c.id;
    i.kind = PaletteItem::Kind::action;
    i.symbol = c.symbol;
    i.detail = c.key.empty() ? "" : shortcutText(c.key);
    i.enabled = c.enabledIn(s);
    // Left unset for a command without an action. The closure copies the action but keeps just the
    // host's pointer, so the host too has to outlive the item.
    if (c.action) i.run = [m = &model, host, act = c.action] { act(MenuState{*m, host}); };
    return i;
}

}  // namespace

std::vector<PaletteItem> paletteItems(ModelState& model, MenuHost* host) {
    std::vector<PaletteItem> out;
    ModelState* m = &model;
    const MenuState state{model, host};
    for (std::string_view id : actionIds) out.push_back(action(command(id), model, host));
    // Surround choices come before mat choices, each group in registry order. A choice is left out
    // when its command asks for that and it is the one now checked, so the palette does not offer
    // what is already in force.
    for (std::string_view prefix : choicePrefixes)
        for (const Command& c : commands())
            if (c.id.rfind(prefix, 0) == 0 && !(c.paletteSkipsChecked && c.checkedIn(state)))
                out.push_back(action(c, model, host));
    for (std::string_view id : trailingIds) out.push_back(action(command(id), model, host));

    // Tabs, looks and presets are listed without an open photo too, but disabled.
    for (PanelTab t : allCases<PanelTab>()) {
        PaletteItem i;
        i.id = std::string("t:") + std::string(rawValue(t));
        i.title = std::string(rawValue(t)) + " tab";
        i.kind = PaletteItem::Kind::tab;
        i.symbol = "sidebar.right";
        i.enabled = core_calls::hasPhoto(model);
        i.run = [m, t] { core_calls::setTab(*m, t); };
        out.push_back(std::move(i));
    }
    for (const Look& look : looks_calls::looks(model)) {
        PaletteItem i;
        i.id = "l:" + look.id;
        i.title = look.name;
        i.kind = PaletteItem::Kind::look;
        i.symbol = look.isMine ? "star" : "camera.filters";
        i.detail = look.group;
        i.enabled = core_calls::hasPhoto(model);
        // Keeps the id and not the look itself, so the look is chosen by id when the entry runs.
        i.run = [m, id = look.id] { looks_calls::selectLook(*m, id); };
        out.push_back(std::move(i));
    }
    for (const EditPreset& p : core_calls::presets(model)) {
        PaletteItem i;
        i.id = "p:" + QString::fromStdString(p.id.text()).toUpper().toStdString();
        i.title = p.name;
        i.kind = PaletteItem::Kind::preset;
        i.symbol = "slider.horizontal.3";
        i.enabled = core_calls::hasPhoto(model);
        // Copies the whole preset, so the entry applies it as it was when the list was built, even
        // if the model's presets have been replaced since.
        i.run = [m, p] { core_calls::editModel(*m).applyPreset(p); };
        out.push_back(std::move(i));
    }
    // Places: the fixed sources, the first 12 recent folders, the collections and the smart
    // collections, names in code-point order of their composed form.
    std::vector<std::pair<LibrarySource, const char*>> places{{LibrarySource::all(), "photo.on.rectangle"},
                                                              {LibrarySource::edited(), "slider.horizontal.3"},
                                                              {LibrarySource::picks(), "flag"},
                                                              {LibrarySource::lastImport(), "sdcard"}};
    auto sorted = [](std::vector<std::string> names) {
        auto composed = [](const std::string& t) {
            return QString::fromStdString(t).normalized(QString::NormalizationForm_C).toStdString();
        };
        // Comparing UTF-8 bytes gives code-point order, so "Zoo" comes before "apple". An é
        // written as one code point or as e with a combining accent compares equal, and the stable
        // sort keeps such names in the order they came in.
        std::stable_sort(names.begin(), names.end(),
                         [&](const std::string& a, const std::string& b) { return composed(a) < composed(b); });
        return names;
    };
    // The callback fills `places` by reference, and the loop below relies on it having run by the
    // time read returns.
    core_calls::catalogueModel(model).catalogue().read([&](const LibraryData& data) {
        // With 15 recent folders, those at 0 to 11 are taken in their stored order; with 3, all
        // three.
        for (std::size_t i = 0; i < data.recentFolders.size() && i < 12; ++i)
            places.emplace_back(LibrarySource::folder(data.recentFolders[i]), "folder");
        std::vector<std::string> collections, smart;
        for (const auto& [name, keys] : data.collections) collections.push_back(name);
        for (const auto& [name, rules] : data.smart) smart.push_back(name);
        for (const auto& name : sorted(std::move(collections)))
            places.emplace_back(LibrarySource::collection(name), "rectangle.stack");
        for (const auto& name : sorted(std::move(smart))) places.emplace_back(LibrarySource::smart(name), "gearshape");
        return 0;
    });
    for (const auto& [source, symbol] : places) {
        PaletteItem i;
        i.id = "s:" + sourceDebugText(source);
        i.title = source.title();
        i.kind = PaletteItem::Kind::place;
        i.symbol = symbol;
        // The source is copied into the closure under its own name, because `places` is gone once
        // the list is returned.
        i.run = [m, source = source] { core_calls::catalogueModel(*m).openSource(source); };
        out.push_back(std::move(i));
    }
    return out;
}

}  // namespace k58
