#include "looks/ingredient.h"

namespace k58 {

const std::array<const char*, 4>& Ingredient::shelves() {
    static const std::array<const char*, 4> names{"Tone", "Colour", "Film", "Black & White"};
    return names;
}

std::vector<Point> Ingredient::pts(std::initializer_list<std::pair<double, double>> pairs) {
    std::vector<Point> out;
    for (auto [x, y] : pairs) out.push_back(Point{x, y});
    return out;
}

namespace {

// Mixer band indices in mixer order.
enum Band { red, orange, yellow, green, aqua, blue, purple, magenta };

using Change = std::function<void(LookLayer&)>;

Ingredient make(const char* id, const char* name, const char* shelf, const char* symbol, const char* note,
                LayerKind kind, Change change) {
    Ingredient in{id, name, shelf, symbol, note, {}};
    in.make = [name = std::string(name), note = std::string(note), kind, change]() {
        LookLayer layer(name, kind);
        change(layer);
        layer.note = note;
        return layer;
    };
    return in;
}

// An adjustment layer whose recipe is changed, at the given blend and amount.
Ingredient adjust(const char* id, const char* name, const char* shelf, const char* symbol, const char* note,
                  std::function<void(LookRecipe&)> recipe, double amount = 100) {
    return make(id, name, shelf, symbol, note, LayerKind::adjust, [recipe, amount](LookLayer& l) {
        recipe(l.recipe);
        l.blend = LayerBlend::normal;
        l.amount = amount;
    });
}

Change gradientOf(std::vector<std::vector<double>> stops) {
    return [stops](LookLayer& l) { l.gradient = stops; };
}

std::vector<Ingredient> catalogue() {
    using P = Ingredient;
    return {
        adjust("matte", "Matte Blacks", "Tone", "square.bottomhalf.filled", "Lifts the blacks to a soft, printed grey",
               [](LookRecipe& r) { r.curve.master = P::pts({{0, 0.09}, {0.25, 0.27}, {0.6, 0.62}, {1, 1}}); }),
        adjust("rolloff", "Rolled-off Whites", "Tone", "square.tophalf.filled", "Highlights ease off before white, like film",
               [](LookRecipe& r) { r.curve.master = P::pts({{0, 0}, {0.5, 0.5}, {0.8, 0.76}, {1, 0.93}}); }),
        adjust("scurve", "S-Curve", "Tone", "point.topleft.down.to.point.bottomright.curvepath",
               "More contrast in the middle tones",
               [](LookRecipe& r) { r.curve.master = P::pts({{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}}); }),
        adjust("soft", "Soft Contrast", "Tone", "circle.lefthalf.striped.horizontal", "Less contrast, more open shadows",
               [](LookRecipe& r) { r.curve.master = P::pts({{0, 0.04}, {0.25, 0.29}, {0.5, 0.5}, {0.75, 0.72}, {1, 0.97}}); }),
        adjust("fade", "Faded", "Tone", "sun.haze", "A washed-out, sun-faded print",
               [](LookRecipe& r) {
                   r.fade = 45;
                   r.saturation = -12;
               }),
        adjust("teal-shadows", "Teal Shadows", "Colour", "drop.halffull", "Cool blue-green in the shadows",
               [](LookRecipe& r) { r.gradeShadows = GradeWheel{195, 35}; }),
        adjust("warm-highlights", "Warm Highlights", "Colour", "sun.max", "Golden light in the highlights",
               [](LookRecipe& r) { r.gradeHighlights = GradeWheel{45, 30}; }),
        adjust("teal-orange", "Teal & Orange", "Colour", "circle.grid.cross", "Teal shadows, warm skin and highlights",
               [](LookRecipe& r) {
                   r.gradeShadows = GradeWheel{195, 32};
                   r.gradeHighlights = GradeWheel{38, 24};
                   r.mixer[orange] = MixerBand{0, 12, 4};
                   r.mixer[aqua] = MixerBand{20, -10, 0};
               }),
        adjust("split", "Split Tone", "Colour", "circle.righthalf.filled",
               "One colour in the shadows, its opposite in the highlights",
               [](LookRecipe& r) {
                   r.gradeShadows = GradeWheel{250, 28};
                   r.gradeHighlights = GradeWheel{60, 26};
               }),
        adjust("warm", "Warm Cast", "Colour", "thermometer.sun", "Everything a little warmer",
               [](LookRecipe& r) { r.warmth = 25; }),
        adjust("cool", "Cool Cast", "Colour", "thermometer.snowflake", "Everything a little cooler",
               [](LookRecipe& r) { r.warmth = -25; }),
        make("wash", "Colour Wash", "Colour", "paintbrush.pointed", "A flat colour in Soft Light: a wash over everything",
             LayerKind::colour,
             [](LookLayer& l) {
                 l.fill = {0.95, 0.62, 0.35};
                 l.blend = LayerBlend::softLight;
                 l.amount = 35;
             }),
        adjust("muted-greens", "Muted Greens", "Film", "leaf", "Greens toward olive, less saturated",
               [](LookRecipe& r) {
                   r.mixer[yellow] = MixerBand{-15, -15, 0};
                   r.mixer[green] = MixerBand{-35, -35, -5};
               }),
        adjust("golden-skin", "Golden Skin", "Film", "face.smiling", "Skin a little warmer and brighter",
               [](LookRecipe& r) { r.mixer[orange] = MixerBand{10, 8, 8}; }),
        adjust("bleach", "Bleach Bypass", "Film", "camera.aperture", "Silver left in: hard contrast, little colour",
               [](LookRecipe& r) {
                   r.curve.master = P::pts({{0, 0}, {0.25, 0.18}, {0.5, 0.5}, {0.75, 0.84}, {1, 1}});
                   r.saturation = -45;
               },
               70),
        adjust("cross", "Cross Process", "Film", "arrow.triangle.swap",
               "Slide film in negative chemistry: yellow-green highlights, blue shadows",
               [](LookRecipe& r) {
                   r.curve.green = P::pts({{0, 0}, {0.3, 0.24}, {0.7, 0.78}, {1, 1}});
                   r.curve.blue = P::pts({{0, 0.12}, {0.5, 0.45}, {1, 0.82}});
                   r.saturation = 15;
               }),
        make("mono", "Black & White", "Black & White", "circle.lefthalf.filled.inverse",
             "All colour out, each colour's grey your choice", LayerKind::mono, [](LookLayer&) {}),
        make("sepia", "Sepia Map", "Black & White", "circle.lefthalf.filled", "Tones mapped from deep brown to warm cream",
             LayerKind::gradient, gradientOf({{0.08, 0.05, 0.03}, {0.55, 0.42, 0.3}, {0.98, 0.93, 0.82}})),
        make("cyanotype", "Cyanotype", "Black & White", "drop", "Prussian blue prints", LayerKind::gradient,
             gradientOf({{0.02, 0.1, 0.25}, {0.2, 0.42, 0.62}, {0.92, 0.95, 0.97}})),
    };
}

}  // namespace

const std::vector<Ingredient>& Ingredient::all() {
    static const std::vector<Ingredient> items = catalogue();
    return items;
}

}  // namespace k58
