// The colour cubes of an edit, and applying them to a picture.
#include "colour/color_pipeline.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "edit/look_recipe.h"
#include "engine/cubes.h"
#include "engine/engine.h"
#include "engine/tone.h"
#include "platform/filters.h"

#include <cmath>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace k58 {

namespace {

constexpr int renderCubeSize = 33;

// The OKLCh of each point of the render cube's lattice in the Display P3 domain, and its hue's
// cosine and sine: the same for every grade, so worked out once, as the bake works out each
// point. Isolated, so a thread waiting on its rows takes no other task that could ask for the
// table while it is being made.
struct LatticeLCh {
    Vec3 lch;
    std::array<double, 2> hueCosSin;
};
const std::vector<LatticeLCh>& latticeLCh() {
    static const std::vector<LatticeLCh> table = [] {
        const ColorPipeline p3;
        std::vector<LatticeLCh> out(std::size_t(renderCubeSize) * renderCubeSize * renderCubeSize);
        tbb::this_task_arena::isolate([&] {
            LUTBuilder::bakeIndexed(renderCubeSize, [&](std::size_t i, const Vec3& c) {
                out[i].lch = p3.lchOf(c);
                out[i].hueCosSin = ColorPipeline::hueCosSin(out[i].lch);
                return c;
            });
        });
        return out;
    }();
    return table;
}

// The grade before the look; from the lattice's kept OKLCh when that is where it starts.
std::vector<float> bakeBeforeLook(const ColorPipeline& p) {
    if (p.beforeLookStartsInLCh() && p.toSRGB == CS::p3ToSRGB) {
        const std::vector<LatticeLCh>& lattice = latticeLCh();
        return LUTBuilder::bakeIndexed(renderCubeSize, [&](std::size_t i, const Vec3&) {
            return p.beforeLookFromLCh(lattice[i].lch, &lattice[i].hueCosSin);
        });
    }
    return LUTBuilder::bake(renderCubeSize, [&](const Vec3& c) { return p.beforeLook(c); });
}

// The whole grade of a pipeline without a look. One that starts in the colour's OKLCh starts
// from the lattice's kept one: with no look, apply is afterLook of beforeLook, the same
// operations, so the same bits, and a saturation drag makes no trip to OKLCh for each point.
// With nothing after that (a saturation drag's usual grade), afterLook is only its clamp,
// asked once here rather than stage by stage at every point.
std::shared_ptr<const ColourCube> baked(const ColorPipeline& p) {
    if (p.isIdentity()) return nullptr;
    const bool smooths = p.colourStage && p.smoothing > 0;
    if (!p.look && !smooths && p.beforeLookStartsInLCh() && p.toSRGB == CS::p3ToSRGB) {
        const std::vector<LatticeLCh>& lattice = latticeLCh();
        const bool clampOnly = p.afterLookIsIdentity();
        return std::make_shared<const ColourCube>(
            renderCubeSize, LUTBuilder::bakeIndexed(renderCubeSize, [&](std::size_t i, const Vec3&) {
                const Vec3 c = p.beforeLookFromLCh(lattice[i].lch, &lattice[i].hueCosSin);
                return clampOnly ? ColorPipeline::finish(c) : p.afterLook(c);
            }));
    }
    return std::make_shared<const ColourCube>(renderCubeSize, LUTBuilder::bake(p, renderCubeSize));
}

// The Colour tab's smoothing works across the lattice of input colours, so a grade that
// smooths it keeps the one cube.
bool splitsAtLook(const ColorPipeline& p) {
    return p.look && p.look->valid() && !(p.colourStage && p.smoothing > 0);
}

// The grade in three parts about the look (see Cubes).
// Its cubes are baked side by side: each bake's rows are few, and one after another each
// would leave cores idle at its end.
void bakeAboutLook(const ColorPipeline& p, Cubes& out, tbb::task_group& bakes, LookPassCache& passes) {
    if (p.hasStagesBeforeLook())
        bakes.run([&p, &out] {
            out.beforeLook = std::make_shared<const ColourCube>(renderCubeSize, bakeBeforeLook(p));
        });
    if (!p.afterLookIsIdentity())
        bakes.run([&p, &out] {
            out.full = std::make_shared<const ColourCube>(
                renderCubeSize, LUTBuilder::bake(renderCubeSize, [&](const Vec3& c) { return p.afterLook(c); }));
        });
    if ((out.look = passes.find(p))) return;
    const double keep = p.lookKeep();
    auto pass = std::make_shared<LookPass>();
    pass->keep = float(keep);
    const int n = p.look->n;
    if (!(p.skin > 0)) {
        // On the look's own lattice the correction is exact, and trilinear between its points
        // as the look's own lookup is.
        pass->cube = ColourCube(n, LUTBuilder::bake(n, [&](const Vec3& k) {
                                    const Vec3 m = p.throughLook(k);
                                    return Vec3{m[0] - keep * k[0], m[1] - keep * k[1], m[2] - keep * k[2]};
                                }));
    } else {
        // Steps of the look's lattice (a whole number of them, at most 32 steps over 0…1, for a
        // fine look), reaching below 0 and above 1 as far as Display P3 colours go in sRGB
        // encoding: at most 54 points a side.
        const int cells = n - 1;
        int coarse = 1;
        while (cells / coarse > 32 || cells % coarse != 0) ++coarse;
        const double step = double(coarse) / cells;
        const int below = int(std::ceil(0.53 / step)), above = int(std::ceil(0.1 / step));
        const int side = cells / coarse + 1 + below + above;
        const double low = -below * step, width = (side - 1) * step;
        pass->low = float(low);
        pass->width = float(width);
        pass->cube = ColourCube(side, LUTBuilder::bake(side, [&](const Vec3& u) {
                                    Vec3 o, c;
                                    for (int i = 0; i < 3; ++i) o[i] = low + width * u[i];
                                    const Vec3 m = p.throughLook(o);
                                    // Scaled so that width · (keep · u + c) + low is m.
                                    for (int i = 0; i < 3; ++i) c[i] = (m[i] - keep * o[i] + (keep - 1) * low) / width;
                                    return c;
                                }));
    }
    passes.store(p, pass);
    out.look = std::move(pass);
}

}  // namespace

bool LookPassCache::Entry::holds(const ColorPipeline& p) const {
    return p.look && source == p.look->values && n == p.look->n && isMono == p.lookIsMono &&
           strength == p.strength && skin == p.skin;
}

std::shared_ptr<const LookPass> LookPassCache::find(const ColorPipeline& p) const {
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (e.holds(p)) return e.pass;
    return nullptr;
}

void LookPassCache::store(const ColorPipeline& p, std::shared_ptr<const LookPass> pass) {
    if (!p.look) return;
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& e) { return e.holds(p); });
    if (entries_.size() >= capacity) entries_.erase(entries_.begin());
    entries_.push_back({p.look->values, p.look->n, p.lookIsMono, p.strength, p.skin, std::move(pass)});
}

Cubes Engine::cubes(const EditSettings& settings, const Look* look, const Palette* palette) const {
    const ColourSources& sources = this->sources();
    Cubes out;
    const ColorPipeline full(settings, look, LUTDomain::displayP3, false, true, palette, sources);
    tbb::task_group bakes;
    out.aimed = settings.lookTarget != LookTarget::all && look;
    if (out.aimed)
        bakes.run([&] {
            EditSettings base = settings;
            base.lookID.reset();
            LookRecipe{}.apply(base);
            out.base = baked(ColorPipeline(base, nullptr, LUTDomain::displayP3, false, true, palette, sources));
        });
    if (splitsAtLook(full)) bakeAboutLook(full, out, bakes, lookPasses());
    else out.full = baked(full);
    bakes.wait();
    return out;
}

Image applyCube(const Image& image, const std::shared_ptr<const ColourCube>& cube, CubeLookup lookup) {
    if (!cube) return image;
    return applyColourCube(image, *cube, CubeSpace::displayP3, lookup);
}

namespace {

// The cube a grade looks its picture up in first, in Display P3: the one whose input a live
// frame keeps; none when the look's pass comes first.
const ColourCube* firstCube(const Cubes& cubes) {
    const ColourCube* first = cubes.beforeLook ? cubes.beforeLook.get() : !cubes.look ? cubes.full.get() : nullptr;
    return first && first->valid() ? first : nullptr;
}

// applyGrade, with `first` (when given) the picture already looked up in the first cube; with
// `rolled`, the picture rolled off first (tone's roll-off alone) by the grade's first pass where
// that is a cube's, else by a kernel of its own before it (no `first` then).
Image gradeFrom(const Image& image, const Cubes& cubes, CubeLookup lookup, const Image* first, bool rolled = false) {
    const LookPass* look = cubes.look.get();
    const bool plainLook = look && look->low == 0 && look->width == 1;
    const bool rollBefore = rolled && cubes.beforeLook, rollLook = rolled && !cubes.beforeLook && plainLook;
    const bool rollFull = rolled && !cubes.beforeLook && !look && cubes.full;
    const Image source = rolled && !rollBefore && !rollLook && !rollFull ? Tone::tone(image, 0, 0, true, 0) : image;
    Image out = first && cubes.beforeLook ? *first
                : rollBefore ? applyColourCube(source, *cubes.beforeLook, CubeSpace::displayP3, lookup, Tone::rollOffSpan)
                             : applyCube(source, cubes.beforeLook, lookup);
    if (look) {
        if (plainLook) {
            const RollOffSpan roll = rollLook ? Tone::rollOffSpan : nullptr;
            // With nothing after the look but the clamp, the clamp runs in the look's pass.
            if (!cubes.full)
                return applyColourCubeOverClamped(out, look->cube, CubeSpace::sRGB, look->keep, CubeSpace::displayP3,
                                                  lookup, roll);
            out = applyColourCubeOver(out, look->cube, CubeSpace::sRGB, look->keep, lookup, roll);
        } else {
            const float s = 1 / look->width, b = -look->low / look->width;
            const float w = look->width, l = look->low;
            out = colourMatrix(linearToSRGBCurve(out, lookup), {s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1},
                               {b, b, b, 0});
            out = applyColourCubeOver(out, look->cube, CubeSpace::asIs, look->keep, lookup);
            out = sRGBToLinearCurve(colourMatrix(out, {w, 0, 0, 0}, {0, w, 0, 0}, {0, 0, w, 0}, {0, 0, 0, 1}, {l, l, l, 0}),
                                    lookup);
        }
    }
    // With nothing after the look, only the grade's clamp to the Display P3 gamut follows it.
    if (cubes.look && !cubes.full) return clampedToGamut(out, CubeSpace::displayP3);
    if (first && !cubes.beforeLook) return *first;
    if (rollFull) return applyColourCube(out, *cubes.full, CubeSpace::displayP3, lookup, Tone::rollOffSpan);
    return applyCube(out, cubes.full, lookup);
}

}  // namespace

Image applyGrade(const Image& image, const Cubes& cubes, CubeLookup lookup, bool rolledFirst) {
    return gradeFrom(image, cubes, lookup, nullptr, rolledFirst);
}

Image applyGrade(const Image& image, const Cubes& cubes, CubeLookup lookup, CubeInputCache& kept,
                 const std::optional<CubeInput>& made, bool rolledFirst) {
    // A picture still to be rolled off is not what a kept input was made of.
    if (rolledFirst) return gradeFrom(image, cubes, lookup, nullptr, true);
    const ColourCube* first = firstCube(cubes);
    if (lookup != CubeLookup::live || !first || image.empty() || image.extent().pixelCount() > CubeInputCache::mostPixels)
        return gradeFrom(image, cubes, lookup, nullptr);
    std::optional<CubeInput> madeOf = made;
    if (!madeOf && !image.hasPendingKernels() && !image.ownsBuffer()) madeOf = CubeInput{image, std::nullopt};
    if (!madeOf) return gradeFrom(image, cubes, lookup, nullptr);
    const Image input = kept.input(*madeOf, image);
    if (input.empty()) return gradeFrom(image, cubes, lookup, nullptr);
    const Image looked = applyColourCubeToInput(input, *first, CubeSpace::displayP3, lookup);
    return gradeFrom(image, cubes, lookup, &looked);
}

bool CubeInput::operator==(const CubeInput& other) const {
    return source.sharesPixelsWith(other.source) && source.extent() == other.source.extent() &&
           !source.hasPendingKernels() && !other.source.hasPendingKernels() && gains == other.gains &&
           beneath == other.beneath && rolled == other.rolled;
}

Image CubeInputCache::input(const CubeInput& made, const Image& picture) {
    {
        std::lock_guard guard(lock_);
        if (!seen_ || !(*seen_ == made)) {
            seen_ = made;
            input_ = Image();
            return Image();
        }
        if (!input_.empty()) return input_;
    }
    // Made outside the lock: a pass over the frame.
    Image out = colourCubeInput(picture, CubeSpace::displayP3, CubeLookup::live);
    std::lock_guard guard(lock_);
    if (seen_ && *seen_ == made) input_ = out;
    return out;
}

void CubeInputCache::clear() {
    std::lock_guard guard(lock_);
    seen_.reset();
    input_ = Image();
}

}  // namespace k58
