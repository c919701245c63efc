#include "engine/film_light.h"

#include <cstddef>

#include "engine/film_blur_views.h"
#include "engine/film_sampling.h"

namespace k58 {

void filmBeforeGrainSpan(float* rgba, std::size_t n, SpanStart at, Extent picture, const FilmBeforeGrain& film) {
    if (film.glow && film.glow->extent == picture) film_light::haloSpan(rgba, n, at, *film.glow);
    if (!film_light::vignetteOn(film.vignette)) return;
    film_light::VignetteShape v = film_light::vignetteShapeOf(picture);
    v.intensity = float(film.vignette);
    film_light::vignetteKernel(rgba, n, at, v, 0);
}

FilmSpan filmSpanOf(const FilmBeforeGrain& film, SpanStart at, std::size_t n, Extent picture, float* scratch) {
    FilmSpan f;
    if (film.glow && film.glow->extent == picture) {
        const HalationGlow& g = *film.glow;
        const film_light::StretchedRows* planes[3] = {g.tight.get(), g.mid.get(), g.wide.get()};
        const int tops[3] = {g.tightTop, g.midTop, g.wideTop};
        for (int k = 0; k < 3; ++k) {
            const film_light::PlaneRead read(*planes[k], SpanStart{at.x, at.y + tops[k]}, n, scratch + std::size_t(k) * film::kMaxSpan);
            f.lo[k] = read.lo(), f.hi[k] = read.hi(), f.t[k] = read.t();
        }
        for (int k = 0; k < 3; ++k) f.w[0][k] = g.weights.r[k], f.w[1][k] = g.weights.g[k], f.w[2][k] = g.weights.b[k];
        f.glow = true;
    }
    if (film_light::vignetteOn(film.vignette)) {
        const film_light::VignetteShape v = film_light::vignetteShapeOf(picture);
        const float dy = float(at.y) + 0.5f - v.cy;
        f.vignette = true;
        f.x0 = float(at.x), f.cx = v.cx, f.radius = v.radius, f.band = v.outer - v.radius;
        f.intensity = float(film.vignette), f.dyy = dy * dy;
    }
    return f;
}

}  // namespace k58
