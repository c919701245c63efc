/*
 * Draws the Lab's inspectors into picture files, using a LookBuilder of its own whose support
 * folder and preferences are temporary. The table from sheets() drives both names() and write(),
 * so the two agree on what is drawn and in which order. write() turns the table into a LookStack
 * through sheetStack(), starts the builder on it, then collects closures that build one widget at
 * a time from the ids in that stack. A picture that fails is counted and the run goes on to the
 * next.
 */
#include "ui/window/lab_sheet.h"

#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

#include "looks/look_builder.h"
#include "model/core_calls.h"
#include "model/looks_calls.h"
#include "platform/defaults_store.h"
#include "ui/window/panel_sheet.h"
#include "ui/lab/adjustment_editor.h"
#include "ui/lab/extras_panel.h"
#include "ui/lab/group_inspector.h"
#include "ui/lab/layer_inspector.h"

namespace k58 {

namespace {

// Without margins: write() adds 36, so a picture is asked for at a width of 384.
constexpr double columnWidth = 348;

// Looks found in the window's model; nothing else of the application is touched.
class SheetHost : public LookBuilderHost {
public:
    // Holds a reference, so the model has to outlive the host and the builder that is given it.
    explicit SheetHost(ModelState& model) : model_(model) {}
    std::optional<std::string> photoLookID() const override { return std::nullopt; }
    // An empty list of looks gives no id, as front() may not be called on it.
    std::optional<std::string> firstLookID() const override {
        const auto& looks = looks_calls::looks(model_);
        return looks.empty() ? std::nullopt : std::optional<std::string>(looks.front().id);
    }
    std::optional<Look> look(const std::string& id) const override { return core_calls::look(model_, id); }
    void showToast(const std::string&) override {}

private:
    ModelState& model_;
};

// One row of the table: the name ends up in the picture's file name, and shape sets the layer's
// values. shape may be left empty, as for the "look" row, so it is tested before it is called. tab
// matters for the adjust rows, which otherwise share the same values.
struct SheetLayer {
    std::string name;
    LayerKind kind;
    std::function<void(LookLayer&)> shape;
    lab::InspectorTab tab = lab::InspectorTab::basics;
};

// Builds one layer per row, in the rows' order, which write() relies on when it pairs the two by
// index. group is filled in for the caller as well as copied into the stack, so the caller's id
// also finds the stack's group.
LookStack sheetStack(const ModelState& model, const std::vector<SheetLayer>& sheets, LayerGroup& group) {
    LookStack stack("Coastal Evening");
    const std::vector<Look>& looks = looks_calls::looks(model);
    for (const SheetLayer& s : sheets) {
        LookLayer l(s.name, s.kind);
        // The look layer borrows the model's first look and its name. In a model without looks it
        // keeps the name "look" and gets no id from here, and the picture is still drawn.
        if (s.kind == LayerKind::look && !looks.empty()) {
            l.lookID = looks.front().id;
            l.name = looks.front().name;
        }
        if (s.shape) s.shape(l);
        stack.layers.push_back(l);
    }
    group.name = "Evening light";
    group.blend = LayerBlend::softLight;
    group.amount = 80;
    // The last row, "mix", becomes the group's one member. back() needs at least one row in the
    // table.
    stack.layers.back().group = group.id;
    // push_back copies, so the group's name, blend and amount have to be set before this.
    stack.groups.push_back(group);
    stack.extras.grain = 22;
    stack.extras.bloom = 15;
    return stack;
}

// The order here is the order of the pictures and of names(). The first five rows use the same
// adjust values and differ in the tab they open.
std::vector<SheetLayer> sheets() {
    auto adjust = [](LookLayer& l) {
        l.basic.exposure = 0.35;
        l.basic.contrast = 18;
        l.basic.shadows = 24;
        l.recipe.warmth = 12;
        l.recipe.fade = 8;
        // A gentle S: 0.3 drops to 0.26 and 0.7 rises to 0.76, while the ends are pulled in to
        // 0.04 and 0.97.
        l.recipe.curve.master = {{0, 0.04}, {0.3, 0.26}, {0.7, 0.76}, {1, 0.97}};
        l.recipe.gradeShadows = {200, 30};
        l.recipe.gradeHighlights = {40, 22};
        l.recipe.mixer[1] = {8, -12, 10};
        l.basic.redHue = 10;
        l.range.tonesLow = 0.35;
        l.range.softness = 0.2;
        l.note = "Warms the light parts and opens the shadows a little";
    };
    return {
        {"adjust", LayerKind::adjust, adjust},
        {"adjust-curve", LayerKind::adjust, adjust, lab::InspectorTab::curve},
        {"adjust-wheels", LayerKind::adjust, adjust, lab::InspectorTab::wheels},
        {"adjust-mixer", LayerKind::adjust, adjust, lab::InspectorTab::mixer},
        {"adjust-calibration", LayerKind::adjust, adjust, lab::InspectorTab::calibration},
        {"look", LayerKind::look, {}},
        {"colour", LayerKind::colour, [](LookLayer& l) { l.blend = LayerBlend::softLight; l.amount = 60; }},
        {"gradient", LayerKind::gradient,
         [](LookLayer& l) { l.gradient = {{0.05, 0.12, 0.2}, {0.6, 0.45, 0.4}, {0.98, 0.9, 0.75}}; }},
        {"shift", LayerKind::shift,
         [](LookLayer& l) {
             l.shift = ColourShift{12, -20, 5};
             l.range.hue = 40;
             l.range.hueWidth = 30;
             l.range.minChroma = 0.03;
         }},
        {"curves", LayerKind::curves,
         [](LookLayer& l) {
             // curves needs a value before the arrows below reach into it. Entries not set here
             // keep their defaults.
             l.curves = ColourCurves{};
             l.curves->hueHue[1] = 12;
             l.curves->hueHue[2] = -8;
             l.curves->hueHue[7] = 20;
         }},
        {"mono", LayerKind::mono, [](LookLayer& l) { l.mono->mix = MonoMix::preset(MonoMix::Filter::red); }},
        {"mix", LayerKind::mix, [](LookLayer& l) {
             l.mix = LookMix{.corners = {LookStack("Warm", {LookLayer("Warm", LayerKind::adjust)}), LookStack("Empty")},
                             .x = 0.3,
                             .y = 0.4};
         }},
    };
}

}  // namespace

// Built once, at the first call, and then returned by reference. The order has to follow the
// pictures in write(): the layers, then "group", then "extras". The row "adjust" is listed as
// "layer-adjust"; the "lab-" in front of it is added when the file is named.
const std::vector<std::string>& LabSheet::names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> n;
        for (const SheetLayer& s : sheets()) n.push_back("layer-" + s.name);
        n.push_back("group");
        n.push_back("extras");
        return n;
    }();
    return list;
}

// The folder, preferences, host and builder are locals declared in the order they depend on each
// other, so they are destroyed in reverse, the builder first and the folder last.
int LabSheet::write(ModelState& model, const std::string& prefix) {
    QTemporaryDir folder;
    // Without a folder nothing can be drawn, so the whole list counts as failed.
    if (!folder.isValid()) return int(names().size());
    const std::filesystem::path support = folder.path().toStdString();
    DefaultsStore prefs(support / "defaults.json");
    SheetHost host(model);
    LookBuilder builder(&host, support, prefs);
    const std::vector<SheetLayer> list = sheets();
    LayerGroup group;
    LookStack stack = sheetStack(model, list, group);
    // The shift layer's strength comes from a dial, as the inspector shows it then.
    for (const LookLayer& l : stack.layers)
        if (l.kind == LayerKind::shift)
            stack.customDials.push_back(CustomDial{.name = "Coastal", .value = 70, .links = {{l.id, 0, 90}}});
    builder.start(stack, std::nullopt);

    // The widget is made when its turn comes, not when the list is filled. The closures refer to
    // the model and the local builder, so they may not be kept beyond this call.
    struct Picture {
        std::string name;
        std::function<QWidget*()> make;
    };
    std::vector<Picture> pictures;
    // list[i] and stack.layers[i] belong together; adding the dial above left the layers' order
    // alone.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Uuid id = stack.layers[i].id;
        const lab::InspectorTab tab = list[i].tab;
        pictures.push_back({"layer-" + list[i].name, [&model, &builder, id, tab] {
                                auto* inspector = new LayerInspector(model, builder, id);
                                // The tab is set after the inspector was built, so an adjustment
                                // editor is refreshed to show it. For other kinds of editor the
                                // cast gives null and the refresh is skipped.
                                inspector->state().tab = tab;
                                if (auto* adjust = dynamic_cast<AdjustmentEditor*>(inspector->kindEditor()))
                                    adjust->refresh();
                                return inspector;
                            }});
    }
    pictures.push_back({"group", [&builder, id = group.id] { return new GroupInspector(builder, id); }});
    pictures.push_back({"extras", [&builder] {
                            auto* panel = new ExtrasPanel(builder);
                            panel->setMinimumHeight(790);  // all of it, without scrolling
                            return panel;
                        }});
    int failed = 0;
    for (const Picture& p : pictures) {
        const std::string file = PanelSheet::path(prefix, "lab-" + p.name);
        QImage image = PanelSheet::render(p.make(), columnWidth + 36);  // the sheet's own margins
        // An empty image and a file that could not be written count alike, as one failure.
        if (image.isNull() || !PanelSheet::writePicture(image, file)) {
            std::printf("panel sheet: lab-%s failed\n", p.name.c_str());
            ++failed;
        } else {
            std::printf("panel sheet %dx%d -> %s\n", image.width(), image.height(), file.c_str());
        }
        // Flushed after each picture, so progress shows at once even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
    return failed;
}

}  // namespace k58
