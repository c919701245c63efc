// The open photo's colour cloud while the Colour tab is shown: its colours before and after
// the Colour tab, the palette and the hue-curve histograms. One run at a time; the costly
// input render and the before side are redone only when their keys change.
#include "model/model_state.h"
#include "model/render_model.h"
#include "model/colour_model.h"

#include "colour/color_pipeline.h"
#include "colour/color_stage.h"
#include "edit/look_recipe.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/parallel.h"

namespace k58 {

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
// loop beside a render's still finishes soon.
template <class F>
void parallelChunks(std::size_t count, const F& f) {
    constexpr std::size_t chunks = 32;
    if (count <= 4096) return f(std::size_t(0), count);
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

struct CloudRun {
    // The last cloud's sides the run keeps: its input unless read again, its before side
    // unless made again (the after side is always made anew).
    int width = 0, height = 0;
    std::vector<Vec3> input, before;
    bool needInput = false;
    bool needBefore = false;
    EditSettings rs, prePin;
    std::shared_ptr<Engine> engine;
    DisplayBase base;
    SourceInfo info;
    std::optional<DecodeKey> decoded;
    std::optional<std::vector<float>> preCube;
    std::optional<Look> look;
    std::optional<Palette> families;
    std::shared_ptr<const std::vector<float>> fullCube;
    // The volume drawn from the new colours on the same worker; none when it cannot be drawn.
    std::shared_ptr<const ColourModel::VolumeFrame> frame;
};

struct CloudResult {
    ColorCloud cloud;
    std::optional<std::vector<float>> preCube;
    std::optional<std::vector<PaletteColor>> palette;
    std::optional<std::vector<std::vector<double>>> histograms;
    std::optional<QImage> volume;
};

}  // namespace

struct ColourModel::BakedCubes {
    Cubes cubes;
    CubeKey key;
    std::uint64_t order = 0;
};

void ColourModel::cubesBaked(const Cubes& cubes, const CubeKey& key, std::uint64_t order) {
    if (m_.tab() != PanelTab::colour || (bakedCubes_ && bakedCubes_->order > order)) return;
    bakedCubes_ = std::make_shared<const BakedCubes>(BakedCubes{cubes, key, order});
    refreshCloud();
}

bool ColourModel::renderShown(std::uint64_t order) {
    if (bakedCubes_ && bakedCubes_->order <= order) bakedCubes_.reset();
    if (!cloudFrom_ || !m_.displayBase() || !m_.displayBase()->image) return false;
    return cloudFrom_->first == order && cloudFrom_->second == std::uintptr_t(m_.displayBase()->image.get());
}

void ColourModel::refreshCloud() {
    if (m_.tab() != PanelTab::colour) return;
    const auto info = m_.frameInfo();
    if (!m_.displayBase() || !m_.displayBase()->image || !info) return;
    if (m_.cloudWorking()) {
        m_.setCloudAgain(true);
        return;
    }
    m_.setCloudWorking(true);

    CloudRun run;
    run.rs = m_.renderModel().renderSettings();
    run.look = m_.look(run.rs.lookID);
    const EditSettings inKey = preTableKey(run.rs);
    const auto imageID = std::uintptr_t(m_.displayBase()->image.get());
    run.needInput = !(m_.cloudInputKey() && *m_.cloudInputKey() == inKey && m_.cloudInputImage() == imageID && m_.cloud());
    run.prePin = prePinEdit(run.rs);
    const ColorKey preKey = run.prePin.colorKey();
    run.needBefore = run.needInput || !m_.cloudPreKey() || !(*m_.cloudPreKey() == preKey);
    if (const auto& old = m_.cloud()) {
        run.width = old->width, run.height = old->height;
        run.input = old->input;
        if (!run.needBefore) run.before = old->before;
    }
    run.engine = m_.engine_;
    run.base = *m_.displayBase();
    run.info = *info;
    run.decoded = m_.proxyDecoded();
    run.preCube = m_.cloudPreCube();
    run.families = m_.palette();
    // The newest cubes: those a render handed over early, else the shown render's.
    const Cubes cubes = bakedCubes_ ? bakedCubes_->cubes : m_.renderModel().cubes();
    if (cubes.full) run.fullCube = cubes.full->values;
    if (bakedCubes_) cloudFrom_ = std::pair{bakedCubes_->order, imageID};
    else cloudFrom_.reset();
    const auto stage = ColorStage::make(run.rs.colour);
    if (run.needInput) m_.setCloudProgress(0.04);
    run.frame = volumeFrame();
    const std::uint64_t frameOrder = run.frame ? run.frame->order : 0;

    const LoadToken token = m_.loadToken_;
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = m_.scheduler_;
    auto progress = [self, token, scheduler](double value) {
        scheduler->post([self, token, value] {
            if (self && self->loadToken_ == token) self->setCloudProgress(value);
        });
    };
    const bool needInput = run.needInput;
    m_.scheduler_->run<CloudResult>(
        TaskPriority::userInitiated,
        [run = std::move(run), progress]() mutable {
            CloudResult out;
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
                    c.input.resize(std::size_t(c.width) * c.height);
                    for (std::size_t i = 0; i < c.input.size(); ++i)
                        c.input[i] = {pixels->rgba[4 * i], pixels->rgba[4 * i + 1], pixels->rgba[4 * i + 2]};
                }
                progress(0.3);
            }
            out.preCube = run.preCube;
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
            c.after.resize(c.input.size());
            c.afterRGB.resize(c.input.size());
            parallelChunks(c.input.size(), [&](std::size_t from, std::size_t to) {
                for (std::size_t i = from; i < to; ++i) {
                    const Vec3 rgb = ColorCloud::lookup(c.input[i], full);
                    c.after[i] = ColorCloud::labFast(rgb);
                    c.afterRGB[i] = ColorCloud::pack(rgb);
                }
            });
            if (run.frame && !c.after.empty()) out.volume = ColourModel::drawVolume(c, *run.frame);
            return out;
        },
        [self, token, needInput, inKey, imageID, preKey, stage, frameOrder](TaskResult<CloudResult> done) {
            if (!self) return;
            ModelState& m = *self;
            m.setCloudWorking(false);
            m.setCloudProgress(std::nullopt);
            // A run for a photo no longer open is dropped, but a request that came meanwhile
            // is for the new photo and still runs.
            if (m.loadToken_ != token || !done.value) {
                if (m.cloudAgain()) {
                    m.setCloudAgain(false);
                    m.colourModel().refreshCloud();
                }
                return;
            }
            CloudResult& r = *done.value;
            m.setCloud(std::move(r.cloud));
            m.setCloudVersion(m.cloudVersion() + 1);
            if (needInput && m.lassoIndices()) m.colourModel().clearLasso();
            m.setCloudInputKey(inKey);
            m.setCloudInputImage(imageID);
            m.setCloudPreKey(preKey);
            m.setCloudPreCube(std::move(r.preCube));
            if (r.histograms) m.setCurveHistograms(std::move(*r.histograms));
            if (r.palette) {
                m.setColorPalette(std::move(*r.palette));
                const Harmony& h = m.settings().colour.harmony;
                if (h.scheme != HarmonyScheme::none && h.shifts.empty()) m.colourModel().updateHarmony(true, [](Harmony&) {});
            }
            std::vector<Colour3> now;
            for (const auto& p : m.colorPalette()) now.push_back(stage ? stage->apply(p.lab, true) : p.lab);
            m.setPaletteNow(std::move(now));
            m.colourModel().updateGamutCount();
            if (r.volume) m.colourModel().volumeDrawn(std::move(*r.volume), frameOrder, true);
            else m.colourModel().requestVolumeRender();
            if (m.cloudAgain()) {
                m.setCloudAgain(false);
                m.colourModel().refreshCloud();
            }
        });
}

}  // namespace k58
