/*
 * Puts the window into a chosen state from command-line options, for demonstrations and pictures.
 * applyDemonstration walks a table of rows from top to bottom; the rows read the arguments
 * themselves and return when they find nothing for them. Two more tables map names to sheets and
 * to Lab scenes. Work that must wait for the colour cloud, the masks or the Lab's picture is
 * polled with timers on the event loop that stop waiting after a limit, so a result that never
 * comes doesn't hold up the rest. afterDemonstration calls the caller's continuation once that
 * waiting is over.
 */
#include "app/demo_options.h"
#include "app/launch.h"

#include "platform/file_url.h"
#include "ui/controls/window_rules.h"

#include "app/cli.h"
#include "app/cli_settings.h"
#include "colour/gamut_hull.h"
#include "colour/volume_projection.h"
#include "edit/edit_store.h"
#include "edit/photo_meta.h"
#include "import/import_rules.h"
#include "library/catalogue_store.h"
#include "looks/ingredient.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/catalogue_model.h"
#include "model/colour_calls.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/lightroom_model.h"
#include "model/looks_calls.h"
#include "model/masks_calls.h"
#include "model/match_model.h"
#include "model/model_handle.h"
#include "model/print_model.h"
#include "model/render_model.h"
#include "model/search_model.h"
#include "model/retail_model.h"
#include "model/snapshots_calls.h"
#include "model/video_calls.h"
#include "model/workspaces.h"
#include "platform/log.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model/import_calls.h"
#include "model/library_model_calls.h"
#include "ui/controls/panel_find.h"
#include "ui/commands/menu_spec.h"
#include "ui/scopes/scope_panel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <chrono>

namespace k58 {

namespace {

// The argument after the first `flag`, whatever it looks like, even another option. Only the first
// occurrence counts: when it is the last argument the answer is none. The search starts at 1 to
// pass over the program's name.
std::optional<std::string> valueOf(const std::vector<std::string>& args, std::string_view flag) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    return std::nullopt;
}

bool flag(const std::vector<std::string>& args, std::string_view name) {
    // The min keeps the start inside an empty list, where begin() + 1 would be past the end. A
    // match counts anywhere after the program's name, even where the word stands as another
    // option's value.
    return std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), name) != args.end();
}

// Calls `set` only when the option has a value and namedCase finds a case for it; otherwise the
// model stays as it is. E can't be deduced from a lambda, so callers name it.
template <class E>
void withCase(const std::vector<std::string>& args, const char* option, const std::function<void(E)>& set) {
    if (auto v = valueOf(args, option))
        if (auto e = namedCase<E>(option, *v)) set(*e);
}

using Args = std::vector<std::string>;

// The two names the model's types keep no table for.
std::optional<GamutWall> gamutWall(const std::string& name) {
    // The position in this list is cast to the enum, so the order must follow GamutWall's:
    // "displayP3" is at 2 and becomes GamutWall(2). A new wall has to take the same place in both.
    const std::vector<std::string_view> names{"none", "sRGB", "displayP3", "adobeRGB", "print"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return GamutWall(i);
    // With --proof, --gamut is a flag: the next option is no wall's name.
    if (name.rfind("--", 0) != 0) noteUnknownValue("--gamut", name, names);
    return std::nullopt;
}
// Works by position like gamutWall, so the list must keep VolumeMode's order: "side" becomes
// VolumeMode(2). Here every unknown name is reported, one starting with "--" too.
std::optional<VolumeMode> volumeMode(const std::string& name) {
    const std::vector<std::string_view> names{"orbit", "top", "side", "slice"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return VolumeMode(i);
    noteUnknownValue("--volume", name, names);
    return std::nullopt;
}

}  // namespace

// The sheets that "--sheet" can open, by exact name. An entry may do more than raise a sheet:
// "export" passes on whether at least two photos are selected, "versions" takes the look of the
// current edit, and "lrwork" shows a progress note with fixed text and a fixed fraction.
const std::vector<DemoSheet>& demonstrationSheets() {
    using M = ModelState;
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid.
    static const std::vector<DemoSheet> sheets{
        {"luts", [](M& m) { looks_calls::setExportingLUTs(m, true); }},
        {"export", [](M& m) { requestExport(m, core_calls::selection(m).size() >= 2); }},
        {"import", [](M& m) { import_calls::setImporting(m, true); }},
        {"copy", [](M& m) { core_calls::setGroupSheet(m, GroupSheetMode::copy); }},
        {"contact", [](M& m) { studio_calls::setProofSheet(m, ProofKind::contactSheet); }},
        {"pack", [](M& m) { sheets_calls::raise(m, "showingPackSheet"); }},
        {"promo", [](M& m) { sheets_calls::raise(m, "showingPromoSheet"); }},
        {"stress", [](M& m) { sheets_calls::raise(m, "showingStressTest"); }},
        {"cameras", [](M& m) { sheets_calls::raise(m, "showingCameraMatch"); }},
        {"palette", [](M& m) { sheets_calls::raise(m, "showingPalette"); }},
        {"deliver", [](M& m) { sheets_calls::raise(m, "showingDeliver"); }},
        {"print", [](M& m) { sheets_calls::raise(m, "showingPrint"); }},
        {"rules", [](M& m) { sheets_calls::raise(m, "showingImportRules"); }},
        {"variations", [](M& m) { sheets_calls::raise(m, "showingVariations"); }},
        {"blend", [](M& m) { sheets_calls::raise(m, "showingBlend"); }},
        {"camera", [](M& m) { sheets_calls::raise(m, "showingCamera"); }},
        {"lightroom", [](M& m) { core_calls::lightroomModel(m).addToLightroom(); }},
        {"versions", [](M& m) { looks_calls::setVersionsLook(m, core_calls::look(m, core_calls::settings(m).lookID)); }},
        {"lrwork", [](M& m) { looks_calls::showLookWork(m, "Importing Lightroom presets and profiles", 0.4, "30 files"); }},
        {"shotlist", [](M& m) { sheets_calls::raise(m, "showingShotList"); }},
        {"sets", [](M& m) { sheets_calls::raise(m, "showingSets"); }},
        {"retail", [](M& m) { sheets_calls::raise(m, "showingRetail"); }},
        {"consistency", [](M& m) { retailModel(m).checkConsistency(); }},
        {"lint", [](M& m) { retailModel(m).findLint(); }},
        {"camluts", [](M& m) { sheets_calls::raise(m, "showingCameraLUTs"); }},
        {"automation", [](M& m) { sheets_calls::raise(m, "showingAutomation"); }},
        {"lens", [](M& m) { sheets_calls::raise(m, "showingLensProfile"); }},
        {"colourways", [](M& m) { sheets_calls::raise(m, "showingColourways"); }},
        {"ghost", [](M& m) { sheets_calls::raise(m, "showingGhost"); }},
        {"newproject", [](M& m) { sheets_calls::raise(m, "showingNewProject"); }},
        {"project", [](M& m) { sheets_calls::raise(m, "showingProject"); }},
        {"chart", [](M& m) { sheets_calls::raise(m, "showingChartCalibration"); }},
        {"missing", [](M& m) { sheets_calls::raise(m, "showingMissingFolders"); }},
    };
    return sheets;
}

namespace {

// The built-in ingredient of that id, added to the Lab's stack; an unknown id adds nothing.
void addIngredient(LookBuilder& lab, const std::string& id) {
    for (const Ingredient& i : Ingredient::all())
        if (i.id == id) return lab.add(i);
}

// `then` once the Lab's base picture is in: checked now, then every 100 ms, at most 100
// times; it runs whether or not the picture came.
void whenLabHasPicture(ModelState& model, std::function<void(ModelState&)> then, int checks = 100) {
    // With the picture already there, `then` runs at once, before this call returns. Otherwise
    // each round uses up one check, so 100 checks of 100 ms give up after about 10 seconds.
    if (!core_calls::labModel(model).builder().before().isNull() || checks <= 0) return then(model);
    // The model may go away while the timer waits. The handle is tested before the next round, and
    // the timer is also tied to the model's object, so that no round starts on a model that is
    // gone.
    ModelHandle guard(model);
    QTimer::singleShot(100, core_calls::object(model), [guard, then = std::move(then), checks]() mutable {
        if (guard) whenLabHasPicture(*guard, std::move(then), checks - 1);
    });
}

// A layer of `kind` named `name`, edited, added to the stack.
void addLayer(LookBuilder& lab, const char* name, LayerKind kind, const std::function<void(LookLayer&)>& edit) {
    LookLayer layer(name, kind);
    edit(layer);
    lab.add(std::move(layer));
}

// Mode and clipping are set before the one render call, so it works with both.
void proofScene(ModelState& m) {
    LookBuilder& lab = core_calls::labModel(m).builder();
    lab.setMode(LookBuilder::Mode::proof);
    lab.setShowClipping(true);
    lab.render();
}

void arrowsScene(ModelState& m, bool fromAbove) {
    LookBuilder& lab = core_calls::labModel(m).builder();
    // The view from above is only switched on here. The "arrows" scene doesn't switch it off, so
    // it keeps whatever view the Lab already has.
    if (fromAbove) lab.setArrowsFromAbove(true);
    lab.setMode(LookBuilder::Mode::arrows);
    lab.render();
}

void pickScene(ModelState& model) {
    // Picking needs a picture to pick from, so the scene waits for it. If none came in time, or
    // the pick yields no layer, nothing is shifted.
    whenLabHasPicture(model, [](ModelState& m) {
        LookBuilder& lab = core_calls::labModel(m).builder();
        lab.beginPick(LookBuilder::NewLayerPick{});
        if (auto layer = lab.pick(QPointF(0.12, 0.12)))
            lab.updateLayer(layer->id, "Colour shift", [](LookLayer& l) { l.shift = ColourShift{35, 15, -8}; });
    });
}

// Adds a variant and an ingredient and has the Lab make a mix, then sets the blend pad of the
// first mix layer and selects that layer.
void padScene(ModelState& m) {
    LookBuilder& lab = core_calls::labModel(m).builder();
    lab.addVariant(true);
    addIngredient(lab, "warm");
    lab.makeMix();
    for (const LookLayer& l : lab.stack().layers) {
        if (l.kind != LayerKind::mix) continue;
        // The id is copied because `l` refers into the stack that updateLayer is about to change.
        const Uuid id = l.id;
        lab.updateLayer(id, "Blend pad", [](LookLayer& layer) {
            if (!layer.mix) return;
            layer.mix->x = 0.3;
            layer.mix->y = 0.25;
        });
        lab.setSelection(id);
        // The stack was changed inside its own loop, so the loop must not go on to another layer.
        return;
    }
}

}  // namespace

// Opens the Lab from the current photo and fills it with a named example look: three ingredients,
// a group and a custom dial. The demonstration scenes don't open the Lab themselves.
void buildLabDemonstration(ModelState& model) {
    core_calls::labModel(model).openLookBuilderFromPhoto();
    LookBuilder& lab = core_calls::labModel(model).builder();
    if (!lab.started()) return;  // unsaved work the question kept
    // The order matters for the group below, which takes the last two layers. When each ingredient
    // adds one layer, those are "teal-orange" and "wash", and "matte" stays outside.
    for (const char* id : {"matte", "teal-orange", "wash"}) addIngredient(lab, id);
    const auto& layers = lab.stack().layers;
    // `layers` refers to the live stack, so its size is that after the adding. Ids that matched no
    // ingredient leave fewer layers, and under two there is nothing to group.
    if (layers.size() >= 2) lab.group({layers[layers.size() - 2].id, layers.back().id});
    // The stack is only readable from here, so a copy gets the name and is then handed back whole.
    LookStack named = lab.stack();
    named.name = "Coastal Evening";
    lab.replaceStack(std::move(named));
    for (const LookLayer& l : lab.stack().layers) {
        // The layer is found by the name it shows, not by the ingredient's id "teal-orange". If
        // that name changes in the ingredient table, the example has no dial.
        if (l.name != "Teal & Orange") continue;
        lab.addDial({l.id});
        lab.change("Name dial", [](LookStack& s) {
            // front() on an empty list is undefined, so a stack without dials is left alone.
            if (s.customDials.empty()) return;
            s.customDials.front().name = "Coastal";
            s.customDials.front().value = 70;
        });
        // Adding the dial changed the stack this loop walks, so it ends at the first match.
        break;
    }
}

// Scenes by name for "--demo-builder". They work on the Lab's builder as they find it; "pick" and
// "zoom" may finish later, because they wait for the Lab's picture.
const std::vector<LabScene>& labDemonstrationScenes() {
    static const std::vector<LabScene> scenes{
        {"proof", proofScene},
        {"top", [](ModelState& m) { arrowsScene(m, true); }},
        {"arrows", [](ModelState& m) { arrowsScene(m, false); }},
        {"variations",
         [](ModelState& m) {
             core_calls::labModel(m).builder().setMode(LookBuilder::Mode::variations);
             core_calls::labModel(m).builder().render();
             core_calls::labModel(m).builder().makeVariations(false);
         }},
        {"pick", pickScene},
        {"zoom",
         [](ModelState& model) {
             // The zoom waits for the base picture, as the pick does, and is toggled even if the
             // picture never came.
             whenLabHasPicture(model, [](ModelState& m) { core_calls::labModel(m).builder().toggleZoom(QPointF(0.45, 0.3)); });
         }},
        {"basics",
         [](ModelState& m) {
             addLayer(core_calls::labModel(m).builder(), "Adjustments", LayerKind::adjust, [](LookLayer& l) {
                 l.basic.exposure = 0.3;
                 l.basic.highlights = -45;
                 l.basic.shadows = 35;
                 l.basic.whites = 10;
                 l.basic.blacks = -15;
             });
         }},
        {"mono",
         [](ModelState& m) {
             addLayer(core_calls::labModel(m).builder(), "Black & White", LayerKind::mono, [](LookLayer& l) {
                 // The mix is there only on a layer that carries mono values, so it is tested
                 // before writing, as the curves are in the next scene.
                 if (l.mono) l.mono->mix = {45, 35, 10, -25, -40, -60, -30, 15};
             });
         }},
        {"curves",
         [](ModelState& m) {
             addLayer(core_calls::labModel(m).builder(), "Colour Curves", LayerKind::curves, [](LookLayer& l) {
                 if (!l.curves) return;
                 // Indexes count from 0, and points not named here keep the values the new layer
                 // came with.
                 l.curves->hueHue[1] = 12;
                 l.curves->hueHue[2] = 8;
                 l.curves->hueSat[4] = -45;
                 l.curves->hueSat[5] = -30;
                 l.curves->hueSat[8] = 25;
                 l.curves->hueSat[9] = 35;
             });
         }},
        {"extras",
         [](ModelState& m) {
             // The three values go in with one change under one name, not as three entries.
             core_calls::labModel(m).builder().change("Extras", [](LookStack& s) {
                 s.extras.grain = 35;
                 s.extras.halation = 25;
                 s.extras.vignette = 35;
             });
             core_calls::labModel(m).builder().setSidePane(LookBuilder::SidePane::extras);
         }},
        {"sidebyside",
         [](ModelState& m) {
             LookBuilder& lab = core_calls::labModel(m).builder();
             // The order matters: "warm" and "fade" are added after the first addVariant, "bleach"
             // after the second. Variant 0 is then chosen before the two-up view is switched on.
             lab.addVariant(true);
             addIngredient(lab, "warm");
             addIngredient(lab, "fade");
             lab.addVariant(false);
             addIngredient(lab, "bleach");
             lab.switchVariant(0);
             lab.setSideBySide(true);
         }},
        {"pad", padScene},
        {"history",
         [](ModelState& m) {
             LookBuilder& lab = core_calls::labModel(m).builder();
             // Three named changes and one undo, which takes back the saturation change, so the
             // history pane has both done and undone steps to show.
             lab.change("Dial Tone", [](LookStack& s) { s.dials.tone = 85; });
             lab.change("Dial Warmth", [](LookStack& s) { s.dials.warmth = 14; });
             lab.change("Dial Saturation", [](LookStack& s) { s.dials.saturation = -10; });
             lab.undo();
             lab.setSidePane(LookBuilder::SidePane::history);
         }},
    };
    return scenes;
}

// The scene "--demo-builder" names; null without the option, without a word after it, or for an
// unknown name, which isn't reported. The pointer stays valid because the table is never destroyed
// before the program ends.
const LabScene* labSceneFor(const std::vector<std::string>& args) {
    // Whatever follows the flag is taken as the name, an option too.
    auto name = valueOf(args, "--demo-builder");
    if (!name) return nullptr;
    for (const LabScene& scene : labDemonstrationScenes())
        if (*name == scene.name) return &scene;
    return nullptr;
}

// Whether afterDemonstration must wait for masks or culling: on the Masks tab, or with "--grid" or
// "--cull" on other tabs. The Colour tab is ruled out first, because it has its own wait for the
// cloud.
bool demonstrationWaitsForMasks(const ModelState& model, const std::vector<std::string>& args) {
    return core_calls::tab(model) != PanelTab::colour &&
           (core_calls::tab(model) == PanelTab::masks || flag(args, "--grid") || flag(args, "--cull"));
}

// The Colour tab's options, once its colour cloud is in (or never came): pins on picture
// points with an optional move, the range view, a harmony and a snapshot.
void colourTabOptions(ModelState& model, const std::vector<std::string>& args) {
    // Read once and used for every pin: "--pin 0.3,0.4 --pin 0.6,0.5 --pin-move 20,0.05,0" adds
    // two pins and moves both by the same amounts.
    std::optional<PinMove> move;
    if (auto v = valueOf(args, "--pin-move")) move = pinMove(*v);
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--pin") continue;
        auto xy = numberList(args[i + 1]);
        if (xy.size() != 2) continue;
        const std::optional<Uuid> id = colour_calls::addPinAround(model, Point{xy[0], xy[1]});
        // Without a usable move the pin stays where addPinAround put it, and the update and commit
        // below are skipped.
        if (!id || !move) continue;
        colour_calls::updatePin(model, *id, [&](ColorPin& p) { movePin(p, *move); });
        core_calls::editModel(model).commit();
    }
    if (flag(args, "--range")) colour_calls::setShowRange(model, true);
    if (flag(args, "--harmony")) colour_calls::updateHarmony(model, true, [](Harmony& h) { h.scheme = HarmonyScheme::complementary; });
    // Comes last so that the snapshot holds the pins and the harmony set above.
    if (flag(args, "--take-snapshot")) snapshots_calls::takeSnapshot(model);
}

// Applies the Colour tab's options and then calls `then`, at once or from a timer. On the Colour
// tab the options wait for the cloud; on other tabs they are applied straight away, and only
// `then` may have to wait for masks or culling. `then` can therefore run before this function
// returns, so callers must have everything ready that it uses.
void afterDemonstration(ModelState& model, const std::vector<std::string>& args, std::function<void()> then) {
    if (core_calls::tab(model) == PanelTab::colour) {
        // Up to 20 s for the colour cloud, checked every 100 ms.
        auto* timer = new QTimer(core_calls::object(model));
        timer->setInterval(100);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The check outlives this call, so the arguments and `then` are copied into it. The model
        // is held by reference; the timer and the connection belong to the model's object and end
        // with it.
        auto check = [&model, timer, deadline, args, then] {
            // A stopped timer means the work is done. Its state is the flag shared by the
            // connected copy of this lambda and the direct call below, and keeps `then` from
            // running twice.
            if (!timer->isActive()) return;
            // Past the deadline the options are applied even without a cloud, so a photo that
            // never gets one doesn't block the run.
            if (!colour_calls::hasCloud(model) && std::chrono::steady_clock::now() < deadline) return;
            timer->stop();
            timer->deleteLater();
            colourTabOptions(model, args);
            then();
        };
        QObject::connect(timer, &QTimer::timeout, core_calls::object(model), check);
        // The timer must be started before the direct check, which returns at once on an inactive
        // timer. That check saves the first 100 ms when the cloud is already there.
        timer->start();
        check();
        return;
    }
    colourTabOptions(model, args);
    if (!demonstrationWaitsForMasks(model, args)) {
        then();
        return;
    }
    // Up to 20 s for the masks and any culling to settle, checked every 100 ms, then 0.6 s.
    auto* timer = new QTimer(core_calls::object(model));
    timer->setInterval(100);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto check = [&model, timer, deadline, then = std::move(then)] {
        if (!timer->isActive()) return;  // already done
        // Any one of the four jobs still loading keeps the wait going until the deadline.
        bool busy = masks_calls::maskLoading(model) || masks_calls::peopleLoading(model) || masks_calls::skyLoading(model) || library_model_calls::culling(model);
        if (busy && std::chrono::steady_clock::now() < deadline) return;
        timer->stop();
        timer->deleteLater();
        // The pause is a timer too, so the window goes on handling events meanwhile. It is tied to
        // the model's object: if that goes away, `then` isn't called.
        QTimer::singleShot(600, core_calls::object(model), then);
    };
    QObject::connect(timer, &QTimer::timeout, core_calls::object(model), check);
    timer->start();
    check();
}

// The readable numbers of a comma-separated text. Pieces that can't be read are dropped and the
// rest move up, so "0.3,x,0.5" gives two numbers. Callers check the count, not the places.
std::vector<double> numberList(const std::string& text) {
    std::vector<double> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = std::min(text.find(',', start), text.size());
        if (auto n = cli::parseNumber(text.substr(start, comma - start))) out.push_back(*n);
        start = comma + 1;
    }
    return out;
}

// The three numbers are hue, chroma and lightness, in that order: "20,0.05,-0.1" turns the hue by
// 20, adds 0.05 chroma and darkens by 0.1.
std::optional<PinMove> pinMove(const std::string& text) {
    const std::vector<double> n = numberList(text);
    // A clamp keeps "nan" as it is, so a move that is not finite never reaches the edit.
    if (n.size() != 3 || !std::all_of(n.begin(), n.end(), [](double x) { return std::isfinite(x); }))
        return std::nullopt;
    return PinMove{n[0], n[1], n[2]};
}

// Sets the pin's offsets and replaces earlier ones rather than adding to them. Values out of range
// are cut to the nearest limit, so a hue move of 400 becomes 180.
void movePin(ColorPin& pin, const PinMove& move) {
    pin.dH = std::clamp(move.hue, -180.0, 180.0);
    // Keeps the resulting chroma, c + dC, between 0 and 0.37. A pin at c = 0.12 can move by -0.12
    // to 0.25; one at 0.40 has to come down by at least 0.03. The max keeps the upper limit from
    // falling below the lower one, which std::clamp requires.
    pin.dC = std::clamp(move.chroma, -pin.c, std::max(-pin.c, 0.37 - pin.c));
    pin.dL = std::clamp(move.lightness, -0.6, 0.6);
}

// Reads "x,y,x,y,...,radius". Unlike numberList it drops nothing: one unreadable or non-finite
// piece rejects the whole stroke, since a lost number would shift coordinates into the wrong
// pairs.
std::optional<RemovalStroke> removalStroke(const std::string& text) {
    std::vector<double> n;
    for (std::size_t start = 0;;) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto v = cli::parseNumber(text.substr(start, comma - start));
        if (!v || !std::isfinite(*v)) return std::nullopt;
        n.push_back(*v);
        // The last piece is the one that ends at the text's end. A comma at the end therefore
        // leaves one more, empty piece to be parsed.
        if (comma == text.size()) break;
        start = comma + 1;
    }
    // Pairs plus one radius make an odd count, and one point is the least: 3, 5 or 7 numbers pass,
    // 2 and 4 don't.
    if (n.size() < 3 || n.size() % 2 == 0) return std::nullopt;
    RemovalStroke stroke;
    stroke.radius = n.back();
    if (!(stroke.radius > 0 && stroke.radius <= 1)) return std::nullopt;
    // Stops before the radius. With "0.2,0.3,0.25,0.35,0.02" i takes 0 and 2, giving two points,
    // and 0.02 stays the radius. One coordinate outside 0 to 1 rejects the whole stroke.
    for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
        if (n[i] < 0 || n[i] > 1 || n[i + 1] < 0 || n[i + 1] > 1) return std::nullopt;
        stroke.points.push_back({n[i], n[i + 1]});
    }
    return stroke;
}

namespace {

// Whether a built-in or saved look has the id: a name that is none would give a plain edit
// without a word, and a timed or pictured run would show the wrong thing.
bool lookCalled(const std::string& id) {
    // A catalogue that can't be read counts as holding no such look. The caller only logs a line
    // on that answer, so the run goes on.
    try {
        for (const LookLibrary::LookEntry& e : LookLibrary::catalogue())
            if (e.look.id == id) return true;
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace

// The options in the order they take effect. Later rows build on earlier ones: "--set" replaces
// the whole edit, so it must stay ahead of rows that change parts of it, such as "--portrait". The
// name of a row is only a label; its function looks for the options itself and may read several,
// or none, as the Masks tab's row can.
const std::vector<DemoRow>& demonstrationRows() {
    static const std::vector<DemoRow> rows{
        {"--set",
         [](ModelState& m, const Args& args) {
             // The command line's edit, when it says anything.
             bool given = !cli::values("--set").empty() || valueOf(args, "--look") || valueOf(args, "--settings") ||
                          flag(args, "--film");
             if (!given) return;
             // cliSettings reads the run's own command line, not `args`. The reader is called only
             // when "--film" comes with a look. Built-in looks go first, and the search there
             // stops at the first match, so a built-in look wins over a user's look with the same
             // id.
             EditSettings edit = cli::cliSettings([] {
                 auto looks = LookLibrary::builtIn();
                 auto mine = LookLibrary::mine();
                 looks.insert(looks.end(), mine.begin(), mine.end());
                 return looks;
             });
             // A default result without "--set" or "--look", as from "--film" alone or a settings
             // file that couldn't be read, must not wipe the photo's edit. With either of those
             // two options a default edit is still applied.
             if (edit == EditSettings() && cli::values("--set").empty() && !valueOf(args, "--look")) return;
             // An unknown id is only reported; the edit below is applied all the same.
             if (const auto id = valueOf(args, "--look"); id && !lookCalled(*id))
                 logLine("--look \u201c" + cli::escapedLine(*id) + "\u201d matches no look (k58 --list-looks lists them)");
             core_calls::editModel(m).apply([&edit](EditSettings& s) { s = edit; });
         }},
        {"--select",
         [](ModelState& m, const Args& args) {
             auto v = valueOf(args, "--select");
             auto n = v ? cli::parseInteger(*v) : std::nullopt;
             // Without a readable number the selection stays as it is. Zero or less is different:
             // it selects nothing.
             if (!n) return;
             UrlSet chosen;
             // Takes the first photos of the list, as many as there are: 5 with three photos
             // selects all three.
             for (std::int64_t i = 0; i < std::max<std::int64_t>(0, *n) && i < std::int64_t(core_calls::photos(m).size()); ++i)
                 chosen.insert(core_calls::photos(m)[std::size_t(i)].url);
             core_calls::setSelection(m, std::move(chosen));
         }},
        {"--compare",
         [](ModelState& m, const Args& args) {
             if (!flag(args, "--compare")) return;
             core_calls::setCompare(m, true);
             core_calls::setSplit(m, 0.42);
         }},
        {"--crop", [](ModelState& m, const Args& args) { if (flag(args, "--crop")) core_calls::renderModel(m).toggleCrop(); }},
        {"--zoom", [](ModelState& m, const Args& args) { if (flag(args, "--zoom")) core_calls::renderModel(m).toggleZoom(Point{0.5, 0.35}); }},
        {"--zoom-scale",
         [](ModelState& m, const Args& args) {
             // The number is a multiple of the scale that fits the photo in the window: 2 with a
             // fit scale of 0.25 zooms to 0.5.
             if (auto v = valueOf(args, "--zoom-scale"))
                 if (auto s = cli::parseNumber(*v)) core_calls::renderModel(m).enterZoom(Point{0.5, 0.35}, Size{0, 0}, core_calls::renderModel(m).fitZoomScale() * *s);
         }},
        {"--surround", [](ModelState& m, const Args& a) { withCase<Surround>(a, "--surround", [&m](Surround v) { core_calls::setSurround(m, v); }); }},
        {"--mat", [](ModelState& m, const Args& a) { withCase<PhotoMat>(a, "--mat", [&m](PhotoMat v) { core_calls::setMat(m, v); }); }},
        {"--large-text", [](ModelState& m, const Args& a) { if (flag(a, "--large-text")) core_calls::setLargeText(m, true); }},
        {"--peek", [](ModelState& m, const Args& a) { if (flag(a, "--peek")) core_calls::setPeekOriginal(m, true); }},
        {"--find", [](ModelState& m, const Args& a) { if (flag(a, "--find")) findControl(m); }},
        {"--hide-ui", [](ModelState& m, const Args& a) { if (flag(a, "--hide-ui")) core_calls::setShowUI(m, false); }},
        {"--clipping", [](ModelState& m, const Args& a) { if (flag(a, "--clipping")) core_calls::renderModel(m).toggleClipping(); }},
        {"--remove", [](ModelState& m, const Args& a) { if (flag(a, "--remove")) masks_calls::startRemoving(m); }},
        {"--removal",
         [](ModelState& m, const Args& a) {
             // The option can be repeated, and each readable stroke becomes its own removal. An
             // unreadable one is passed over and the next still counts.
             for (std::size_t i = 1; i + 1 < a.size(); ++i)
                 if (a[i] == "--removal")
                     if (auto stroke = removalStroke(a[i + 1])) masks_calls::addRemoval(m, stroke->points, stroke->radius);
         }},
        {"--brush", [](ModelState& m, const Args& a) { if (flag(a, "--brush")) masks_calls::setBrushMode(m, true); }},
        {"--seek",
         [](ModelState& m, const Args& a) {
             if (auto v = valueOf(a, "--seek"))
                 if (auto t = cli::parseNumber(*v)) video_calls::seekVideo(m, *t);
         }},
        {"--play", [](ModelState& m, const Args& a) { if (flag(a, "--play")) video_calls::play(m); }},
        {"--gamut",
         [](ModelState& m, const Args& a) {
             if (auto v = valueOf(a, "--gamut"))
                 if (auto g = gamutWall(*v)) colour_calls::setGamutWall(m, *g);
         }},
        {"--proof",
         [](ModelState& m, const Args& a) {
             // "--gamut" is read by two rows. On its own it names a wall; beside "--proof" its
             // mere presence also turns on the gamut warning, so "--proof --gamut print" does
             // both.
             if (!flag(a, "--proof")) return;
             // Starts from the current proof settings, so what isn't named here stays. They are
             // stored before the proof is toggled, so it comes on with the new profile and
             // warning.
             ProofSettings proof = studio_calls::proof(m);
             if (auto v = valueOf(a, "--proof-profile")) proof.profilePath = *v;
             if (flag(a, "--gamut")) proof.gamutWarning = true;
             studio_calls::setProof(m, proof);
             core_calls::printModel(m).toggleProof();
         }},
        {"--volume",
         [](ModelState& m, const Args& a) {
             auto v = valueOf(a, "--volume");
             auto mode = v ? volumeMode(*v) : std::nullopt;
             if (!mode) return;
             // Only the mode of the current camera is changed, so yaw and pitch stay.
             VolumeCamera c = colour_calls::volumeCamera(m);
             c.mode = *mode;
             colour_calls::setVolumeCamera(m, c);
         }},
        {"--expand-volume", [](ModelState& m, const Args& a) { if (flag(a, "--expand-volume")) colour_calls::setVolumeExpanded(m, true); }},
        // The workspace setter: the library is the grid, and Shoot and Lab start what they need.
        {"--workspace", [](ModelState& m, const Args& a) { withCase<Workspace>(a, "--workspace", [&m](Workspace v) { setWorkspace(m, v); }); }},
        {"--whatsnew", [](ModelState& m, const Args& a) { if (flag(a, "--whatsnew")) sheets_calls::raise(m, "showingWhatsNew"); }},
        {"--scroll-to",
         [](ModelState& m, const Args& a) {
             // The reveal runs after this row has returned, so the timer's function keeps its own
             // copy of the name.
             auto v = valueOf(a, "--scroll-to");
             if (!v) return;
             // The reveal scrolls the inspector there (and lights the section for a moment).
             QTimer::singleShot(400, core_calls::object(m), [id = *v] { PanelFind::shared().reveal(id); });
         }},
        {"--sheet",
         [](ModelState& m, const Args& a) {
             auto v = valueOf(a, "--sheet");
             if (!v) return;
             // Names must match exactly, and an unknown one opens nothing.
             for (const DemoSheet& sheet : demonstrationSheets())
                 if (*v == sheet.name) {
                     if (sheet.open) sheet.open(m);
                     return;
                 }
         }},
        {"--retouch",
         [](ModelState& m, const Args& a) {
             // The dust view and the spots are read only with the tool on.
             if (!flag(a, "--retouch")) return;
             masks_calls::toggleRetouch(m);
             if (flag(a, "--dust")) core_calls::setShowDust(m, true);
             // Each "--spot x,y" adds one spot; a value without exactly two readable numbers is
             // passed over.
             for (std::size_t i = 0; i + 1 < a.size(); ++i) {
                 if (a[i] != "--spot") continue;
                 if (auto xy = numberList(a[i + 1]); xy.size() == 2) masks_calls::addSpot(m, {xy[0], xy[1]});
             }
         }},
        {"--demo-labels",
         [](ModelState& m, const Args& a) {
             // Empty pieces stay: they clear the label of their photo.
             auto v = valueOf(a, "--demo-labels");
             if (!v) return;
             // Piece i belongs to photo i: "red,,blue" labels the first and third photos and
             // clears the second. Pieces beyond the last photo are dropped, and photos beyond the
             // last piece keep their labels.
             std::vector<std::string> pieces;
             for (std::size_t start = 0;;) {
                 std::size_t comma = v->find(',', start);
                 pieces.push_back(v->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                 if (comma == std::string::npos) break;
                 start = comma + 1;
             }
             // The addresses are gathered before the first commit, so the labels go by the list as
             // it stood, even if a commit changes it.
             std::vector<QUrl> urls;
             for (std::size_t i = 0; i < pieces.size() && i < core_calls::photos(m).size(); ++i) urls.push_back(core_calls::photos(m)[i].url);
             for (std::size_t i = 0; i < urls.size(); ++i) {
                 std::string key = LibraryStore::key(urls[i]);
                 std::string label(rawValue(colourLabelFromXmp(pieces[i])));
                 core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& edit) {
                     // The photo's stored details are read, given the label and written back, so
                     // everything else in them is kept.
                     PhotoMeta meta = edit.meta(key);
                     meta.label = label;
                     edit.setMeta(key, std::move(meta));
                 });
             }
         }},
        {"--portrait",
         [](ModelState& m, const Args& a) {
             auto v = valueOf(a, "--portrait");
             auto n = v ? cli::parseNumber(*v) : std::nullopt;
             if (!n) return;
             core_calls::setTab(m, PanelTab::edit);
             // The portrait section is added to the open ones, so sections already open stay open.
             SectionSet open = core_calls::editSections(m);
             open.insert("portrait");
             core_calls::setEditSections(m, std::move(open));
             EditSettings s = core_calls::settings(m);
             s.portrait.smoothing = *n;
             core_calls::setSettings(m, std::move(s));
         }},
        {"--demo-rules",
         [](ModelState& m, const Args& a) {
             // Two example rules, only over an empty list: the user's own rules are never replaced.
             if (!flag(a, "--demo-rules") || !import_calls::importRules(m).empty()) return;
             ImportRule noisy;
             noisy.isoMin = 3200;
             noisy.noiseReduction = 40;
             ImportRule sony;
             sony.camera = "ILCE";
             sony.keywords = {"Sony"};
             sony.rating = 1;
             import_calls::setImportRules(m, {noisy, sony});
         }},
        {"--run-stress",
         [](ModelState& m, const Args& a) {
             if (!flag(a, "--run-stress")) return;
             sheets_calls::raise(m, "showingStressTest");
             // Runs on every photo in the list, whatever is selected.
             std::vector<QUrl> urls;
             for (const auto& item : core_calls::photos(m)) urls.push_back(item.url);
             looks_calls::runStressTest(m, urls);
         }},
        {"--demo-match",
         [](ModelState& m, const Args& a) {
             if (auto file = valueOf(a, "--demo-match")) core_calls::matchModel(m).startMatch(urlOfPath(*file));
         }},
        {"--scope", [](ModelState& m, const Args& a) { withCase<ScopeKind>(a, "--scope", [&m](ScopeKind v) { setScope(m, v); }); }},
        {"--camera",
         [](ModelState& m, const Args& a) {
             auto v = valueOf(a, "--camera");
             if (!v) return;
             auto n = numberList(*v);
             if (n.size() != 2) return;
             // The camera is read afresh, so a mode set by the "--volume" row above is kept. The
             // second store carries the new yaw as well as the pitch.
             VolumeCamera c = colour_calls::volumeCamera(m);
             c.yaw = n[0];
             colour_calls::setVolumeCamera(m, c);
             c.pitch = n[1];
             colour_calls::setVolumeCamera(m, c);
         }},
        {"--expand", [](ModelState& m, const Args& a) { if (flag(a, "--expand")) colour_calls::setVolumeExpanded(m, true); }},
        {"--grid", [](ModelState& m, const Args& a) { if (flag(a, "--grid")) library_model_calls::setGridMode(m, true); }},
        {"--compare-layout",
         [](ModelState& m, const Args& a) { withCase<CompareLayout>(a, "--compare-layout", [&m](CompareLayout v) { core_calls::setCompareLayout(m, v); }); }},
        {"--hide-strip", [](ModelState& m, const Args& a) { if (flag(a, "--hide-strip")) core_calls::setShowStrip(m, false); }},
        {"--no-sidebar", [](ModelState& m, const Args& a) { if (flag(a, "--no-sidebar")) core_calls::setShowSidebar(m, false); }},
        {"--cull", [](ModelState& m, const Args& a) { if (flag(a, "--cull")) core_calls::searchModel(m).analyseForCulling(); }},
        {"--guide", [](ModelState& m, const Args& a) { withCase<CropGuide>(a, "--guide", [&m](CropGuide v) { core_calls::setCropGuide(m, v); }); }},
        {"--history", [](ModelState& m, const Args& a) { if (flag(a, "--history")) sheets_calls::raise(m, "showingHistory"); }},
        {"--shortcuts", [](ModelState& m, const Args& a) { if (flag(a, "--shortcuts")) sheets_calls::raise(m, "showingShortcuts"); }},
        {"--demo-snapshots",
         [](ModelState& m, const Args& a) {
             // Leaves two snapshots and a current edit that differs from both. The first has the
             // exposure and contrast; the second adds a look, shadows and saturation; automatic
             // light and another look then follow without a snapshot.
             if (!flag(a, "--demo-snapshots")) return;
             core_calls::editModel(m).apply([](EditSettings& s) {
                 s.exposure = 0.35;
                 s.contrast = 12;
             });
             snapshots_calls::takeSnapshot(m);
             looks_calls::selectLook(m, "golden-hour-400");
             core_calls::editModel(m).apply([](EditSettings& s) {
                 s.shadows = 20;
                 s.saturation = -18;
             });
             snapshots_calls::takeSnapshot(m);
             core_calls::editModel(m).autoLight();
             looks_calls::selectLook(m, "matte-editorial");
             // Comes after both snapshots, so that none is left with its name being edited.
             snapshots_calls::stopRenamingSnapshot(m);
         }},
        {"--inspect-lut",
         [](ModelState& m, const Args& a) {
             if (auto id = valueOf(a, "--inspect-lut")) looks_calls::inspectLUT(m, *id, std::nullopt);
         }},
        {"--compare-mode",
         [](ModelState& m, const Args& a) { withCase<CompareMode>(a, "--compare-mode", [&m](CompareMode v) { core_calls::setCompareMode(m, v); }); }},
        {"--demo-mask",
         [](ModelState& m, const Args& a) {
             withCase<MaskPart::Kind>(a, "--demo-mask", [&m](MaskPart::Kind kind) {
                 masks_calls::addMask(m, kind);
                 // Other kinds need no painting; only a brush mask starts empty and gets the
                 // stroke below.
                 if (kind != MaskPart::Kind::brush) return;
                 // Paints a wavy line of 40 points, from x = 0.3 at i = 0 to 0.7 at i = 39, with y
                 // within 0.03 of 0.34. Only the first point passes true, which sets it apart as
                 // the start of the stroke.
                 for (int i = 0; i < 40; ++i)
                     masks_calls::maskPaint(m, {0.3 + 0.4 * i / 39, 0.34 + 0.03 * std::sin(9.0 * i / 39)}, i == 0);
                 // One commit after the last point, so the stroke isn't committed point by point.
                 core_calls::editModel(m).commit();
             });
         }},
        {"(Masks tab)",
         [](ModelState& m, const Args& a) {
             // The first mask layer and its first part selected, its masks started.
             if (core_calls::tab(m) != PanelTab::masks || core_calls::settings(m).masks.empty()) return;
             // This row needs no option, only the Masks tab and a mask. It comes after
             // "--demo-mask", so a mask added there is found too.
             const MaskLayer& layer = core_calls::settings(m).masks.front();
             masks_calls::setSelectedMaskID(m, layer.id);
             // A layer without parts clears the selected part, so no part of another layer stays
             // selected.
             masks_calls::setSelectedPartID(m, layer.parts.empty() ? std::nullopt : std::optional<Uuid>(layer.parts.front().id));
             if (flag(a, "--mask-overlay")) masks_calls::setShowMaskOverlay(m, true);
             masks_calls::ensureLayerMasks(m);
         }},
        {"--rate",
         [](ModelState& m, const Args& a) {
             auto v = valueOf(a, "--rate");
             // Limited to 0 to 5 while still 64 bits wide and only then narrowed to int:
             // 9999999999 gives 5 and -3 gives 0.
             if (auto n = v ? cli::parseInteger(*v) : std::nullopt) core_calls::catalogueModel(m).setRating(int(std::clamp<std::int64_t>(*n, 0, 5)));
         }},
    };
    return rows;
}

// Runs every row, whether or not its option was given. Some rows leave work behind on timers, so
// the window may still be changing when this returns.
void applyDemonstration(ModelState& model, const std::vector<std::string>& args) {
    for (const DemoRow& row : demonstrationRows()) row.apply(model, args);
}

}  // namespace k58
