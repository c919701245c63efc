#include "ui/controls/control_index.h"

#include <QString>

#include "edit/field_info.h"

namespace k58 {

std::string_view tabTitle(PanelTab tab) {
    switch (tab) {
        case PanelTab::looks: return "Looks";
        case PanelTab::edit: return "Edit";
        case PanelTab::masks: return "Masks";
        case PanelTab::colour: return "Colour";
        case PanelTab::film: return "Film";
    }
    return {};
}

namespace {

PanelTab panelTabOf(SectionTab tab) {
    switch (tab) {
        case SectionTab::adjust: return PanelTab::edit;
        case SectionTab::film: return PanelTab::film;
        case SectionTab::colour: return PanelTab::colour;
        case SectionTab::masks: return PanelTab::masks;
    }
    return PanelTab::edit;
}

}  // namespace

std::string FoundControl::id() const { return std::string(tabTitle(tab)) + "/" + place + "/" + name; }
std::string FoundControl::where() const { return std::string(tabTitle(tab)) + " \u203a " + place; }

const std::vector<FoundControl>& ControlIndex::all() {
    static const std::vector<FoundControl> index = [] {
        std::vector<FoundControl> v;
        auto add = [&v](PanelTab tab, std::optional<std::string> section, const std::string& place,
                        std::initializer_list<const char*> names) {
            for (const char* n : names) v.push_back({n, tab, section, place, {}});
        };
        // A section's controls: its tab and heading are the section table's.
        auto in = [&add](const char* id, std::initializer_list<const char*> names) {
            const InspectorSection& s = *inspectorSection(id);
            add(panelTabOf(s.tab), std::string(id), std::string(s.title), names);
        };
        using T = PanelTab;
        add(T::looks, std::nullopt, "Looks",
            {"Look strength", "Apply to subject or background", "Match a photo", "Learn a style",
             "Calibrate from a film scan", "Import a LUT", "Save this edit as a look", "Blend two looks"});
        in("quick", {"Quick section"});
        in("light", {"Exposure", "Contrast", "Highlights", "Shadows", "Whites", "Blacks", "Auto light"});
        in("color", {"Temperature", "White balance", "White balance picker", "White balance preset", "Tint", "Vibrance",
             "Saturation"});
        in("presence", {"Texture", "Clarity", "Dehaze"});
        in("curve", {"Tone curve", "RGB curves"});
        in("grading", {"Colour grading wheels", "Balance", "Blending"});
        in("mixer", {"Colour mixer", "HSL"});
        in("detail", {"Sharpening", "Noise reduction"});
        in("lens", {"Lens correction", "Lens profile", "Chromatic aberration", "Colour fringes", "Defringe", "Purple fringe",
             "Green fringe"});
        in("vignette", {"Vignette", "Post-crop vignette", "Midpoint", "Roundness", "Feather"});
        in("retouch", {"Retouch", "Spot removal", "Dust spots", "Remove", "Remove objects", "Content-aware fill"});
        in("portrait", {"Portrait", "Skin smoothing", "Eyes", "Teeth"});
        add(T::masks, std::nullopt, "Masks",
            {"Subject mask", "People mask", "Background mask", "Sky mask", "Brush", "Linear gradient",
             "Radial gradient", "Colour range", "Luminance range"});
        in("pins", {"Colour pins", "Even out skin", "Keep greys neutral", "Smoothing"});
        in("curves", {"Hue curves", "Hue vs saturation", "Hue vs lightness"});
        in("palette", {"Palette", "Harmonise", "Match a reference photo"});
        in("layers", {"Layer looks"});
        in("snapshots", {"Snapshots"});
        in("fexposure", {"Film format", "Rated at", "Film exposure"});
        in("grain", {"Grain amount", "Grain size", "Grain colour", "Tone response", "Grain softness", "Grain focus",
             "Particle grain", "Dissolve", "Follows density", "Three colour layers"});
        in("dust", {"Dust and hair", "Scratches"});
        in("glow", {"Halation", "Halation size", "Halation colour", "Halation range", "Halation falloff",
             "No anti-halation backing", "Remjet", "Bloom", "Vignette"});
        in("filmcolour", {"Colour unity", "Density", "Dye response", "Colour separation", "Interlayer", "Film stock", "Stock shift"});
        in("lab", {"Push / pull", "Edge effect", "Acutance", "Cross-processing", "Expired film", "Scanner"});
        in("print", {"Paper", "Highlight roll-off", "Paper tone", "Split-grade", "Toning", "Selenium", "Sepia",
             "Printer lights", "Printer points"});
        in("negative", {"Film negative", "Invert a negative"});
        // A clip's own section: found by what a video maker calls it.
        in("footage", {"Log format", "Log footage", "Gate weave", "Flicker"});
        for (std::size_t i = v.size() - 4; i < v.size(); ++i) v[i].words = "clip video camera log";
        return v;
    }();
    return index;
}

std::vector<FoundControl> ControlIndex::search(std::string_view query) {
    QString q = QString::fromUtf8(query.data(), qsizetype(query.size()));
    // Spaces and tabs only: a line break is not trimmed.
    qsizetype a = 0, b = q.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || (c.isSpace() && c != u'\n' && c != u'\r'); };
    while (a < b && blank(q[a])) ++a;
    while (b > a && blank(q[b - 1])) --b;
    q = q.mid(a, b - a).toLower();
    std::vector<FoundControl> out;
    if (q.isEmpty()) return out;
    std::vector<const FoundControl*> inner;
    for (const auto& c : all()) {
        QString name = QString::fromStdString(c.name).toLower();
        if (name.startsWith(q)) out.push_back(c);
        else if (name.contains(q) || QString::fromStdString(c.place).toLower().contains(q) ||
                 QString::fromStdString(c.words).contains(q))
            inner.push_back(&c);
    }
    for (const auto* c : inner) out.push_back(*c);
    if (out.size() > maxResults) out.resize(maxResults);
    return out;
}

}  // namespace k58
