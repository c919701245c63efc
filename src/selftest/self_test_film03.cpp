// The third film set: halation, film curves, colour separation, printer lights, stocks and
// the edge effect by their numbers, on synthetic patches and single colours.
#include <cmath>

#include "colour/color_pipeline.h"
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/film_light.h"
#include "looks/look_library.h"
#include "platform/filters.h"
#include "selftest/measure.h"

namespace k58 {

namespace {

using measure::Box;

constexpr int groundW = 800, groundH = 400;

// A flat grey whose level is an sRGB-encoded value, as the platform's colour call takes it,
// decoded to the linear working space; a level above 1 is white scaled up to it (a light
// brighter than white in the scene).
Image patch(double level, const Box& box, int w = groundW, int h = groundH) {
    // Up to 1 the level is decoded, so 0.5 becomes about 0.214. Above 1 the capped value decodes
    // to 1 and is multiplied by the level, so 6 stays 6 in linear light.
    double c = std::min(level, 1.0);
    double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    float v = float(level > 1 ? linear * level : linear);
    return measure::flat(w, h, box, {v, v, v});
}

Image over(const Image& top, const Image& bottom) { return sourceOver(top, bottom); }

// The light covers x 150 to 174. The near window starts 8 pixels past its right edge and the far
// one 66 pixels past it, both on rows the light also spans, so they sample the same glow at two
// distances.
const Box square{150, 190, 24, 24};
const Box near{182, 192, 20, 20};
const Box far{240, 192, 30, 20};

Image ground() { return patch(0.01, {0, 0, groundW, groundH}); }
Image scenePicture(double level) { return over(patch(level, square), ground()); }

// Separates the picture that receives the glow from the scene that supplies the light levels; when
// both point to the same image, the glow comes from the picture itself. The images are only
// pointed to, so they must outlive the call, and image must be set because halate dereferences it.
struct HalationCall {
    const Image* image = nullptr;
    const Image* scene = nullptr;
    double range = 0.5, falloff = 0.5, formatScale = 1;
    bool noBacking = false;
};

Image halate(const HalationCall& c) {
    return halation(*c.image, c.scene, 0.5, 0.5, 0.3, c.range, c.falloff, c.noBacking, c.formatScale, 1, nullptr);
}

// The rise in red over the picture the glow was drawn on. Subtracting that picture removes the
// ground's own level, so against has to be the image given to halate.
double glow(const Image& result, const Image& against, const Box& window) {
    return measure::mean(result, window, 0) - measure::mean(against, window, 0);
}

// Film is on but the listed effects are at zero, so a test changes one setting and sees that
// setting alone.
EditSettings neutralFilm() {
    EditSettings s;
    s.filmOn = true;
    s.sharpening = 0;
    s.grain = 0;
    s.halation = 0;
    s.bloom = 0;
    s.vignette = 0;
    return s;
}

Vec3 through(const EditSettings& s, const Vec3& c) {
    ColorPipeline p(s, nullptr, LUTDomain::displayP3, false, true, nullptr);
    return p.apply(c, ColourPart::all);
}
// Green stands for the tone of a grey, which makes this one point of the film curve: input v,
// output the returned value.
double g(const EditSettings& s, double v) { return through(s, {v, v, v})[1]; }

double distanceFilm03(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Built once, on first use, and handed out by reference. The list is kept by hand, so a new colour
// stock is tested only after it is added here.
const std::vector<FilmStock>& colourStocks() {
    static const std::vector<FilmStock> stocks{FilmStock::portrait160, FilmStock::portrait400, FilmStock::pastel400,
                                               FilmStock::vivid100,    FilmStock::everyday200, FilmStock::snapshot400,
                                               FilmStock::cine500T,    FilmStock::chrome50};
    return stocks;
}
const std::vector<FilmStock>& monoStocks() {
    static const std::vector<FilmStock> stocks{FilmStock::mono100, FilmStock::mono400, FilmStock::mono3200,
                                               FilmStock::ortho80};
    return stocks;
}

EditSettings stocked(FilmStock stock, double amount) {
    EditSettings s = neutralFilm();
    s.stock = stock;
    s.stockAmount = amount;
    return s;
}

}  // namespace

Task SelfTest::film03(ModelState&) {
    using F = SelfTest;
    // A level of 6 is log2(6), about 2.6 stops, over white, while the wall at 0.85 decodes to
    // about 0.69, a bright surface below white.
    const Image white = scenePicture(1), lamp = scenePicture(6), wall = scenePicture(0.85);

    // 1: scene-referred glow.
    {
        // Both glows are drawn on the same white picture and measured against it; only the scene
        // differs, so the result shows whether light above white is taken into account.
        double lampGlow = glow(halate({&white, &lamp}), white, near);
        double whiteGlow = glow(halate({&white, &white}), white, near);
        F::check(2.5 * whiteGlow < lampGlow && whiteGlow > 0,
                 format("halation: a lamp 2.5 stops over white glows far more than a white patch that looks the same "
                        "(%.4f vs %.4f)",
                        lampGlow, whiteGlow));
    }
    // 2: range.
    {
        HalationCall low{&wall, &wall};
        low.range = 0;
        double wallLow = glow(halate(low), wall, near);
        HalationCall lampCall{&white, &lamp};
        lampCall.range = 0;
        double lampLow = glow(halate(lampCall), white, near);
        HalationCall high = low;
        high.range = 1;
        double wallHigh = glow(halate(high), wall, near);
        // Two comparisons at low range and one floor: with wallHigh at 0.02, wallLow has to stay
        // under 0.005 and the lamp has to glow over four times as much as wallLow. The floor on
        // wallHigh makes sure the high setting really lights the wall's surroundings.
        F::check(4 * wallLow < lampLow && wallLow < 0.25 * wallHigh && wallHigh > 0.003,
                 format("halation range: low = only the brightest lights glow (wall %.4f, lamp %.4f); high = bright "
                        "highlights too (wall %.4f)",
                        wallLow, lampLow, wallHigh));
    }
    // 3: falloff.
    {
        HalationCall quick{&white, &lamp}, slow{&white, &lamp};
        quick.falloff = 0;
        slow.falloff = 1;
        Image q = halate(quick), l = halate(slow);
        double qNear = glow(q, white, near), qFar = glow(q, white, far);
        double lNear = glow(l, white, near), lFar = glow(l, white, far);
        // Each side is far glow over near glow, so a falloff that only makes everything brighter
        // can't pass. If the quick one gives 0.1, the long one has to exceed 0.14. The lower limit
        // of 1e-6 avoids a division by zero.
        F::check(qFar * 1.4 / std::max(qNear, 1e-6) < lFar / std::max(lNear, 1e-6),
                 "halation falloff: a long falloff carries the glow further out than a quick one");
    }
    // 4: no anti-halation backing.
    {
        HalationCall with{&white, &lamp}, without{&white, &lamp};
        without.noBacking = true;
        bool lampStronger = glow(halate(without), white, far) > 1.5 * glow(halate(with), white, far);
        bool whiteStronger = false;
        // The second pair of renders is made only when the first comparison holds, since the check
        // fails without it anyway. The lamp is measured in the far window to show the wider reach,
        // the white patch in the near one.
        if (lampStronger) {
            HalationCall w{&white, &white}, wo{&white, &white};
            wo.noBacking = true;
            whiteStronger = glow(halate(wo), white, near) > 1.5 * glow(halate(w), white, near);
        }
        F::check(lampStronger && whiteStronger,
                 "no anti-halation backing: a stronger, wider glow, from dimmer highlights too");
    }
    // 5: film format.
    {
        HalationCall standard{&white, &lamp}, large{&white, &lamp};
        large.formatScale = 0.58;
        F::check(glow(halate(large), white, far) < 0.75 * glow(halate(standard), white, far),
                 "a larger format has a smaller halo in the picture");
    }

    // 6-12: film curves.
    EditSettings A = neutralFilm(), B, C, D, E, Fs, G, H = neutralFilm();
    // The dye is set before B, C and D are copied from A, so each of them differs from A in
    // exactly one setting; Fs is copied from E in the same way. G and H keep the dye response of
    // neutralFilm.
    A.dye = DyeResponse::negative;
    B = A;
    B.filmExposure = -2;
    C = A;
    C.push = 2;
    D = A;
    D.push = -1;
    E = neutralFilm();
    E.dye = DyeResponse::slide;
    Fs = E;
    Fs.filmExposure = -2;
    G = neutralFilm();
    G.filmExposure = 0.000001;
    {
        double a = g(A, 0.5);
        // Two conditions: the normal print lands within 0.02 of 0.5, and two stops of
        // underexposure move it by less than 0.01 from there.
        bool ok = std::abs(a - 0.5) < 0.02 && std::abs(g(B, 0.5) - a) < 0.01;
        F::check(ok, "film curves: the lab prints mid-grey as mid-grey whatever the rating");
    }
    {
        // The output step between inputs 0.02 and 0.08 stands for the slope of the curve in the
        // shadows, so a general brightening or darkening cancels out.
        double bStep = g(B, 0.08) - g(B, 0.02), aStep = g(A, 0.08) - g(A, 0.02);
        F::check(bStep < 0.6 * aStep,
                 format("film curves: an underexposed negative's shadows go flat on the toe (%.3f vs %.3f)", bStep, aStep));
    }
    // A steeper curve shows as a darker quarter tone together with a lighter three-quarter tone;
    // either alone could be a plain change of brightness.
    F::check(g(C, 0.25) < g(A, 0.25) - 0.02 && g(C, 0.75) > g(A, 0.75) + 0.03, "film curves: pushing steepens the curve");
    // The ends of the curve are read here: black has to rise and white has to fall.
    F::check(g(D, 0) > g(A, 0) && g(D, 1) < g(A, 1), "film curves: pulling flattens it");
    F::check(g(C, 0.97) <= 1 && g(C, 0.9) < 1, "film curves: pushed highlights ease into paper white");
    // The same two stops that must leave a negative's mid-grey in place have to bring the slide's
    // below 60% of its normal value.
    F::check(g(Fs, 0.5) < 0.6 * g(E, 0.5), "film curves: underexposed slide film shows it (no lab to correct it)");
    // H is compared with ==, so with nothing chosen the value has to come through unchanged to the
    // last bit, without even a rounding step.
    F::check(g(G, 0.3) - 0.3 < 0.001 && g(H, 0.03) == 0.03,
             "film curves: with no dye response chosen, box speed leaves the photo as it is");

    // 13: colour separation.
    {
        EditSettings I = neutralFilm();
        I.colorSeparation = 100;
        bool greys = true;
        for (double v : {0.1, 0.3, 0.5, 0.8}) {
            Vec3 o = through(I, {v, v, v});
            if (!(std::abs(o[0] - o[1]) < 0.003 && std::abs(o[2] - o[1]) < 0.003)) {
                greys = false;
                break;
            }
        }
        // Red and blue start 0.6 − 0.28 = 0.32 apart and have to end more than 0.36 apart.
        Vec3 o = through(I, {0.6, 0.38, 0.28});
        F::check(greys && o[0] - o[2] > 0.35999999999999993, "colour separation: colours get purer, greys stay grey");
    }
    // 14: printer lights.
    {
        EditSettings J = neutralFilm();
        J.printerRed = 6;
        Vec3 m = through(J, {0.5, 0.5, 0.5});
        // The three shifts are output minus input in red. With a midtone shift of 0.06, near-white
        // may move less than 0.03 and near-black less than 0.018, and green has to stay at 0.5.
        double mid = m[0] - 0.5;
        double whiteShift = through(J, {0.98, 0.98, 0.98})[0] - 0.98;
        double blackShift = through(J, {0.015, 0.015, 0.015})[0] - 0.015;
        bool ok = mid > 0.05 && whiteShift < 0.5 * mid && blackShift < 0.3 * mid && std::abs(m[1] - 0.5) < 0.001;
        F::check(ok, format("printer lights: +6 red moves the midtones (%.3f) far more than paper white (%.3f) or black "
                            "(%.3f)",
                            mid, whiteShift, blackShift));
    }
    // 15-18: stocks.
    const Vec3 warm{0.55, 0.42, 0.30}, greenish{0.25, 0.45, 0.20}, red{0.7, 0.12, 0.12};
    {
        bool all = true;
        for (FilmStock s : colourStocks()) {
            EditSettings K = stocked(s, 100);
            // A stock passes when either test colour moves by more than 0.01, since a stock may
            // leave one of them nearly alone.
            if (!(distanceFilm03(through(K, warm), warm) > 0.01 || distanceFilm03(through(K, greenish), greenish) > 0.01)) {
                all = false;
                break;
            }
        }
        F::check(all, "stock shift: every colour stock changes the colour");
    }
    {
        bool all = true;
        for (FilmStock s : monoStocks()) {
            // The input is clearly coloured, so equal channels in the output can only come from
            // the conversion to grey.
            Vec3 o = through(stocked(s, 100), warm);
            if (!(std::abs(o[0] - o[1]) < 0.002 && std::abs(o[2] - o[1]) < 0.002)) {
                all = false;
                break;
            }
        }
        F::check(all, "stock shift: black-and-white stocks at 100 are black and white");
    }
    // Both results are greys, so green alone can be compared as brightness.
    F::check(through(stocked(FilmStock::ortho80, 100), red)[1] < through(stocked(FilmStock::mono400, 100), red)[1] - 0.05,
             "stock shift: orthochromatic film renders red dark");
    F::check(distanceFilm03(through(stocked(FilmStock::vivid100, 0), warm), warm) < 0.000000001,
             "stock shift: 0 leaves the photo as it is");

    // 19: the edge effect.
    {
        // The boundary is at x 300: 0.05 on the left, 0.6 on the right.
        Image edge = over(patch(0.6, {300, 0, 300, 200}, 600, 200), patch(0.05, {0, 0, 600, 200}, 600, 200));
        Image result = edgeEffect(edge, 1, 1, 1);
        auto r = SelfTest::readPixels(result);
        // Averages green over a strip 3 pixels wide and 40 high, in the middle rows. Strips at 303
        // and 295 lie just either side of the boundary, while 540 and 60 lie 240 pixels from it
        // and give the undisturbed levels.
        auto m = [&](double x) { return measure::stats(r, {x, 80, 3, 40}, 1).mean; };
        double m303 = m(303), m540 = m(540), m295 = m(295), m60 = m(60);
        // The last condition compares the far strip with the input picture, so an effect that
        // brightened the whole light side would fail.
        bool ok = m303 > 1.03 * m540 && m295 < 0.97 * m60 &&
                  std::abs(m540 - measure::mean(edge, {540, 80, 3, 40}, 1)) < 0.004;
        F::check(ok, format("edge effect: lighter beside an edge on the light side (%.3f vs %.3f), darker on the dark side "
                            "(%.3f vs %.3f)",
                            m303, m540, m295, m60));
    }
    // 20-22: stored data.
    {
        auto decoded = EditSettings::decode(R"({"border":"scan35","grain":31})");
        F::check(decoded && decoded->grain == 31, "an edit saved with a film border still opens");
    }
    {
        std::vector<Look> looks;
        // An exception while loading must not end the run: the list is emptied, including looks
        // already gathered, so the search finds nothing and the check reports it.
        try {
            looks = LookLibrary::builtIn();
            for (Look& l : LookLibrary::mine()) looks.push_back(std::move(l));
        } catch (...) {
            looks.clear();
        }
        auto it = std::find_if(looks.begin(), looks.end(), [](const Look& l) { return l.id == "tungsten-800"; });
        // The order of the tests matters: the iterator and then the optional film part are checked
        // before either is read.
        F::check(it != looks.end() && it->film && it->film->halationNoBacking,
                 "Tungsten 800 is film without an anti-halation backing");
    }
    {
        EditSettings d;
        FilmPreset p;
// Expands once for each field in the preset's list and copies the default edit's value into the
// preset, so fields added to that list are covered without a change here. It has to run before the
// assignments below, which it would otherwise overwrite.
#define K58_COPY_FROM_EDIT(type, name, fallback) p.name = d.name;
        K58_FILM_PRESET_FIELDS(K58_COPY_FROM_EDIT)
#undef K58_COPY_FROM_EDIT
        p.halationRange = 20;
        p.halationFalloff = 80;
        p.halationNoBacking = true;
        p.edgeEffect = 40;
        p.colorSeparation = 30;
        p.stock = FilmStock::pastel400;
        p.stockAmount = 45;
        p.printerRed = 2;
        p.printerGreen = -1;
        p.printerBlue = 3;
        EditSettings e;
        p.apply(e);
        // The numbers are all different, so a value applied to the wrong field would show.
        bool ok = e.halationRange == 20 && e.halationFalloff == 80 && e.halationNoBacking && e.edgeEffect == 40 &&
                  e.colorSeparation == 30 && rawValue(e.stock) == "pastel400" && e.stockAmount == 45 &&
                  e.printerRed == 2 && e.printerGreen == -1 && e.printerBlue == 3;
        F::check(ok, "a look carries the new film settings");
    }
    // Nothing in this body waits, so this statement is what makes it a coroutine and lets it
    // return a Task.
    co_return;
}

}  // namespace k58
