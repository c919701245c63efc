/*
 * Stage operations of ColorPipeline that take one colour and return one, leaving the pipeline
 * unchanged. Edits of hue, chroma or lightness happen in OKLCh between toLCh and fromLCh; the
 * versions whose names end in LCh skip both trips, so several edits can share one conversion.
 * unify and mixLCh gather their shifts with the weights bandWeights gives for the colour's hue.
 * Film stock tints and toning work on the encoded channels instead, with luma deciding how
 * strongly a tint lands.
 */
#include "colour/pipeline_ops.h"

#include <algorithm>
#include <cmath>

#include "colour/color_bands.h"
#include "colour/color_pipeline.h"

namespace k58 {

using namespace pipeline_ops;

// The remainder may keep the sign of h, so a negative one gets a full turn added: −30 comes out as
// 330.
double pipeline_ops::positiveHue(double h) {
    const double r = CS::fmod360(h);
    return r < 0 ? r + 360.0 : r;
}

Vec3 ColorPipeline::toLCh(const Vec3& c) const { return encodedToLCh(c, toSRGB); }
Vec3 ColorPipeline::fromLCh(const Vec3& lch) const { return lchToEncoded(lch, fromSRGB); }

Vec3 ColorPipeline::vibranceSaturation(const Vec3& c) const { return fromLCh(vibranceSaturationLCh(toLCh(c))); }

Vec3 ColorPipeline::vibranceSaturationLCh(const Vec3& lch) const {
    // A saturation below −1 makes this negative, and the max in the return turns it into grey.
    double chroma = lch[1] * (1 + saturation);
    // Vibrance works mostly on dull colours, and 60 % less on skin.
    if (vibrance != 0) chroma *= 1 + vibrance * (1 - smoothstep(lch[1] / 0.2)) * (1 - 0.6 * skinLikeness(lch));
    return {lch[0], std::max(chroma, 0.0), lch[2]};
}

Vec3 ColorPipeline::unify(const Vec3& c, const Palette& p) const {
    const Vec3 lch = toLCh(c);
    // Ramps from 0 at chroma 0.015 to 1 at 0.05, half way at 0.0325, so the pull sets in
    // gradually.
    const double q = smoothstep((lch[1] - 0.015) / 0.035);
    if (q == 0) return c;  // greys have no family to move toward
    const BandWeights w = bandWeights(lch[2]);
    const std::size_t bands = std::min({w.size(), p.hue.size(), p.chroma.size(), p.weight.size()});
    double towardHue = 0, towardChroma = 0;
    for (std::size_t i = 0; i < bands; ++i) {
        // The negated tests also skip a weight that is not a number, which would otherwise spoil
        // both sums.
        if (!(w[i] > 0) || !(p.weight[i] > 0.002)) continue;
        // Distances are averaged, not hues, since angles such as 350 and 10 have no useful plain
        // mean.
        towardHue += w[i] * wrapHue(p.hue[i] - lch[2]);
        towardChroma += w[i] * (p.chroma[i] - lch[1]);
    }
    // Three quarters of the way to the family's hue, a quarter of the way to its chroma.
    const double h = positiveHue(lch[2] + q * towardHue * unity * 0.75);
    const double chroma = std::max(lch[1] + q * towardChroma * unity * 0.25, 0.0);
    return fromLCh({lch[0], chroma, h});
}

Vec3 ColorPipeline::protectSkin(const Vec3& original, const Vec3& graded) const {
    // Both colours are already in sRGB cube space, so no matrix on the way to OKLab.
    const Vec3 before = CS::labToLCh(CS::toOKLabFast(CS::toLinearFast(original)));
    // Likeness is judged on the original, so a look that pushes skin to another hue does not
    // switch its own protection off.
    const double k = skin * skinLikeness(before);
    if (k <= 0.001) return graded;
    const Vec3 after = CS::labToLCh(CS::toOKLabFast(CS::toLinearFast(graded)));
    // Skin keeps its hue and chroma under the look; the look's lightness stays.
    const double h = positiveHue(after[2] + k * wrapHue(before[2] - after[2]));
    const double chroma = std::max(after[1] + k * (before[1] - after[1]), 0.0);
    return CS::toEncodedFast(CS::fromOKLab(CS::lchToLab({after[0], chroma, h})));
}

Vec3 ColorPipeline::deepen(const Vec3& c) const { return fromLCh(deepenLCh(toLCh(c))); }

Vec3 ColorPipeline::deepenLCh(const Vec3& lch) const {
    // Saturated colours get denser (darker), the more so the lighter they are.
    const double chroma = std::max((1 + 0.12 * density) * lch[1], 0.0);
    // The drop grows with chroma, so greys stay put. With density 1, lightness 0.8 and chroma 0.2
    // it is 0.92 × 0.09, about 0.083.
    const double l = lch[0] + (0.4 * lch[0] + 0.6) * (-0.45 * density * lch[1]);
    return {l, chroma, lch[2]};
}

Vec3 ColorPipeline::mix(std::span<const Vec3> bands, const Vec3& c) const { return fromLCh(mixLCh(bands, toLCh(c))); }

Vec3 ColorPipeline::mixLCh(std::span<const Vec3> bands, const Vec3& lch) const {
    const BandWeights w = bandWeights(lch[2]);
    const std::size_t count = std::min(w.size(), bands.size());
    double dh = 0, ds = 0, dl = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(w[i] > 0)) continue;
        dh += w[i] * bands[i][0];
        ds += w[i] * bands[i][1];
        dl += w[i] * bands[i][2];
    }
    const double r = smoothstep(lch[1] / 0.04);  // greys are not shifted
    // For chroma of 0.04 and up, a band entry of 1 at full weight turns the hue by 30 degrees,
    // doubles the chroma and adds 0.15 lightness.
    const double h = positiveHue(lch[2] + r * dh * 30);
    const double chroma = std::max((1 + r * ds) * lch[1], 0.0);
    return {lch[0] + r * dl * 0.15, chroma, h};
}

Vec3 ColorPipeline::stocked(const FilmStockProfile& p, const Vec3& c0) const { return stocked(p, c0, nullptr); }

// lch0, when given, must be c0 in OKLCh; it spares the conversion, and the mono branch ignores it.
// The curve and the lift come after the colour work, and the blend with c0 comes last, so
// stockAmount scales the whole stock.
Vec3 ColorPipeline::stocked(const FilmStockProfile& p, const Vec3& c0, const Vec3* lch0) const {
    Vec3 c;
    if (!p.mono) {
        // The mix and the saturation both work in OKLCh: one trip there and back.
        Vec3 lch = mixLCh(p.bands, lch0 ? *lch0 : toLCh(c0));
        if (p.saturation != 1) lch[1] = std::max(lch[1] * p.saturation, 0.0);
        c = fromLCh(lch);
        const Vec3& lw = k58::luma(domain);
        // Measured once, before either tint, so the shadow tint cannot alter the highlight tint's
        // strength. At 0.5 both act at a quarter.
        const double l = clamp01(luma(c));
        if (p.shadowTint.strength > 0)
            c = c + CS::hueTint(p.shadowTint.hue, lw) * ((1 - l) * (1 - l) * p.shadowTint.strength);
        if (p.highlightTint.strength > 0)
            c = c + CS::hueTint(p.highlightTint.hue, lw) * (l * l * p.highlightTint.strength);
    } else {
        const double y = std::max(dot(*p.mono, toSRGB * CS::toLinearFast(c0)), 0.0);
        const double e = CS::toEncodedFast(y);
        c = {e, e, e};
    }
    if (stockCurve) c = throughCurve(*stockCurve, c);
    // Raises black to the lift and leaves 1 where it is: a lift of 0.05 takes 0 to 0.05 and 0.5 to
    // 0.525.
    if (p.lift > 0)
        for (double& x : c) x = p.lift + (1 - p.lift) * x;
    return c0 + (c - c0) * stockAmount;
}

Vec3 ColorPipeline::toned(const Vec3& c) const {
    const double f = toningAmount;
    const Vec3& lw = k58::luma(domain);
    const double l = clamp01(luma(c));
    const double m = 1 - l;
    switch (toning) {
        case Toning::none:
            return c;
        case Toning::selenium: {
            // Shadows darken and turn purple.
            const double mm = std::pow(m, 1.6);
            return c * (1 - 0.12 * f * mm) + CS::hueTint(330, lw) * (0.05 * f * mm);
        }
        case Toning::sepia: {
            // The tint peaks in the midtones: 0.13 at l = 0.5 where the cap holds, 0.0455 at
            // black, nothing at white.
            const double o = 0.13 * std::min(4 * l * m + 0.35 * m, 1.0);
            const double y = l + 0.03 * m;
            const Vec3 toned = Vec3{y, y, y} + CS::hueTint(58, lw) * o;
            return c + (toned - c) * f;
        }
        case Toning::gold:
            // Cool highlights.
            return c + CS::hueTint(232, lw) * (0.06 * f * smoothstep((l - 0.15) / 0.7));
        case Toning::split:
            return c + toneHues.shadow * (0.08 * f * m * m) + toneHues.highlight * (0.07 * f * l * l);
    }
    return c;
}

}  // namespace k58
