#pragma once
// The film characteristic response: one log-exposure curve per channel, as a colour
// negative printed to a positive or as a slide film, with film exposure, push/pull,
// colour separation, a soft highlight shoulder and a per-channel black floor. Colours go
// in and out encoded with the sRGB transfer curve; inside, exposures are stops relative
// to a mid grey of 0.18 linear. Immutable once made, so a cube bake shares one across
// its threads.
#include <optional>

#include "colour/color_space.h"
#include "edit/enums.h"

namespace k58 {

struct FilmResponse {
    enum class Kind : std::uint8_t { negative, slide };

    // One curve set: what the log exposures pass through.
    struct Curves {
        Vec3 gamma{};
        Vec3 toe{};
        Vec3 shoulder{};
        double exposure = 0;
        double separation = 0;
        friend bool operator==(const Curves&, const Curves&) = default;
    };

    Kind kind = Kind::negative;
    double curveWeight = 0;  // 0…1: how much of the curve's own tonal shape is applied
    double exposure = 0;     // film exposure in stops, −2…3
    Vec3 gamma{};            // per-channel slope
    Vec3 toe{};              // per-channel lower end, stops
    Vec3 shoulder{};         // per-channel upper end, stops
    double knee = 0;         // softness, in stops, of the smooth minimum and maximum
    Vec3 black{};            // per-channel output floor, linear
    double separation = 0;   // colour-separation strength, 0…1
    // The plain curve the response is measured against; only for the no-dye response.
    std::optional<Curves> neutral;
    // Worked out by make() from the fields above, so apply() does not repeat them for every
    // colour: a negative curve's own value at mid grey, for the curves and for `neutral`.
    Vec3 mid{};
    Vec3 neutralMid{};

    friend bool operator==(const FilmResponse&, const FilmResponse&) = default;

    // The response of an edit's film colour: film exposure and push in stops (each kept
    // within −2…3), separation in unit scale (kept within 0…1). None when it would change
    // nothing: no dye, no exposure, no push and no separation.
    static std::optional<FilmResponse> make(DyeResponse dye, double filmExposure, double push,
                                            double separation);

    // An encoded colour through the response.
    Vec3 apply(const Vec3& rgb) const;

    // Printer lights: each channel's exposure moves by points / 12 stops, faded out in the
    // deepest shadows (below −4.2 stops, gone by −8) and in the highlights (from +1.2,
    // gone by +2.7). A channel with 0 points comes back bit for bit.
    static Vec3 printerLights(const Vec3& rgb, const Vec3& points);

private:
    Curves curves() const { return {gamma, toe, shoulder, exposure, separation}; }
    // A negative curve before it is measured from mid grey.
    double negativeCurve(double x, const Curves& curves, int channel) const;
    Vec3 midOf(const Curves& curves) const;
    Vec3 rendered(const Vec3& logExposure, const Curves& curves, const Vec3& mid) const;
};

}  // namespace k58
