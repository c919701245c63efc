// The open photo's colour cloud while the Colour tab is shown: its colours before and after
// the Colour tab, the palette and the hue-curve histograms. One run at a time; the costly
// input render and the before side are redone only when their keys change.
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_tab.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/render_model.h"
#include "model/colour_model.h"

#include "colour/color_pipeline.h"
#include "colour/color_stage.h"
#include "edit/look_recipe.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "colour/volume_renderer.h"
#include "platform/parallel.h"
#include "model/core_calls_open_photo.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace k58 {

namespace {

// The input's samples cell by cell of the cube: those of cell k are samples[start[k] … start[k + 1]).
struct CellSamples {
    std::vector<std::uint32_t> start, samples;
};

}  // namespace

// A drag changes the cube only near the pin: the samples whose cell kept its corners keep
// their colours after, so the next run remakes only the others (the same arithmetic, so the
// same colours as a run made afresh). The columns are the published cloud's own.
struct CloudAfterSide {
    std::shared_ptr<const std::vector<float>> cube;
    CloudColumn<Vec3> input, after;
    CloudColumn<std::uint32_t> afterRGB;
    std::shared_ptr<const CellSamples> cells;
    // The colours after of the run before this one, differing from these at most at the
    // samples listed: the next run writes over them (once no one else holds them) instead of
    // copying these whole. Taken by that run.
    struct Spare {
        CloudColumn<Vec3> after;
        CloudColumn<std::uint32_t> afterRGB;
        std::vector<std::uint32_t> differ;
    };
    mutable std::mutex spareLock;
    mutable std::optional<Spare> spare;
    // How many of the colours after lie outside the wall, when one was shown.
    std::shared_ptr<const GamutHull> hull;
    std::size_t outside = 0;
};

namespace {

// The edit with everything that does not shape the cloud's input taken out: the input is
// the photo before the grade, so only decoding, light, geometry and such remain.
EditSettings preTableKey(const EditSettings& rs) {
    EditSettings k = rs;
    k.lookID = std::nullopt;
    LookRecipe().apply(k);
    k.contrast = k.whites = k.blacks = k.sharpening = k.grain = k.halation = k.bloom = k.vignette = k.dissolve = 0;
    k.colorUnity = k.density = k.rolloff = k.paperTone = k.push = k.expired = 0;
    k.dye = {};
    k.paper = {};
    k.crossProcess = {};
    k.scanner = {};
    k.masks.clear();
    return k;
}

// f(from, to) over `count` items in ranges spread over the pool: more ranges than cores, so a
// loop beside a render's still finishes soon. A drag step's few items run on this thread:
// beside a render, a range taken up by one of its busy threads would hold them back.
template <class F>
void parallelChunks(std::size_t count, const F& f) {
    constexpr std::size_t chunks = 32;
    if (count <= 16384) return f(std::size_t(0), count);
    parallelFor(chunks, [&](std::size_t k) { f(count * k / chunks, count * (k + 1) / chunks); });
}

// The grade the pins are placed in: no pins, flat hue curves and no harmony.
EditSettings prePinEdit(const EditSettings& rs) {
    EditSettings p = rs;
    p.colour.pins.clear();
    p.colour.curves = HueCurves{};
    p.colour.harmony = Harmony{};
    return p;
}

// The cube's nodes: 33 a side, four floats a node (red fastest), as ColorCloud::lookup reads them.
constexpr int cubeSide = 33;
constexpr std::size_t cubeFloats = std::size_t(4) * cubeSide * cubeSide * cubeSide;

// Per cell of the cube (red fastest), whether any of its eight corners' colours differ
// between the two cubes, bit for bit: each changed node marks the cells it is a corner of
// (a drag changes few nodes).
std::vector<std::uint8_t> changedCells(const std::vector<float>& now, const std::vector<float>& was) {
    constexpr int n = cubeSide, cells = n - 1;
    std::vector<std::uint8_t> cell(std::size_t(cells) * cells * cells);
    const float* a = now.data();
    const float* b = was.data();
    for (int z = 0; z < n; ++z)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const std::size_t k = (std::size_t(z) * n + std::size_t(g)) * n + std::size_t(r);
                if (std::memcmp(a + 4 * k, b + 4 * k, 3 * sizeof(float)) == 0) continue;
                for (int cz = std::max(z - 1, 0); cz <= std::min(z, cells - 1); ++cz)
                    for (int cg = std::max(g - 1, 0); cg <= std::min(g, cells - 1); ++cg)
                        for (int cr = std::max(r - 1, 0); cr <= std::min(r, cells - 1); ++cr)
                            cell[(std::size_t(cz) * cells + std::size_t(cg)) * cells + std::size_t(cr)] = 1;
            }
    return cell;
}

// The cell ColorCloud::lookup interpolates a colour in.
std::size_t cellOf(const Vec3& rgb) {
    constexpr int cells = cubeSide - 1;
    std::size_t at[3];
    for (int k = 0; k < 3; ++k) {
        const double v = rgb[k] > 0 ? std::min(rgb[k], 1.0) : 0.0;  // NaN as 0
        at[k] = std::size_t(std::min(int(v * cells), cells - 1));
    }
    return (at[2] * cells + at[1]) * cells + at[0];
}

std::shared_ptr<const CellSamples> cellSamples(const std::vector<Vec3>& input) {
    constexpr std::size_t cells = std::size_t(cubeSide - 1) * (cubeSide - 1) * (cubeSide - 1);
    auto out = std::make_shared<CellSamples>();
    std::vector<std::uint32_t> cellOfSample(input.size());
    out->start.assign(cells + 1, 0);
    for (std::size_t i = 0; i < input.size(); ++i) ++out->start[(cellOfSample[i] = std::uint32_t(cellOf(input[i]))) + 1];
    for (std::size_t k = 0; k < cells; ++k) out->start[k + 1] += out->start[k];
    std::vector<std::uint32_t> at(out->start.begin(), out->start.end() - 1);
    out->samples.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) out->samples[at[cellOfSample[i]]++] = std::uint32_t(i);
    return out;
}

struct CloudRun {
    // The last cloud's sides the run keeps: its input unless read again, its before side
    // unless made again (the after side is always made anew).
    int width = 0, height = 0;
    CloudColumn<Vec3> input, before;
    bool needInput = false;
    bool needBefore = false;
    EditSettings rs, prePin;
    std::shared_ptr<Engine> engine;
    DisplayBase base;
    SourceInfo info;
    std::optional<DecodeKey> decoded;
    std::optional<Look> look;
    std::optional<Palette> families;
    std::shared_ptr<const std::vector<float>> fullCube;
    std::shared_ptr<const CloudAfterSide> last;
    // The volume drawn from the new colours on the same worker; none when it cannot be drawn.
    std::shared_ptr<const ColourModel::VolumeFrame> frame;
    // The wall shown, if any: the run counts the colours outside it.
    std::shared_ptr<const GamutHull> hull;
};

struct CloudResult {
    ColorCloud cloud;
    std::optional<std::vector<float>> preCube;
    std::optional<std::vector<PaletteColor>> palette;
    std::optional<std::vector<std::vector<double>>> histograms;
    std::optional<QImage> volume;
    std::shared_ptr<const CloudAfterSide> after;
    std::optional<std::size_t> outside;  // of the colours after, beyond the run's wall
};

}  // namespace

struct ColourModel::BakedCubes {
    Cubes cubes;
    CubeKey key;
    std::uint64_t order = 0;
};

void ColourModel::cubesBaked(const Cubes& cubes, const CubeKey& key, std::uint64_t order) {
    if (core_calls::tab(m_) != PanelTab::colour || (bakedCubes_ && bakedCubes_->order > order)) return;
    bakedCubes_ = std::make_shared<const BakedCubes>(BakedCubes{cubes, key, order});
    refreshCloud();
}

bool ColourModel::renderShown(std::uint64_t order) {
    if (bakedCubes_ && bakedCubes_->order <= order) bakedCubes_.reset();
    if (!cloudFrom_ || !core_calls::displayBase(m_) || !core_calls::displayBase(m_)->image) return false;
    return cloudFrom_->first == order && cloudFrom_->second == std::uintptr_t(core_calls::displayBase(m_)->image.get());
}

void ColourModel::refreshCloud() {
    if (core_calls::tab(m_) != PanelTab::colour) return;
    const auto info = core_calls::frameInfo(m_);
    if (!core_calls::displayBase(m_) || !core_calls::displayBase(m_)->image || !info) return;
    if (cloudWorking()) {
        setCloudAgain(true);
        return;
    }
    setCloudWorking(true);

    CloudRun run;
    run.rs = core_calls::renderModel(m_).renderSettings();
    run.look = core_calls::look(m_, run.rs.lookID);
    const EditSettings inKey = preTableKey(run.rs);
    const auto imageID = std::uintptr_t(core_calls::displayBase(m_)->image.get());
    run.needInput = !(cloudInputKey() && *cloudInputKey() == inKey && cloudInputImage() == imageID && cloud());
    run.prePin = prePinEdit(run.rs);
    const ColorKey preKey = run.prePin.colorKey();
    run.needBefore = run.needInput || !cloudPreKey() || !(*cloudPreKey() == preKey);
    if (const auto& old = cloud()) {
        run.width = old->width, run.height = old->height;
        run.input = old->input;
        if (!run.needBefore) run.before = old->before;
    }
    run.engine = core_calls::engine(m_);
    run.base = *core_calls::displayBase(m_);
    run.info = *info;
    run.decoded = core_calls::proxyDecoded(m_);
    run.families = core_calls::palette(m_);
    if (gamutHull()) {
        const GamutHull& now = *gamutHull();
        run.hull = cloudAfter_ && cloudAfter_->hull && *cloudAfter_->hull == now ? cloudAfter_->hull
                                                                                 : std::make_shared<const GamutHull>(now);
    }
    const std::shared_ptr<const GamutHull> wall = run.hull;
    // The newest cubes: those a render handed over early, else the shown render's.
    const Cubes cubes = bakedCubes_ ? bakedCubes_->cubes : core_calls::renderModel(m_).cubes();
    if (cubes.full) run.fullCube = cubes.full->values;
    run.last = cloudAfter_;
    if (bakedCubes_) cloudFrom_ = std::pair{bakedCubes_->order, imageID};
    else cloudFrom_.reset();
    const auto stage = ColorStage::make(run.rs.colour);
    if (run.needInput) setCloudProgress(0.04);
    run.frame = volumeFrame();
    const std::uint64_t frameOrder = run.frame ? run.frame->order : 0;

    const LoadToken token = core_calls::loadToken(m_);
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    auto progress = [self, token, scheduler](double value) {
        scheduler->post([self, token, value] {
            if (self && core_calls::loadToken(*self) == token) core_calls::colourModel(*self).setCloudProgress(value);
        });
    };
    const bool needInput = run.needInput, needBefore = run.needBefore;
    core_calls::scheduler(m_).run<CloudResult>(
        TaskPriority::userInitiated,
        [run = std::move(run), progress]() mutable {
            CloudResult out;
            // Its loops' pieces only: waiting for a piece of the render it took up would hold
            // the volume back until that piece is done.
            isolated([&] {
                ColorCloud& c = out.cloud;
                c.width = run.width, c.height = run.height;
                c.input = std::move(run.input);
                c.before = std::move(run.before);
                if (run.needInput) {
                    EditSettings s = run.rs;
                    s.masks.clear();
                    s.crop.letterbox = false;
                    ProcessOptions options;
                    if (run.base.mask) options.mask = *run.base.mask;
                    if (run.base.sky) options.sky = *run.base.sky;
                    options.stage.raw = RenderStage::crop;
                    auto image = run.engine->process(*run.base.image, s, Cubes{}, run.info, run.decoded, options);
                    auto pixels = image ? Offscreen::pixels(*image, 420, PixelSpace::displayP3) : std::nullopt;
                    if (pixels) {
                        c.width = pixels->width, c.height = pixels->height;
                        std::vector<Vec3> input(std::size_t(c.width) * c.height);
                        for (std::size_t i = 0; i < input.size(); ++i)
                            input[i] = {pixels->rgba[4 * i], pixels->rgba[4 * i + 1], pixels->rgba[4 * i + 2]};
                        c.input = std::move(input);
                    }
                    progress(0.3);
                }
                if (run.needBefore) {
                    ColorPipeline pipeline(run.prePin, run.look ? &*run.look : nullptr, LUTDomain::displayP3, false, true,
                                           run.families ? &*run.families : nullptr);
                    out.preCube = pipeline.isIdentity() ? std::nullopt : std::optional(LUTBuilder::bake(pipeline, 33));
                    const std::vector<float>* table = out.preCube ? &*out.preCube : nullptr;
                    c.before = parallelMap(c.input, [table](const Vec3& v) { return ColorCloud::labFast(ColorCloud::lookup(v, table)); });
                    out.palette = PaletteExtractor::extract(c.before, 6);
                    out.histograms = ColorCloud::histograms(c.before);
                    if (run.needInput) progress(0.7);
                }
                const std::vector<float>* full = run.fullCube.get();
                const std::vector<Vec3>& input = c.input;
                const std::size_t n = input.size();
                auto memo = std::make_shared<CloudAfterSide>();
                memo->cube = run.fullCube;
                memo->input = c.input;
                // The last colours after serve when they came from this input and a cube of this size.
                const CloudAfterSide* last = run.last.get();
                const bool sameInput = last && last->input.size() == n &&
                                       (last->input.sameAs(c.input) || n == 0 ||
                                        std::memcmp(last->input.data(), input.data(), n * sizeof(Vec3)) == 0);
                const bool reuse = sameInput && full && last->cube && full->size() == cubeFloats &&
                                   last->cube->size() == cubeFloats && last->after.size() == n && last->afterRGB.size() == n;
                memo->cells = sameInput && last->cells ? last->cells : cellSamples(input);
                // What the drawing needs to look at: the samples remade, when the last colours serve.
                std::optional<CloudChanges> since;
                if (reuse && last->cube == run.fullCube) {
                    c.after = last->after;
                    c.afterRGB = last->afterRGB;
                } else if (reuse) {
                    const std::vector<std::uint8_t> changed = changedCells(*full, *last->cube);
                    const CellSamples& cells = *memo->cells;
                    since.emplace();
                    since->after = last->after;
                    since->afterRGB = last->afterRGB;
                    for (std::size_t k = 0; k < changed.size(); ++k)
                        if (changed[k])
                            since->samples.insert(since->samples.end(), cells.samples.begin() + cells.start[k],
                                                  cells.samples.begin() + cells.start[k + 1]);
                }
                if (since && since->samples.empty()) {
                    since.reset();
                    c.after = last->after;
                    c.afterRGB = last->afterRGB;
                } else if (since) {
                    // The last colours: the run before's brought up to date, else a copy.
                    std::optional<CloudAfterSide::Spare> spare;
                    {
                        const std::lock_guard hold(last->spareLock);
                        spare.swap(last->spare);
                    }
                    if (spare && spare->after.size() == n && spare->afterRGB.size() == n) {
                        c.after = std::move(spare->after);
                        c.afterRGB = std::move(spare->afterRGB);
                        std::vector<Vec3>& after = c.after.edit();  // a copy if someone still holds them
                        std::vector<std::uint32_t>& afterRGB = c.afterRGB.edit();
                        for (const std::uint32_t i : spare->differ) {
                            after[i] = last->after[i];
                            afterRGB[i] = last->afterRGB[i];
                        }
                    } else {
                        c.after = std::vector<Vec3>(last->after.values());
                        c.afterRGB = std::vector<std::uint32_t>(last->afterRGB.values());
                    }
                    std::vector<Vec3>& after = c.after.edit();
                    std::vector<std::uint32_t>& afterRGB = c.afterRGB.edit();
                    const std::vector<std::uint32_t>& remade = since->samples;
                    parallelChunks(remade.size(), [&](std::size_t from, std::size_t to) {
                        for (std::size_t k = from; k < to; ++k) {
                            const std::size_t i = remade[k];
                            const Vec3 rgb = ColorCloud::lookup(input[i], full);
                            after[i] = ColorCloud::labFast(rgb);
                            afterRGB[i] = ColorCloud::pack(rgb);
                        }
                    });
                } else if (!reuse) {
                    std::vector<Vec3> after(n);
                    std::vector<std::uint32_t> afterRGB(n);
                    parallelChunks(n, [&](std::size_t from, std::size_t to) {
                        for (std::size_t i = from; i < to; ++i) {
                            const Vec3 rgb = ColorCloud::lookup(input[i], full);
                            after[i] = ColorCloud::labFast(rgb);
                            afterRGB[i] = ColorCloud::pack(rgb);
                        }
                    });
                    c.after = std::move(after);
                    c.afterRGB = std::move(afterRGB);
                }
                if (run.frame && !c.after.empty())
                    out.volume = ColourModel::drawVolume(c, *run.frame, since ? &*since : nullptr);
                // The share outside the wall: the last run's count, told what changed since.
                if (const GamutHull* hull = run.hull.get()) {
                    const bool counted = last && last->hull && (last->hull == run.hull || *last->hull == *hull) &&
                                         last->after.size() == n;
                    std::size_t outside = 0;
                    if (counted && last->after.sameAs(c.after)) {
                        outside = last->outside;
                    } else if (counted && since && since->after.sameAs(last->after)) {
                        outside = last->outside;
                        for (const std::uint32_t i : since->samples)
                            outside = outside - (hull->isOutside(since->after[i]) ? 1 : 0) + (hull->isOutside(c.after[i]) ? 1 : 0);
                    } else {
                        std::atomic<std::size_t> total = 0;
                        const std::vector<Vec3>& after = c.after;
                        parallelChunks(n, [&](std::size_t from, std::size_t to) {
                            std::size_t part = 0;
                            for (std::size_t i = from; i < to; ++i) part += hull->isOutside(after[i]) ? 1 : 0;
                            total += part;
                        });
                        outside = total;
                    }
                    memo->hull = run.hull;
                    memo->outside = outside;
                    out.outside = outside;
                }
                memo->after = c.after;
                memo->afterRGB = c.afterRGB;
                if (since) memo->spare = CloudAfterSide::Spare{since->after, since->afterRGB, std::move(since->samples)};
                out.after = std::move(memo);
            });
            return out;
        },
        [self, token, needInput, needBefore, inKey, imageID, preKey, stage, frameOrder, wall](TaskResult<CloudResult> done) {
            if (!self) return;
            ModelState& m = *self;
            core_calls::colourModel(m).setCloudWorking(false);
            core_calls::colourModel(m).setCloudProgress(std::nullopt);
            // A run for a photo no longer open is dropped, but a request that came meanwhile
            // is for the new photo and still runs.
            if (core_calls::loadToken(m) != token || !done.value) {
                if (core_calls::colourModel(m).cloudAgain()) {
                    core_calls::colourModel(m).setCloudAgain(false);
                    core_calls::colourModel(m).refreshCloud();
                }
                return;
            }
            CloudResult& r = *done.value;
            core_calls::colourModel(m).setCloud(std::move(r.cloud));
            core_calls::colourModel(m).cloudAfter_ = std::move(r.after);
            core_calls::colourModel(m).setCloudVersion(core_calls::colourModel(m).cloudVersion() + 1);
            if (needInput && core_calls::colourModel(m).lassoIndices()) core_calls::colourModel(m).clearLasso();
            core_calls::colourModel(m).setCloudInputKey(inKey);
            core_calls::colourModel(m).setCloudInputImage(imageID);
            core_calls::colourModel(m).setCloudPreKey(preKey);
            if (needBefore) core_calls::colourModel(m).setCloudPreCube(std::move(r.preCube));
            if (r.histograms) core_calls::colourModel(m).setCurveHistograms(std::move(*r.histograms));
            if (r.palette) {
                core_calls::colourModel(m).setColorPalette(std::move(*r.palette));
                const Harmony& h = core_calls::settings(m).colour.harmony;
                if (h.scheme != HarmonyScheme::none && h.shifts.empty()) core_calls::colourModel(m).updateHarmony(true, [](Harmony&) {});
            }
            std::vector<Colour3> now;
            for (const auto& p : core_calls::colourModel(m).colorPalette()) now.push_back(stage ? stage->apply(p.lab, true) : p.lab);
            core_calls::colourModel(m).setPaletteNow(std::move(now));
            // The run's count serves while the wall is the one it counted against.
            if (r.outside && wall && core_calls::colourModel(m).gamutHull() && *core_calls::colourModel(m).gamutHull() == *wall && !core_calls::colourModel(m).cloud()->after.empty())
                core_calls::colourModel(m).setGamutOutside(double(*r.outside) / double(core_calls::colourModel(m).cloud()->after.size()));
            else
                core_calls::colourModel(m).updateGamutCount();
            if (r.volume) core_calls::colourModel(m).volumeDrawn(std::move(*r.volume), frameOrder, true);
            else core_calls::colourModel(m).requestVolumeRender();
            if (core_calls::colourModel(m).cloudAgain()) {
                core_calls::colourModel(m).setCloudAgain(false);
                core_calls::colourModel(m).refreshCloud();
            }
        });
}

}  // namespace k58
