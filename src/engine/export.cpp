// Export of one still: decoded only as large as the output needs, rendered through the
// whole pipeline, converted and written under a temporary name, then moved into place.
#include "colour/palette.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/export_metadata.h"
#include "engine/export_options.h"
#include "engine/geometry.h"
#include "engine/hdr_gain.h"
#include "engine/output_sharpen.h"
#include "engine/sky_mask.h"
#include "engine/watermark.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/metadata.h"

#include <algorithm>
#include <cmath>

#include <QUrl>

namespace k58 {

namespace {

ImageFormat imageFormat(ExportFormat f) {
    switch (f) {
    case ExportFormat::jpeg: return ImageFormat::jpeg;
    case ExportFormat::heic: return ImageFormat::heic;
    case ExportFormat::tiff: return ImageFormat::tiff;
    case ExportFormat::png: return ImageFormat::png;
    }
    return ImageFormat::jpeg;
}

ColourSpace colourSpace(ExportColorSpace c) {
    switch (c) {
    case ExportColorSpace::sRGB: return ColourSpace::sRGB;
    case ExportColorSpace::displayP3: return ColourSpace::displayP3;
    case ExportColorSpace::adobeRGB: return ColourSpace::adobeRGB;
    }
    return ColourSpace::sRGB;
}

ColourSpace colourSpace(PixelSpace p) {
    switch (p) {
    case PixelSpace::displayP3: return ColourSpace::displayP3;
    case PixelSpace::adobeRGB: return ColourSpace::adobeRGB;
    case PixelSpace::linear: return ColourSpace::linearSRGB;
    case PixelSpace::sRGB: return ColourSpace::sRGB;
    }
    return ColourSpace::sRGB;
}

// The long edge to decode at so the cropped, straightened frame reaches the output's long
// edge, never more than the source's own.
double decodeLongEdge(const SourceInfo& info, const CropSettings& crop, int outputLongEdge) {
    Size size = info.pixelSize;
    if (crop.quarterTurns % 2 != 0) std::swap(size.width, size.height);
    const Rect r = Geometry::perspectiveFrame(size, crop.vertical, crop.horizontal);
    const Rect s = Geometry::straightenedFrame(r.size, crop.angle);
    const double needed = std::max({s.size.width * crop.rect.size.width, s.size.height * crop.rect.size.height, 1.0});
    const double f = std::min(outputLongEdge / needed, 1.0);
    return std::max(info.pixelSize.width, info.pixelSize.height) * f;
}

// What of the source's metadata an export carries: EXIF (with GPS), IPTC and XMP (keywords,
// rating, label, IPTC Core, camera fields), upright, with the software named. The writer
// leaves out what describes the source's own pixels.
Metadata carriedMetadata(const QUrl& source) {
    Metadata md = readMetadata(source.toLocalFile().toStdString());
    if (md.empty()) return md;
    md.setText("Exif.Image.Orientation", "1");
    md.setText("Exif.Image.Software", "K-58");
    return md;
}

}  // namespace

bool Engine::exportPhoto(const QUrl& source, const EditSettings& settings, const Look* look,
                         const ExportOptions& options, const std::filesystem::path& to,
                         std::optional<PixelSpace> colorSpaceOverride, double time, const Watermark* watermark,
                         const ExportMetadata* metadata, std::stop_token stop) const {
    const EditSettings recipe = settings.filmOn ? settings : settings.bypassing(EditSettings::filmSections());
    const SourceInfo info = SourceInfo::read(source).at(time);
    const DecodeKey key = recipe.decodeKey(info.isRAW);
    const std::optional<DecodeKey> decodedKey = info.isRAW ? std::optional<DecodeKey>(key) : std::nullopt;

    Image decoded;
    if (!options.longEdge) {
        decoded = Decoding::decode(source, std::nullopt, key, time);
    } else {
        // Sources that give no size decode whole and are scaled after the render.
        const double e = info.pixelSize.width > 0 ? decodeLongEdge(info, recipe.crop, *options.longEdge) : 0;
        if (e >= 1) {
            const int edge = int(std::lround(e));
            decoded = Decoding::scaled(Decoding::decode(source, edge, key, time), edge);
        } else {
            decoded = Decoding::decode(source, std::nullopt, key, time);
        }
    }

    std::optional<Palette> palette;
    if (recipe.colorUnity > 0) {
        EditSettings lookFree = recipe;
        lookFree.lookID.reset();
        ProcessOptions sampling;
        sampling.stage = RenderStage{RenderStage::crop};
        auto sampled = process(decoded, lookFree, Cubes{}, info, decodedKey, sampling, stop);
        if (!sampled) return false;
        palette = Palette::analyse(Offscreen::labSamples(*sampled));
    }
    if (stop.stop_requested()) return false;
    const Cubes graded = cubes(recipe, look, palette ? &*palette : nullptr);
    // The found masks the recipe needs: so far the sky (the subject's finder comes later).
    ProcessOptions rendering;
    if (recipe.needsSky() && !info.isVideo) rendering.sky = skyMask(decoded);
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

    WriteOptions w;
    w.format = imageFormat(options.format);
    w.colourSpace = colorSpaceOverride ? colourSpace(*colorSpaceOverride) : colourSpace(options.colorSpace);
    w.quality = options.quality;
    w.metadata = carriedMetadata(source);
    if (metadata) metadata->apply(w.metadata);

    if (stop.stop_requested()) return false;
    // Both writers go through a temporary name in the destination's folder and a rename.
    if (hdr) {
        const double stops = options.hdrStops.value_or(2);
        const Image gain = HDRGain::gain(decoded, recipe, finished.extent(), stops);
        if (options.format == ExportFormat::heic)
            HDRGain::writeAppleHEIC(finished, w.colourSpace, gain, stops, w.metadata, options.quality, to);
        else
            HDRGain::writeUltraHDRJPEG(finished, w.colourSpace, gain, stops, w.metadata, options.quality, to);
        return true;
    }
    writeImage(finished, to, w);
    return true;
}

}  // namespace k58
