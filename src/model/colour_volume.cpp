// The colour volume's side of the model: its CPU picture, one drawing at a time; the gamut
// wall and the share of colours outside it; the lasso choice and what is made of it; and
// matching the photo's colours to a reference photo.
#include "model/app_model.h"

#include <cstring>

#include <QColorSpace>

#include <nlohmann/json.hpp>

#include "colour/color_stage.h"
#include "colour/lasso_geometry.h"
#include "colour/reference_match.h"
#include "colour/volume_renderer.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/defaults_store.h"

namespace k58 {

namespace {

QImage volumeImageOf(const std::optional<VolumePicture>& pic) {
    if (!pic) return {};
    QImage image(pic->width, pic->height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    for (int y = 0; y < pic->height; ++y)
        std::memcpy(image.scanLine(y), pic->pixels.data() + std::size_t(y) * std::size_t(pic->width),
                    std::size_t(pic->width) * 4);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return image;
}

}  // namespace

void AppModel::cloudWritten() { volumeCloud_.reset(); }

void AppModel::referenceCloudWritten() {
    volumeReference_.reset();
    requestVolumeRender();
}

void AppModel::requestVolumeRender() {
    ++requests_.volumeRender;
    if (tab() != PanelTab::colour) return;
    if (!cloud() || cloud()->after.empty() || volumeGPUActive()) return;
    if (volumeWorking()) {
        setVolumeAgain(true);
        return;
    }
    setVolumeWorking(true);
    if (!volumeCloud_) volumeCloud_ = std::make_shared<const ColorCloud>(*cloud());
    if (!volumeReference_ && referenceCloud()) volumeReference_ = std::make_shared<const ReferenceCloud>(*referenceCloud());
    std::shared_ptr<const ColorCloud> points = volumeCloud_;
    std::shared_ptr<const ReferenceCloud> reference = showReference() ? volumeReference_ : nullptr;
    const std::optional<GamutHull> hull = gamutHull();
    const VolumeCamera camera = volumeCamera();
    const bool ghost = showBeforeCloud();
    const double scale = backingScale_ > 0 ? backingScale_ : 2;
    const int width = int(scale * volumeSize().width), height = int(scale * volumeSize().height);
    QPointer<AppModel> self(this);
    scheduler_->run<QImage>(
        TaskPriority::userInitiated,
        [points, reference, hull, camera, ghost, width, height, convert = volumeConversion_] {
            QImage image = volumeImageOf(VolumeRenderer::render(*points, camera, ghost, width, height,
                                                                reference.get(), hull ? &*hull : nullptr));
            return convert && !image.isNull() ? convert(image) : image;
        },
        [self](TaskResult<QImage> done) {
            if (!self) return;
            AppModel& m = *self;
            m.setVolumeWorking(false);
            m.setVolumeImage(done.value ? std::move(*done.value) : QImage());
            m.setVolumeGPUFrames(m.volumeGPUFrames() + 1);
            if (m.volumeAgain()) {
                m.setVolumeAgain(false);
                m.requestVolumeRender();
            }
        });
}

void AppModel::setVolumeSize(Size size) {
    if (!(size.width > 10 && size.height > 10) || size == volumeSize()) return;
    storeVolumeSize(size);
    requestVolumeRender();
}

std::optional<std::filesystem::path> AppModel::proofProfilePath() const {
    std::string json;
    if (auto text = defaults_->text("proof.settings")) json = *text;
    else if (auto data = defaults_->data("proof.settings")) json.assign(data->begin(), data->end());
    if (json.empty()) return std::nullopt;
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object() || !doc.contains("profilePath") || !doc["profilePath"].is_string()) return std::nullopt;
    const std::string path = doc["profilePath"].get<std::string>();
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

void AppModel::setGamutWall(GamutWall wall) {
    storeGamutWall(wall);
    setGamutHull(std::nullopt);
    setGamutOutside(std::nullopt);
    // Every choice outdates the hulls still being built, also one for the same wall made
    // from a printer profile chosen before.
    const int generation = gamutGeneration() + 1;
    setGamutGeneration(generation);
    if (wall == GamutWall::none) {
        setCloudVersion(cloudVersion() + 1);
        requestVolumeRender();
        return;
    }
    const auto profile = wall == GamutWall::print ? proofProfilePath() : std::nullopt;
    QPointer<AppModel> self(this);
    scheduler_->run<std::optional<GamutHull>>(
        TaskPriority::userInitiated, [wall, profile] { return GamutHull::make(wall, profile); },
        [self, wall, generation](TaskResult<std::optional<GamutHull>> done) {
            if (!self) return;
            AppModel& m = *self;
            if (m.gamutWall() != wall || m.gamutGeneration() != generation) return;
            std::optional<GamutHull> hull = done.value ? std::move(*done.value) : std::nullopt;
            const bool none = !hull;
            m.setGamutHull(std::move(hull));
            if (none && wall == GamutWall::print) m.showToast("Choose a print profile in soft proofing (S) first.");
            m.setCloudVersion(m.cloudVersion() + 1);
            m.updateGamutCount();
            m.requestVolumeRender();
        });
}

void AppModel::updateGamutCount() {
    if (!gamutHull() || !cloud() || cloud()->after.empty()) {
        setGamutOutside(std::nullopt);
        return;
    }
    const GamutHull& hull = *gamutHull();
    std::size_t outside = 0;
    for (const Vec3& c : cloud()->after) outside += hull.isOutside(c) ? 1 : 0;
    setGamutOutside(double(outside) / double(cloud()->after.size()));
}

void AppModel::lassoSelect(const std::vector<Point>& polygon, const VolumeProjection& projection) {
    if (!cloud() || polygon.size() < 3) return;
    std::vector<int> chosen = LassoGeometry::choose(cloud()->after, polygon, projection);
    if (chosen.empty()) {
        clearLasso();
        return;
    }
    std::vector<Vec3> inputs;
    inputs.reserve(chosen.size());
    for (int i : chosen)
        if (std::size_t(i) < cloud()->input.size()) inputs.push_back(cloud()->input[std::size_t(i)]);
    setLassoIndices(std::move(chosen));
    setLassoRange(LassoGeometry::rangeCube(inputs, 33));
    requestRender();
}

namespace {

// The centre of the chosen colours and the reach round it; none without a choice.
struct Reach {
    Vec3 centre;
    LassoGeometry::Widths widths;
};
std::optional<Reach> chosenReach(const AppModel& m) {
    if (!m.cloud() || !m.lassoIndices()) return std::nullopt;
    const auto stats = LassoGeometry::stats(*m.cloud(), *m.lassoIndices());
    if (!stats) return std::nullopt;
    return Reach{stats->centre, LassoGeometry::widths(*stats)};
}

}  // namespace

void AppModel::pinLasso() {
    const auto reach = chosenReach(*this);
    if (!reach) return;
    const auto& stats = reach;
    const auto& w = reach->widths;
    ColorPin pin;
    pin.l = stats->centre[0];
    pin.c = stats->centre[1];
    pin.h = stats->centre[2];
    pin.hueWidth = w.hue;
    pin.chromaWidth = w.chroma;
    pin.lightWidth = w.light;
    pin.softness = 60;
    const Uuid id = pin.id;
    applyTarget([&](ColorEdit& c) { c.pins.push_back(pin); });
    setSelectedPinID(id);
    clearLasso();
    showToast("Pinned the chosen colours: drag the pin to change them");
}

void AppModel::maskLasso() {
    const auto reach = chosenReach(*this);
    if (!reach) return;
    const auto& stats = reach;
    const auto& w = reach->widths;
    MaskPart part(MaskPart::Kind::colour);
    part.feather = 50;
    part.l = stats->centre[0];
    part.c = stats->centre[1];
    part.h = stats->centre[2];
    part.hueWidth = w.hue;
    part.chromaWidth = w.chroma;
    part.lightWidth = w.light;
    part.near = 0;
    part.far = 40;
    MaskLayer layer;
    layer.name = "Chosen colours";
    layer.parts = {part};
    commit();
    EditSettings s = settings();
    s.masks.push_back(layer);
    setSettings(s);
    commit();
    setSelectedMaskID(layer.id);
    clearLasso();
    setTab(PanelTab::masks);
    showToast("Made a mask of the chosen colours");
}

void AppModel::matchReference(const QUrl& url) {
    if (!proxy() || !frameInfo() || matching()) return;
    setMatching(true);
    EditSettings base = settings();
    base.colour.pins.clear();
    base.colour.curves = HueCurves{};
    base.colour.harmony = Harmony{};
    base.colour.skinEven = 0;
    base.masks.clear();
    struct Job {
        std::shared_ptr<Engine> engine;
        QUrl url;
        ImageRef proxy;
        EditSettings base;
        std::optional<Look> look;
        SourceInfo info;
        std::optional<DecodeKey> decoded;
        ColorEdit colour;
    };
    auto job = std::make_shared<Job>(Job{engine_, url, proxy(), base, look(settings().lookID), *frameInfo(),
                                         proxyDecoded(), settings().colour});
    const bool toneEdited = !settings().curve.isNeutral();
    const LoadToken token = loadToken_;
    struct Found {
        ReferenceCloud cloud;
        ReferenceMatch::Result match;
    };
    QPointer<AppModel> self(this);
    scheduler_->run<std::optional<Found>>(
        TaskPriority::userInitiated,
        [job]() -> std::optional<Found> {
            DecodeKey key;
            key.noiseReduction = 0;
            key.lensCorrection = true;
            std::optional<Image> ref;
            try {
                ref = Decoding::makeProxy(job->url, 900, key, 0);
            } catch (const std::exception&) {
            }
            if (!ref || ref->empty()) return std::nullopt;
            const Cubes cubes = job->engine->cubes(job->base, job->look ? &*job->look : nullptr, nullptr);
            const auto picture = job->engine->process(*job->proxy, job->base, cubes, job->info, job->decoded);
            const auto source = picture ? Offscreen::labSamples(*picture) : std::vector<std::array<double, 3>>{};
            const auto reference = Offscreen::labSamples(*ref);
            const auto stage = ColorStage::make(job->colour);
            Found found;
            found.match = ReferenceMatch::make(source, reference, stage ? &*stage : nullptr, 0.75);
            found.cloud = ReferenceMatch::cloud(job->url.fileName().toStdString(), reference);
            return found;
        },
        [self, token, toneEdited](TaskResult<std::optional<Found>> done) {
            if (!self) return;
            AppModel& m = *self;
            m.setMatching(false);
            // The match was made of another photo's colours: it must not reach this one's edit.
            if (m.loadToken_ != token) return;
            if (!done.value || !*done.value) {
                m.showToast("Couldn't read that photo.");
                return;
            }
            Found& f = **done.value;
            m.setReferenceCloud(std::move(f.cloud));
            m.setShowReference(true);
            m.setColourTarget(std::nullopt);
            m.commit();
            EditSettings s = m.settings();
            auto& pins = s.colour.pins;
            pins.erase(std::remove_if(pins.begin(), pins.end(), ReferenceMatch::isMatchPin), pins.end());
            pins.insert(pins.end(), f.match.pins.begin(), f.match.pins.end());
            const bool curve = !toneEdited && f.match.curve;
            if (curve) s.curve.master = *f.match.curve;
            m.setSettings(s);
            m.commit();
            m.setTab(PanelTab::colour);
            const std::size_t n = f.match.pins.size();
            m.showToast("Matched with " + std::to_string(n) + " pin" + (n == 1 ? "" : "s") +
                        (curve ? " and a tone curve" : "") + ". Every part stays editable.");
        });
}

}  // namespace k58
