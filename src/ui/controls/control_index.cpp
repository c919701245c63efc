#include "ui/controls/control_index.h"

#include <QString>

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

std::string FoundControl::id() const { return std::string(tabTitle(tab)) + "/" + place + "/" + name; }
std::string FoundControl::where() const { return std::string(tabTitle(tab)) + " \u203a " + place; }

const std::vector<FoundControl>& ControlIndex::all() {
    static const std::vector<FoundControl> index = [] {
        std::vector<FoundControl> v;
        auto add = [&v](PanelTab tab, std::optional<std::string> section, const std::string& place,
                        std::initializer_list<const char*> names) {
            for (const char* n : names) v.push_back({n, tab, section, place});
        };
        using T = PanelTab;
        add(T::looks, std::nullopt, "Looks",
            {"Look strength", "Apply to subject or background", "Match a photo", "Learn a style",
             "Calibrate from a film scan", "Import a LUT", "Save this edit as a look", "Blend two looks"});
        add(T::edit, "quick", "Quick", {"Quick section"});
        add(T::edit, "light", "Light", {"Exposure", "Contrast", "Highlights", "Shadows", "Whites", "Blacks", "Auto light"});
        add(T::edit, "color", "Colour",
            {"Temperature", "White balance", "White balance picker", "White balance preset", "Tint", "Vibrance",
             "Saturation"});
        add(T::edit, "presence", "Presence", {"Texture", "Clarity", "Dehaze"});
        add(T::edit, "curve", "Curve", {"Tone curve", "RGB curves"});
        add(T::edit, "grading", "Colour grading", {"Colour grading wheels", "Balance", "Blending"});
        add(T::edit, "mixer", "Colour mixer", {"Colour mixer", "HSL"});
        add(T::edit, "detail", "Detail", {"Sharpening", "Noise reduction"});
        add(T::edit, "lens", "Lens",
            {"Lens correction", "Lens profile", "Chromatic aberration", "Colour fringes", "Defringe", "Purple fringe",
             "Green fringe"});
        add(T::edit, "vignette", "Vignette", {"Vignette", "Post-crop vignette", "Midpoint", "Roundness", "Feather"});
        add(T::edit, "retouch", "Retouch",
            {"Retouch", "Spot removal", "Dust spots", "Remove", "Remove objects", "Content-aware fill"});
        add(T::edit, "portrait", "Portrait", {"Portrait", "Skin smoothing", "Eyes", "Teeth"});
        add(T::masks, std::nullopt, "Masks",
            {"Subject mask", "People mask", "Background mask", "Sky mask", "Brush", "Linear gradient",
             "Radial gradient", "Colour range", "Luminance range"});
        add(T::colour, "pins", "Pins", {"Colour pins", "Even out skin", "Keep greys neutral", "Smoothing"});
        add(T::colour, "curves", "Hue curves", {"Hue curves", "Hue vs saturation", "Hue vs lightness"});
        add(T::colour, "palette", "Palette & harmony", {"Palette", "Harmonise", "Match a reference photo"});
        add(T::colour, "layers", "Layer looks", {"Layer looks"});
        add(T::colour, "snapshots", "Snapshots", {"Snapshots"});
        add(T::film, "fexposure", "Format and exposure", {"Film format", "Rated at", "Film exposure"});
        add(T::film, "grain", "Grain",
            {"Grain amount", "Grain size", "Grain colour", "Tone response", "Grain softness", "Grain focus",
             "Particle grain", "Dissolve", "Follows density", "Three colour layers"});
        add(T::film, "dust", "Dust and scratches", {"Dust and hair", "Scratches"});
        add(T::film, "glow", "Light",
            {"Halation", "Halation size", "Halation colour", "Halation range", "Halation falloff",
             "No anti-halation backing", "Remjet", "Bloom", "Vignette"});
        add(T::film, "filmcolour", "Film colour",
            {"Colour unity", "Density", "Dye response", "Colour separation", "Interlayer", "Film stock", "Stock shift"});
        add(T::film, "lab", "Film lab",
            {"Push / pull", "Edge effect", "Acutance", "Cross-processing", "Expired film", "Scanner"});
        add(T::film, "print", "Print",
            {"Paper", "Highlight roll-off", "Paper tone", "Split-grade", "Toning", "Selenium", "Sepia",
             "Printer lights", "Printer points"});
        add(T::film, "negative", "Film negative", {"Film negative", "Invert a negative"});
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
        else if (name.contains(q) || QString::fromStdString(c.place).toLower().contains(q)) inner.push_back(&c);
    }
    for (const auto* c : inner) out.push_back(*c);
    if (out.size() > maxResults) out.resize(maxResults);
    return out;
}

}  // namespace k58
