// One photo file rendered with its recipe and look at an output size: the service printing,
// export for print, the live check and the retail tools render through.
#include "colour/palette.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/unity_palette.h"
#include "engine/vision_masks.h"

#include <cmath>

#include <QUrl>

namespace k58 {

std::optional<Image> Engine::processed(const QUrl& source, const EditSettings& settings, const Look* look,
                                       std::optional<double> longEdge, std::stop_token stop) const {
    const EditSettings s = settings.filmOn ? settings : settings.bypassing(EditSettings::filmSections());
    const SourceInfo info = SourceInfo::read(source);
    const DecodeKey key = s.decodeKey(info.isRAW);
    const std::optional<DecodeKey> decodedKey = info.isRAW ? std::optional<DecodeKey>(key) : std::nullopt;

    Image decoded;
    // A source that gives no size (or an edge that is not a number) decodes whole.
    const double edge = longEdge && info.pixelSize.width > 0 && info.pixelSize.height > 0
                            ? Decoding::decodeLongEdge(info, s.crop, *longEdge)
                            : 0;
    if (edge >= 1) {
        decoded = Decoding::scaled(Decoding::decode(source, int(std::lround(edge)), key), edge);
    } else {
        decoded = Decoding::decode(source, std::nullopt, key);
    }
    if (stop.stop_requested()) return std::nullopt;

    FoundMasks masks = info.isVideo ? FoundMasks{} : masksFor(s, decoded, source);
    if (stop.stop_requested()) return std::nullopt;

    const UnityPalette unity = unityPalette(*this, decoded, s, info, decodedKey, stop);
    if (!unity.finished || stop.stop_requested()) return std::nullopt;
    const std::optional<Palette>& palette = unity.palette;

    const Cubes graded = cubes(s, look, palette ? &*palette : nullptr);
    ProcessOptions rendering;
    giveTo(std::move(masks), rendering);
    return process(std::move(decoded), s, graded, info, decodedKey, rendering, stop);
}

}  // namespace k58
