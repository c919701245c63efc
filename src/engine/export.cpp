// Export of one still: decoded only as large as the output needs, rendered through the
// whole pipeline, converted and written under a temporary name, then moved into place.
#include "colour/palette.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/banded_film.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/unity_palette.h"
#include "engine/export_metadata.h"
#include "engine/export_options.h"
#include "engine/geometry.h"
#include "engine/hdr_gain.h"
#include "engine/output_sharpen.h"
#include "engine/sharpening.h"
#include "engine/stage_runner.h"
#include "engine/vision_masks.h"
#include "engine/watermark.h"
#include "engine/white_balance.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/large_buffer_reuse.h"
#include "platform/metadata.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <optional>
#include <string_view>
#include <thread>

#include <QUrl>
#include <tbb/task_arena.h>

namespace k58 {

namespace {

ColourSpace colourSpace(PixelSpace p) {
    switch (p) {
    case PixelSpace::displayP3: return ColourSpace::displayP3;
    case PixelSpace::adobeRGB: return ColourSpace::adobeRGB;
    case PixelSpace::linear: return ColourSpace::linearSRGB;
    case PixelSpace::sRGB: return ColourSpace::sRGB;
    }
    return ColourSpace::sRGB;
}

// What of the source's metadata an export carries: EXIF (with GPS), IPTC and XMP (keywords,
// rating, label, IPTC Core, camera fields), upright, with the software named. The writer
// leaves out what describes the source's own pixels.
Metadata carriedMetadata(const QUrl& source) {
    Metadata md = readMetadata(pathOfUrl(source));
    if (md.empty()) return md;
    md.setText("Exif.Image.Orientation", "1");
    md.setText("Exif.Image.Software", "K-58");
    return md;
}

std::atomic<std::uint64_t> bandedAbove{100'000'000};

// The stages that read only their own pixel, whatever the picture's size and place: a band
// of rows renders through them exactly as it would inside the whole frame.
bool readsOnlyItsPixel(std::string_view stage) {
    return stage == "white balance and exposure" || stage == "colour cubes";
}

// The rows each side of a band that the stages that ran read beyond it, for the band to come
// out as it would inside the whole frame (each stage's reach added to the ones before it);
// none when some stage cannot be run in bands. The film stages that read the whole frame
// gather it first (banded_film.h).
std::optional<int> bandReach(const StageLog& log, const EditSettings& recipe, Extent frame) {
    const double unit = frame.longEdge() / Engine::referenceLongEdge;
    int reach = 0;
    for (const StageLog::Entry& e : log.stages) {
        if (readsOnlyItsPixel(e.stage) || e.stage == "halation" || e.stage == "vignette") continue;
        if (e.stage == "sharpening") {
            const auto sharpening = sharpeningReach(frame);
            if (!sharpening) return std::nullopt;
            reach += *sharpening;
        } else if (e.stage == "halation glow") {
            const BandedHalation halation(recipe, frame, unit);
            if (!halation.bandable()) return std::nullopt;
            reach += halation.reach();
        } else if (e.stage == "grain") {
            const BandedGrain grain(recipe, frame, unit);
            if (!grain.bandable()) return std::nullopt;
            reach += grain.reach();
        } else {
            return std::nullopt;
        }
    }
    return reach;
}

// Bytes a written picture holds beside its source while it is encoded, by format: the
// output samples (RGBA of 8 bits, 16 for TIFF), or for JPEG its coefficients.
std::uint64_t outputBytesPerPixel(const ExportOptions& options) {
    switch (options.format) {
    case ExportFormat::tiff: return 8;
    case ExportFormat::jpeg: return 6;
    case ExportFormat::png:
    case ExportFormat::heic: return options.bitDepth.value_or(8) > 8 ? 8 : 4;
    }
    return 8;
}

WriteOptions writeOptions(const QUrl& source, const ExportOptions& options,
                          std::optional<PixelSpace> colorSpaceOverride, const ExportMetadata* metadata) {
    WriteOptions w;
    w.format = imageFormat(options.format);
    w.colourSpace = colorSpaceOverride ? colourSpace(*colorSpaceOverride) : colourSpace(options.colorSpace);
    w.quality = options.quality;
    w.bitDepth = options.bitDepth.value_or(0);
    w.metadata = carriedMetadata(source);
    if (metadata) metadata->apply(w.metadata);
    return w;
}


// The decoded source in the light a raw development with the recipe's exposure gives: the
// engine applies a raw photo's exposure after its decode, and the gain map must follow it
// as the SDR rendering does. Other sources are decoded without exposure, as ever.
Image developedLight(const Image& decoded, const EditSettings& recipe, const SourceInfo& info,
                     const std::optional<DecodeKey>& key) {
    const double stops = recipe.exposure - (key ? key->exposure : 0);
    if (!info.isRAW || stops == 0 || !std::isfinite(stops)) return decoded;
    const double e = std::exp2(stops);
    return underBaseContrast(info, key) ? gainedBeneathBaseContrast(decoded, {e, e, e}) : gained(decoded, {e, e, e});
}

}  // namespace

void Engine::setBandedExportAbove(std::uint64_t pixels) { bandedAbove = pixels; }
std::uint64_t Engine::bandedExportAbove() { return bandedAbove; }

std::optional<int> Engine::bandedExportReach(const EditSettings& settings, const Look* look, const SourceInfo& info,
                                             const ExportOptions& options, const Watermark* watermark) const {
    const EditSettings recipe = settings.filmOn ? settings : settings.bypassing(EditSettings::filmSections());
    const int width = int(info.pixelSize.width), height = int(info.pixelSize.height);
    if (options.longEdge || info.isRAW || info.isVideo || width <= 0 || height <= 0 ||
        std::uint64_t(width) * std::uint64_t(height) <= bandedAbove.load())
        return std::nullopt;
    if ((options.hdr.value_or(false) && canBeHDR(options.format)) ||
        (options.sharpenFor && *options.sharpenFor != OutputSharpen::off) ||
        (watermark && watermark->enabled && !watermark->text.empty()) || recipe.colorUnity > 0 ||
        needsFoundMasks(recipe))
        return std::nullopt;
    // Which stages the recipe runs does not hang on the pixels: a tiny picture shows them.
    StageLog log;
    ProcessOptions probing;
    probing.log = &log;
    if (!process(Image::constant({4, 4}, 0.5f, 0.5f, 0.5f), recipe, cubes(recipe, look, nullptr), info, std::nullopt,
                 probing))
        return std::nullopt;
    return bandReach(log, recipe, Extent{width, height});
}

std::optional<bool> Engine::exportInBands(const QUrl& source, const EditSettings& recipe, const Look* look, int reach,
                                          const SourceInfo& info, const ExportOptions& options,
                                          const std::filesystem::path& to,
                                          std::optional<PixelSpace> colorSpaceOverride,
                                          const ExportMetadata* metadata, std::stop_token stop) const {
    const Cubes graded = cubes(recipe, look, nullptr);
    const int width = int(info.pixelSize.width), height = int(info.pixelSize.height);
    // Bands of about four million pixels, and several of them even in a small picture.
    const int band = std::clamp(int((std::size_t(1) << 22) / std::size_t(width)), 1, std::max(1, (height + 7) / 8));
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // Beside the source: the output, and a band (with its reach) in floats a few times over;
    // the JPEG encoder asks for strips of about half a million pixels on every thread at once.
    const std::uint64_t bandRows =
        options.format == ExportFormat::jpeg
            ? std::uint64_t(std::max(1, tbb::this_task_arena::max_concurrency())) *
                  std::uint64_t(std::min(band, int((std::size_t(1) << 19) / std::size_t(width)) + 16) + 2 * reach)
            : std::uint64_t(band + 2 * reach);
    const std::uint64_t beside =
        pixels * outputBytesPerPixel(options) + bandRows * std::uint64_t(width) * 16 * 4;
    std::optional<StoredImage> stored = readStoredImage(pathOfUrl(source), beside);
    if (!stored || stored->size != Extent{width, height}) return std::nullopt;

    ProcessOptions banded;
    banded.frame = stored->size;
    banded.oneOff = true;
    // A band of the source with `reach` rows each side, rendered in its place.
    const auto render = [&](int y0, int y1, int around, const ProcessOptions& options) -> std::optional<Image> {
        const int r0 = std::max(0, y0 - around), r1 = std::min(height, y1 + around);
        Image slice = Image::uninitialised(Extent{width, r1 - r0});
        stored->rows(r0, r1, slice.mutableData());
        ProcessOptions placed = options;
        placed.frameTop = r0;
        return process(std::move(slice), recipe, graded, info, std::nullopt, placed, stop);
    };

    // The film stages that read the whole frame gather it first, a pass over the bands each.
    std::optional<BandedFilm> film;
    const Extent frame{width, height};
    const double unit = frame.longEdge() / referenceLongEdge;
    const bool halo = recipe.filmOn && halationActive(recipe), grained = recipe.filmOn && grainActive(recipe);
    if (halo || grained) film.emplace();
    if (halo) film->halation.emplace(recipe, frame, unit);
    if (grained) film->grain.emplace(recipe, frame, unit);
    if (film) banded.film = &*film;
    if (film && film->halation && film->halation->gatherRows() > 0) {
        // Bands of whole blocks of the glow's reduction; the scene reads no row around its own.
        const int step = film->halation->gatherRows();
        const int rowsOf = (band + step - 1) / step * step;
        film->pass = BandedFilm::Pass::scene;
        for (int y0 = 0; y0 < height; y0 += rowsOf) {
            film->from = y0, film->to = std::min(height, y0 + rowsOf);
            if (!render(film->from, film->to, 0, banded)) return false;  // stopped
        }
        film->halation->finish();
    }
    if (film && film->grain) {
        film->pass = BandedFilm::Pass::picture;
        for (int y0 = 0; y0 < height; y0 += band) {
            film->from = y0, film->to = std::min(height, y0 + band);
            if (!render(film->from, film->to, reach, banded)) return false;
        }
        film->grain->finish();
    }
    if (film) film->pass = BandedFilm::Pass::render;

    ImageRows rows;
    rows.size = stored->size;
    rows.band = band;
    if (film) {
        // With film, whole bands of about two million pixels, two at a time, whatever the
        // cores: grain and sharpening over a few rows at a time would render their reach,
        // and grain its fields' margins, many times over, and each band in flight holds its
        // stages' pictures (four at a time took a 121-MP frame past 1 GB on four cores or
        // more, for a sixth less wall time).
        rows.band = std::clamp(int((std::size_t(1) << 21) / std::size_t(width)), 16, band);
        rows.bandsAtOnce = 2;
    }
    rows.rows = [&](int y0, int y1, float* dst) {
        if (stop.stop_requested()) return false;
        const int r0 = std::max(0, y0 - reach);
        auto picture = render(y0, y1, reach, banded);
        if (!picture) return false;  // stopped
        if (picture->extent() != Extent{width, std::min(height, y1 + reach) - r0})
            throw QuillfernError("Rendering the export failed.");
        picture->flattenRows(y0 - r0, y1 - r0, dst);
        return true;
    };
    if (stop.stop_requested()) return false;
    return writeImage(rows, to, writeOptions(source, options, colorSpaceOverride, metadata));
}

bool Engine::exportPhoto(const QUrl& source, const EditSettings& settings, const Look* look,
                         const ExportOptions& options, const std::filesystem::path& to,
                         std::optional<PixelSpace> colorSpaceOverride, double time, const Watermark* watermark,
                         const ExportMetadata* metadata, std::stop_token stop) const {
    const EditSettings recipe = settings.filmOn ? settings : settings.bypassing(EditSettings::filmSections());
    const SourceInfo info = SourceInfo::read(source).at(time);
    const DecodeKey key = recipe.decodeKey(info.isRAW);
    const std::optional<DecodeKey> decodedKey = info.isRAW ? std::optional<DecodeKey>(key) : std::nullopt;
    // A watermark that cannot be drawn must not leave an unmarked proof that looks finished.
    if (watermark && watermark->enabled && !watermark->text.empty() && !canDrawWatermarks())
        throw QuillfernError("The watermark couldn't be drawn.");

    if (const auto reach = bandedExportReach(recipe, look, info, options, watermark)) {
        if (auto done = exportInBands(source, recipe, look, *reach, info, options, to, colorSpaceOverride, metadata, stop))
            return *done;
    }

    Image decoded;
    if (!options.longEdge) {
        decoded = Decoding::decode(source, std::nullopt, key, time);
    } else {
        // Sources that give no size decode whole and are scaled after the render.
        const double e = info.pixelSize.width > 0 ? Decoding::decodeLongEdge(info, recipe.crop, *options.longEdge) : 0;
        if (e >= 1) {
            const int edge = int(std::lround(e));
            decoded = Decoding::scaled(Decoding::decode(source, edge, key, time), edge);
        } else {
            decoded = Decoding::decode(source, std::nullopt, key, time);
        }
    }

    const UnityPalette unity = unityPalette(*this, decoded, recipe, info, decodedKey, stop);
    if (!unity.finished || stop.stop_requested()) return false;
    const std::optional<Palette>& palette = unity.palette;
    const Cubes graded = cubes(recipe, look, palette ? &*palette : nullptr);
    // The found masks the recipe needs (subject, sky, people, depth, faces), as the window
    // renders with them; a clip's frames take none.
    ProcessOptions rendering;
    if (!info.isVideo) {
        giveTo(masksFor(recipe, decoded, source), rendering);
        if (stop.stop_requested()) return false;
    }
    // A clip's frame as its export grades it, to the bit.
    rendering.tabledLogDecode = info.isVideo;
    rendering.oneOff = true;
    const bool hdr = options.hdr.value_or(false) && canBeHDR(options.format) && !info.isVideo;
    // Only the gain map reads the source again; otherwise the render may free it early.
    auto rendered = hdr ? process(decoded, recipe, graded, info, decodedKey, rendering, stop)
                        : process(std::move(decoded), recipe, graded, info, decodedKey, rendering, stop);
    if (!rendered) return false;
    Image finished = std::move(*rendered);
    if (options.longEdge && finished.extent().longEdge() > *options.longEdge)
        finished = Decoding::scaled(finished, *options.longEdge);
    if (finished.empty()) throw QuillfernError("Rendering the export failed.");


    if (options.sharpenFor && *options.sharpenFor != OutputSharpen::off)
        finished = outputSharpened(finished, *options.sharpenFor, options.sharpenAmount.value_or(SharpenAmount::standard));
    if (watermark && watermark->enabled && !watermark->text.empty()) finished = watermarked(finished, *watermark);

    const WriteOptions w = writeOptions(source, options, colorSpaceOverride, metadata);

    if (stop.stop_requested()) return false;
    // The render's stages leave freed memory in the allocator's per-thread pools; given back
    // while the encoder starts (its coefficients are mapped afresh and filled strip by strip),
    // it does not add to the export's peak, nor the trimming to its time. In a batch the next
    // photo takes that memory again, and given back it would be faulted in afresh.
    std::optional<std::jthread> trimming;
    if (!LargeBufferReuse::active()) trimming.emplace([] { malloc_trim(0); });
    // Both writers go through a temporary name in the destination's folder and a rename.
    if (hdr) {
        const double stops = options.hdrStops.value_or(2);
        const Image gain =
            HDRGain::gain(developedLight(decoded, recipe, info, decodedKey), recipe, finished.extent(), stops);
        if (options.format == ExportFormat::heic)
            HDRGain::writeAppleHEIC(finished, w.colourSpace, gain, stops, w.metadata, options.quality, to);
        else
            HDRGain::writeUltraHDRJPEG(finished, w.colourSpace, gain, stops, w.metadata, options.quality, to);
        return true;
    }
    writeImage(std::move(finished), to, w);
    return true;
}

}  // namespace k58
