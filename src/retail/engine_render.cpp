#include "retail/engine_render.h"

#include <cmath>

#include <QUrl>

#include "engine/decode.h"
#include "engine/engine.h"

namespace k58 {

PhotoRender enginePhotoRender(std::shared_ptr<const Engine> engine) {
    return [engine](const QUrl& photo, const EditSettings& settings, const Look* look, double longEdge,
                    std::stop_token stop) -> std::optional<Image> {
        // A long edge that is not a positive, finite number asks for the full size.
        const bool full = !(longEdge > 0) || !std::isfinite(longEdge);
        auto image = engine->processed(photo, settings, look, full ? std::nullopt : std::optional<double>(longEdge), stop);
        if (image && !full && image->extent().longEdge() > longEdge) image = Decoding::scaled(*image, longEdge);
        return image;
    };
}

}  // namespace k58
