// The colour volume's side of the model: its CPU picture, one drawing at a time; the gamut
// wall and the share of colours outside it; the lasso choice and what is made of it; and
// matching the photo's colours to a reference photo.
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_tab.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/colour_model.h"
#include "model/match_model.h"
#include "model/masks_calls.h"
#include "model/looks_calls.h"

#include <array>
#include <cstring>
#include <mutex>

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
#include "platform/json_text.h"
#include "platform/parallel.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_requests.h"
#include "model/model_requests.h"

namespace k58 {

// The kept drawing and the pictures made of it, two in turn: a picture handed out is never
// written while a holder has it, and the next one is brought up to date by copying only what
// the drawings since its last turn wrote.
struct KeptVolumeDrawing {
    // Held by drawVolume from the drawing until the picture is handed out, so it guards the two
    // pictures and the turn as well as the canvas.
    std::mutex lock;
    VolumeCanvas drawing;
    struct Handed {
        // Shared with each QImage made of it: a use count of 1 means that only this record still
        // holds the words and they may be written.
        std::shared_ptr<std::vector<std::uint32_t>> words;
        int width = 0, height = 0;
        std::vector<std::uint64_t> stale;  // as VolumeCanvas::redrawnBlocks gives them
    };
    std::array<Handed, 2> handed;
    std::size_t next = 0;
};

namespace {

// Gives a null image both when there is no picture and when the image can't be allocated; callers
// test for that.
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

// The kept drawing's picture as a picture of its own, in the format the conversion makes
// (the words are already the screen's): one of the two handed out in turn that no one holds
// any more, brought up to date, else a new one.
QImage handOut(KeptVolumeDrawing& kept, QImage::Format format) {
    // The caller must hold kept.lock, since this reads the canvas and changes both records and the
    // turn.
    const VolumeCanvas& drawing = kept.drawing;
    const VolumePicture& pic = drawing.picture();
    const std::vector<std::uint64_t>& wrote = drawing.redrawnBlocks();
    // Each drawing's blocks are added to both pictures' lists, because a picture may sit out
    // several turns. If block 3 is written in one drawing and block 5 in the next, a picture that
    // missed both copies both. A list of another length belongs to another block grid, so those
    // words are dropped and made anew.
    for (auto& h : kept.handed)
        if (h.stale.size() == wrote.size())
            for (std::size_t b = 0; b < wrote.size(); ++b) h.stale[b] |= wrote[b];
        else
            h.words.reset();
    std::size_t at = kept.next;
    // The picture whose turn it is may still be on show; then the other one is tried, 1 - at
    // turning 0 into 1 and 1 into 0.
    if (kept.handed[at].words && kept.handed[at].words.use_count() > 1) at = 1 - at;
    KeptVolumeDrawing::Handed& h = kept.handed[at];
    const std::size_t count = std::size_t(pic.width) * std::size_t(pic.height);
    // A full copy is needed when both pictures are held, when there are no words yet, or when the
    // size changed. Replacing the pointer does not disturb a holder: the old words live on until
    // its image lets go of them.
    if (!h.words || h.words.use_count() > 1 || h.width != pic.width || h.height != pic.height ||
        h.words->size() != count) {
        h.words = std::make_shared<std::vector<std::uint32_t>>(pic.pixels);
        h.width = pic.width;
        h.height = pic.height;
    } else {
        std::uint32_t* to = h.words->data();
        const std::uint32_t* from = pic.pixels.data();
        // Runs end before x1. In a picture 800 wide, a run at y 2 from 16 to 32 starts at word
        // 1616 and copies 16 words, or 64 bytes.
        drawing.eachRun(h.stale, [&](int y, int x0, int x1) {
            const std::size_t at = std::size_t(y) * std::size_t(pic.width) + std::size_t(x0);
            std::memcpy(to + at, from + at, std::size_t(x1 - x0) * 4);
        });
    }
    // Only this picture is now up to date; the other keeps its list until its own turn.
    h.stale.assign(wrote.size(), 0);
    kept.next = 1 - at;
    using Words = std::shared_ptr<std::vector<std::uint32_t>>;
    // QImage does not own a buffer it is built on, so a shared pointer on the heap keeps the words
    // alive, and the cleanup function deletes it when the last copy of the image goes. Until then
    // the use count stays above 1, which keeps later drawings from writing into the words.
    auto* hold = new Words(h.words);
    QImage image(reinterpret_cast<uchar*>(h.words->data()), pic.width, pic.height, pic.width * 4,
                 format, [](void* held) { delete static_cast<Words*>(held); }, hold);
    // A null image never runs the cleanup, so the hold is released here.
    if (image.isNull()) delete hold;
    return image;
}

}  // namespace

// Gathers all that a drawing needs apart from the cloud, as values and shared pointers, so that
// drawVolume can run on another thread without reading the model. Gives null away from the Colour
// tab and while the GPU draws the volume. Each frame made takes the next order number, by which
// volumeDrawn tells late pictures from new ones.
std::shared_ptr<const ColourModel::VolumeFrame> ColourModel::volumeFrame() {
    if (core_calls::tab(m_) != PanelTab::colour || volumeGPUActive()) return nullptr;
    // Copied once into a shared constant object, so later frames pass a pointer instead of copying
    // the whole reference cloud.
    if (!volumeReference_ && referenceCloud()) volumeReference_ = std::make_shared<const ReferenceCloud>(*referenceCloud());
    auto frame = std::make_shared<VolumeFrame>();
    frame->reference = showReference() ? volumeReference_ : nullptr;
    frame->hull = gamutHull();
    frame->camera = volumeCamera();
    frame->ghost = showBeforeCloud();
    // A backing scale that is not positive counts as 2: a volume of 400 by 300 is then drawn at
    // 800 by 600 pixels.
    const double scale = core_calls::renderModel(m_).backingScale_ > 0 ? core_calls::renderModel(m_).backingScale_ : 2;
    frame->width = int(scale * volumeSize().width);
    frame->height = int(scale * volumeSize().height);
    frame->convert = volumeConversion_;
    frame->convertKey = volumeConversionKey_;
    if (!keptVolume_) keptVolume_ = std::make_shared<KeptVolumeDrawing>();
    frame->kept = keptVolume_;
    frame->order = ++volumeOrder_;
    return frame;
}

// Draws on a canvas and converts only the words the canvas passes to map, instead of the whole
// picture. Where the conversion can't work on loose words, it falls back to a full render that is
// converted as one image. A failed drawing gives a null image.
QImage ColourModel::drawVolume(const ColorCloud& cloud, const VolumeFrame& f, const CloudChanges* since) {
    const auto whole = [&] {
        QImage image = volumeImageOf(VolumeRenderer::render(cloud, f.camera, f.ghost, f.width, f.height, f.reference.get(),
                                                            f.hull ? &*f.hull : nullptr));
        return f.convert && !image.isNull() ? f.convert(image) : image;
    };
    // What the conversion makes of a picture: its format, colour space and marks, from one pixel.
    QImage shape(1, 1, QImage::Format_RGBA8888_Premultiplied);
    shape.fill(0);
    shape.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    if (f.convert) shape = f.convert(shape);
    // Converted words are copied back over the originals, which needs a conversion that keeps the
    // size and 32 bits a pixel.
    if (shape.size() != QSize(1, 1) || shape.depth() != 32) return whole();

    // The kept drawing when no other drawing holds it, else one of this frame's own.
    std::unique_lock<std::mutex> hold;
    VolumeCanvas own(false);
    VolumeCanvas* drawing = &own;
    if (f.kept) {
        // Tries the lock without waiting, so a drawing that finds the canvas taken goes on with
        // its own. The lock then stays held to the end of the function, as handOut needs it too.
        hold = std::unique_lock<std::mutex>(f.kept->lock, std::try_to_lock);
        if (hold.owns_lock()) drawing = &f.kept->drawing;
    }
    bool mapped = true;
    VolumeCanvas::MapWords map;
    if (f.convert)
        map = [&](std::vector<std::uint32_t>& words) {
            // After one failure the remaining calls do nothing, since the whole drawing is
            // discarded below.
            if (!mapped || words.empty()) return;
            constexpr std::size_t across = 1024;
            // The words are laid out as an image 1024 across, because the conversion takes images.
            // 2500 words make 3 rows with 452 in the last; 500 words make one row 500 wide.
            const int w = int(std::min(words.size(), across)), h = int((words.size() + across - 1) / across);
            QImage strip(w, h, QImage::Format_RGBA8888_Premultiplied);
            if (strip.isNull()) {
                mapped = false;
                return;
            }
            // The last row may be only partly filled, and the conversion reads all of it.
            strip.fill(0);
            for (int y = 0; y < h; ++y)
                std::memcpy(strip.scanLine(y), words.data() + std::size_t(y) * across,
                            4 * std::min(across, words.size() - std::size_t(y) * across));
            strip.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
            const QImage out = f.convert(strip);
            // Every word ends up in one picture declared with the probe's format, so a strip that
            // comes back in another format or size can't be used.
            if (out.size() != strip.size() || out.format() != shape.format()) {
                mapped = false;
                return;
            }
            for (int y = 0; y < h; ++y)
                std::memcpy(words.data() + std::size_t(y) * across, out.constScanLine(y),
                            4 * std::min(across, words.size() - std::size_t(y) * across));
        };
    if (!drawing->draw(cloud, f.camera, f.ghost, f.width, f.height, f.reference.get(), f.hull ? &*f.hull : nullptr, map,
                       f.convertKey, since))
        return {};
    if (!mapped) {
        // The canvas now holds words that were not all converted. Forgetting them keeps the next
        // drawing from building on them.
        drawing->forget();
        return whole();
    }
    const VolumePicture& pic = drawing->picture();
    // Only pixel words went through the canvas, so the colour space and text marks that the
    // conversion sets are taken over from the one-pixel probe.
    const auto marked = [&](QImage image) {
        image.setColorSpace(shape.colorSpace());
        for (const QString& key : shape.textKeys()) image.setText(key, shape.text(key));
        return image;
    };
    // The kept canvas goes on being drawn on after this, so its picture has to leave as a separate
    // copy.
    if (drawing != &own) return marked(handOut(*f.kept, shape.format()));
    QImage image(pic.width, pic.height, shape.format());
    if (image.isNull()) return {};
    // Taken once before the threads start, because bits() may detach the image.
    uchar* bits = image.bits();
    const std::size_t stride = std::size_t(image.bytesPerLine());
    constexpr std::size_t blocks = 16;
    parallelFor(blocks, [&](std::size_t b) {
        // The bounds are whole-number fractions of the height, so the blocks cover each row once
        // and no two threads write the same one. With 100 rows, block 0 has rows 0 to 5, block 1
        // rows 6 to 11 and the last block rows 93 to 99.
        for (std::size_t y = std::size_t(pic.height) * b / blocks; y < std::size_t(pic.height) * (b + 1) / blocks; ++y)
            std::memcpy(bits + y * stride, pic.pixels.data() + y * std::size_t(pic.width), std::size_t(pic.width) * 4);
    });
    return marked(std::move(image));
}

void ColourModel::volumeDrawn(QImage image, std::uint64_t order, bool leadsNewColours) {
    // Pictures can finish out of order. Once order 7 is shown, a late 6 is dropped rather than
    // putting an older view back.
    if (order > volumeShownOrder_) {
        volumeShownOrder_ = order;
        setVolumeImage(std::move(image));
        setVolumeGPUFrames(volumeGPUFrames() + 1);
    }
    // If a newer frame was made in the meantime, the new colours are drawn again for it, whether
    // or not this picture was shown.
    if (leadsNewColours && order != volumeOrder_) requestVolumeRender();
}

// One drawing runs at a time. Requests that come in meanwhile only set a flag, so three of them
// lead to a single further drawing, made with the camera and size of that later moment. The log
// counts every call, also those that draw nothing.
void ColourModel::requestVolumeRender() {
    ++core_calls::requestLog(m_).volumeRender;
    if (core_calls::tab(m_) != PanelTab::colour) return;
    if (!cloud() || cloud()->after.empty() || volumeGPUActive()) return;
    if (volumeWorking()) {
        setVolumeAgain(true);
        return;
    }
    setVolumeWorking(true);
    // The worker gets a shared constant copy, so the model can replace its cloud while the drawing
    // runs. The copy is made only when none is kept.
    if (!volumeCloud_) volumeCloud_ = std::make_shared<const ColorCloud>(*cloud());
    std::shared_ptr<const ColorCloud> points = volumeCloud_;
    // Can't be null here: the tab and GPU checks above are the ones volumeFrame makes, and the
    // completion relies on that when it reads the order.
    std::shared_ptr<const VolumeFrame> frame = volumeFrame();
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<QImage>(
        TaskPriority::userInitiated, [points, frame] { return drawVolume(*points, *frame); },
        [self, order = frame->order](TaskResult<QImage> done) {
            if (!self) return;
            ModelState& m = *self;
            // Cleared first, whether or not the drawing succeeded; otherwise the request below
            // would only set the flag again and nothing would be drawn.
            core_calls::colourModel(m).setVolumeWorking(false);
            core_calls::colourModel(m).volumeDrawn(done.value ? std::move(*done.value) : QImage(), order, false);
            if (core_calls::colourModel(m).volumeAgain()) {
                core_calls::colourModel(m).setVolumeAgain(false);
                core_calls::colourModel(m).requestVolumeRender();
            }
        });
}

void ColourModel::setVolumeSize(Size size) {
    // A side of 10 or less is ignored, so 10 by 300 leaves the last size in place, and an
    // unchanged size costs no drawing.
    if (!(size.width > 10 && size.height > 10) || size == volumeSize()) return;
    storeVolumeSize(size);
    requestVolumeRender();
}

std::optional<std::filesystem::path> RenderModel::proofProfilePath() const {
    std::string json;
    // The settings may be stored as text or as bytes; the text wins when both exist.
    if (auto text = core_calls::defaults(m_).text("proof.settings")) json = *text;
    else if (auto data = core_calls::defaults(m_).data("proof.settings")) json.assign(data->begin(), data->end());
    if (json.empty()) return std::nullopt;
    const auto doc = parseJsonTextOrDiscarded(json);
    // The key is checked before it is read, because looking up a missing key in a constant JSON
    // object is undefined. Broken JSON, a missing or non-text path and an empty path all count as
    // no profile.
    if (!doc.is_object() || !doc.contains("profilePath") || !doc["profilePath"].is_string()) return std::nullopt;
    const std::string path = doc["profilePath"].get<std::string>();
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}

void ColourModel::setGamutWall(GamutWall wall) {
    storeGamutWall(wall);
    // The old hull and share go at once, so neither stands beside the newly chosen wall while its
    // hull is being built.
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
    // Read here and not in the job, because it goes through the model's stored settings.
    const auto profile = wall == GamutWall::print ? core_calls::renderModel(m_).proofProfilePath() : std::nullopt;
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::optional<GamutHull>>(
        TaskPriority::userInitiated, [wall, profile] { return GamutHull::make(wall, profile); },
        [self, wall, generation](TaskResult<std::optional<GamutHull>> done) {
            if (!self) return;
            ModelState& m = *self;
            // The wall alone is not enough: if print is chosen twice, as generations 4 and 5, the
            // hull of 4 has the right wall but may come from the former profile, and is dropped.
            if (core_calls::colourModel(m).gamutWall() != wall || core_calls::colourModel(m).gamutGeneration() != generation) return;
            std::optional<GamutHull> hull = done.value ? std::move(*done.value) : std::nullopt;
            const bool none = !hull;
            core_calls::colourModel(m).setGamutHull(std::move(hull));
            if (none && wall == GamutWall::print) core_calls::showToast(m, "Choose a print profile in soft proofing (S) first.");
            core_calls::colourModel(m).setCloudVersion(core_calls::colourModel(m).cloudVersion() + 1);
            // Has to follow setGamutHull, as the share is counted against the hull now in the
            // model.
            core_calls::colourModel(m).updateGamutCount();
            core_calls::colourModel(m).requestVolumeRender();
        });
}

// Gives a share from 0 to 1: 30 of 1200 colours outside is 0.025. Without a hull or colours the
// result is nullopt, which stays distinct from a true 0 and avoids dividing by zero.
void ColourModel::updateGamutCount() {
    if (!gamutHull() || !cloud() || cloud()->after.empty()) {
        setGamutOutside(std::nullopt);
        return;
    }
    const GamutHull& hull = *gamutHull();
    std::size_t outside = 0;
    for (const Vec3& c : cloud()->after) outside += hull.isOutside(c) ? 1 : 0;
    setGamutOutside(double(outside) / double(cloud()->after.size()));
}

void ColourModel::lassoSelect(const std::vector<Point>& polygon, const VolumeProjection& projection) {
    // Fewer than three points enclose no area, so the present choice is left alone; a real outline
    // with no colours in it clears the choice instead.
    if (!cloud() || polygon.size() < 3) return;
    std::vector<int> chosen = LassoGeometry::choose(cloud()->after, polygon, projection);
    if (chosen.empty()) {
        clearLasso();
        return;
    }
    // Colours are picked by where they lie after the grade, but the range is built from the input
    // colours at the same indices. The bounds check leaves out an index with no input colour.
    std::vector<Vec3> inputs;
    inputs.reserve(chosen.size());
    for (int i : chosen)
        if (std::size_t(i) < cloud()->input.size()) inputs.push_back(cloud()->input[std::size_t(i)]);
    setLassoIndices(std::move(chosen));
    setLassoRange(LassoGeometry::rangeCube(inputs, 33));
    core_calls::renderModel(m_).requestRender();
}

namespace {

// The centre of the chosen colours and the reach round it; none without a choice.
struct Reach {
    Vec3 centre;
    LassoGeometry::Widths widths;
};
// Gives nullopt without a cloud, a choice or statistics for it, and pinLasso and maskLasso then
// leave the edit untouched.
std::optional<Reach> chosenReach(const ModelState& m) {
    if (!core_calls::colourModel(m).cloud() || !core_calls::colourModel(m).lassoIndices()) return std::nullopt;
    const auto stats = LassoGeometry::stats(*core_calls::colourModel(m).cloud(), *core_calls::colourModel(m).lassoIndices());
    if (!stats) return std::nullopt;
    return Reach{stats->centre, LassoGeometry::widths(*stats)};
}

// The chosen colours' middle and widths, on a pin or a colour part of a mask.
template <class Target>
void takeReach(Target& target, const Reach& reach) {
    // ColorPin and MaskPart share these field names, which lets one template fill either.
    target.l = reach.centre[0];
    target.c = reach.centre[1];
    target.h = reach.centre[2];
    target.hueWidth = reach.widths.hue;
    target.chromaWidth = reach.widths.chroma;
    target.lightWidth = reach.widths.light;
}

}  // namespace

void ColourModel::pinLasso() {
    const auto reach = chosenReach(m_);
    if (!reach) return;
    ColorPin pin;
    takeReach(pin, *reach);
    pin.softness = 60;
    // The list gets a copy of the pin, so the pin is selected by id, and only once the edit holds
    // it.
    const Uuid id = pin.id;
    applyTarget([&](ColorEdit& c) { c.pins.push_back(pin); });
    setSelectedPinID(id);
    // The choice can go only now, since chosenReach was worked out from it.
    clearLasso();
    core_calls::showToast(m_, "Pinned the chosen colours: drag the pin to change them");
}

void ColourModel::maskLasso() {
    const auto reach = chosenReach(m_);
    if (!reach) return;
    MaskPart part(MaskPart::Kind::colour);
    part.feather = 50;
    takeReach(part, *reach);
    part.near = 0;
    part.far = 40;
    MaskLayer layer;
    layer.name = "Chosen colours";
    layer.parts = {part};
    // The new layer goes into the settings between two commits, before its id is selected, so the
    // selection names a layer that exists.
    core_calls::editModel(m_).commit();
    EditSettings s = core_calls::settings(m_);
    s.masks.push_back(layer);
    core_calls::setSettings(m_, s);
    core_calls::editModel(m_).commit();
    masks_calls::setSelectedMaskID(m_, layer.id);
    clearLasso();
    core_calls::setTab(m_, PanelTab::masks);
    core_calls::showToast(m_, "Made a mask of the chosen colours");
}

void MatchModel::matchReference(const QUrl& url) {
    // Needs a loaded photo, and runs one match at a time.
    if (!core_calls::proxy(m_) || !core_calls::frameInfo(m_) || looks_calls::matching(m_)) return;
    looks_calls::setMatching(m_, true);
    // The match is measured on the photo without its pins, hue curves, harmony, skin evening and
    // masks. Only this copy is stripped; the user's edit stays as it is while the job runs.
    EditSettings base = core_calls::settings(m_);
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
    // The colour taken along comes from the live settings, not from the stripped base, so the
    // stage built from it in the job still has the pins and curves.
    auto job = std::make_shared<Job>(Job{core_calls::engine(m_), url, core_calls::proxy(m_), base, core_calls::look(m_, core_calls::settings(m_).lookID), *core_calls::frameInfo(m_),
                                         core_calls::proxyDecoded(m_), core_calls::settings(m_).colour});
    // Noted before the job starts: a tone curve that is already edited is not replaced by the
    // match.
    const bool toneEdited = !core_calls::settings(m_).curve.isNeutral();
    const LoadToken token = core_calls::loadToken(m_);
    struct Found {
        ReferenceCloud cloud;
        ReferenceMatch::Result match;
    };
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::optional<Found>>(
        TaskPriority::userInitiated,
        [job]() -> std::optional<Found> {
            DecodeKey key;
            key.noiseReduction = 0;
            key.lensCorrection = true;
            std::optional<Image> ref;
            // A photo that can't be decoded ends as an empty result, which the completion turns
            // into a message.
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
            ModelState& m = *self;
            // Cleared before the photo is checked, or a change of photo during the job would leave
            // the flag set and block every later match.
            looks_calls::setMatching(m, false);
            // The match was made of another photo's colours: it must not reach this one's edit.
            if (core_calls::loadToken(m) != token) return;
            if (!done.value || !*done.value) {
                core_calls::showToast(m, "Couldn't read that photo.");
                return;
            }
            Found& f = **done.value;
            core_calls::colourModel(m).setReferenceCloud(std::move(f.cloud));
            core_calls::colourModel(m).setShowReference(true);
            // The pins go into the main grade, so the Colour tab is turned to it and shows the
            // edit that was changed.
            core_calls::colourModel(m).setColourTarget(std::nullopt);
            core_calls::editModel(m).commit();
            EditSettings s = core_calls::settings(m);
            auto& pins = s.colour.pins;
            // Only pins from an earlier match are taken out. Pins made by hand stay, and matching
            // again replaces the last result instead of piling up on it.
            pins.erase(std::remove_if(pins.begin(), pins.end(), ReferenceMatch::isMatchPin), pins.end());
            pins.insert(pins.end(), f.match.pins.begin(), f.match.pins.end());
            const bool curve = !toneEdited && f.match.curve;
            if (curve) s.curve.master = *f.match.curve;
            core_calls::setSettings(m, s);
            core_calls::editModel(m).commit();
            core_calls::setTab(m, PanelTab::colour);
            const std::size_t n = f.match.pins.size();
            core_calls::showToast(m, "Matched with " + std::to_string(n) + " pin" + (n == 1 ? "" : "s") +
                        (curve ? " and a tone curve" : "") + ". Every part stays editable.");
        });
}

}  // namespace k58
