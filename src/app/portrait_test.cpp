// "--portrait-test PHOTO OUT": a strip round the first face found, to look at portrait
// retouching: the photo, skin smoothed, every retouch, the difference smoothing made (25 times
// stronger) and the two portrait mask images.
#include "app/cli.h"
#include "app/debug_image.h"
#include "app/mode_bodies.h"
#include "app/photo_run.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/face_finder.h"
#include "engine/portrait.h"
#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/filters.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <QImage>
#include <QUrl>

namespace k58::cli {

void portraitTestMode(int index) {
    const auto& args = arguments();
    const std::string photo = args[size_t(index) + 1], out = args[size_t(index) + 2];

    Engine engine;
    // Named, not bound: clang 14 cannot capture a structured binding.
    const DecodedPhoto decoded = decodedPhoto(photo, 3000);
    const Image& picture = decoded.picture;
    const SourceInfo& info = decoded.info;
    const DecodeKey& key = decoded.key;
    const auto found = FaceFinder::find(picture);
    if (!found) fail("the face model is missing; run scripts/setup-deps and build again");
    const std::vector<FaceShape>& faces = *found;
    if (faces.empty()) fail("no face");
    std::printf("faces: %zu\n", faces.size());
    std::fflush(stdout);

    // Round the first face: its box (origin at the lower left) grown to 1.6 times, whole pixels.
    const Rect box = faces.front().box;
    const double W = picture.width(), H = picture.height();
    const double left = W * (box.origin.x - 0.3 * box.size.width);
    const double top = H * (1 - (box.origin.y - 0.2 * box.size.height) - 1.6 * box.size.height);
    const RectI around{int(std::floor(left)), int(std::floor(top)),
                       int(std::ceil(left + 1.6 * box.size.width * W)) - int(std::floor(left)),
                       int(std::ceil(top + 1.6 * box.size.height * H)) - int(std::floor(top))};

    const auto render = [&](double smoothing, double texture, double eyes, double underEyes, double teeth) {
        EditSettings s;
        s.portrait = {smoothing, texture, eyes, underEyes, teeth};
        ProcessOptions options;
        options.stage.raw = RenderStage::crop;
        options.aux.faces = faces;
        auto done = engine.process(picture, s, engine.cubes(s, nullptr, nullptr), info,
                                   info.isRAW ? std::optional(key) : std::nullopt, options);
        return done ? *done : picture;
    };
    const Image before = render(0, 70, 0, 0, 0), smoothed = render(85, 70, 0, 0, 0), full = render(85, 70, 80, 80, 80);
    const Image difference = colourMatrix(differenceBlend(smoothed, before), {25, 0, 0, 0}, {0, 25, 0, 0},
                                          {0, 0, 25, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    std::vector<Image> panels{before, smoothed, full, difference};
    if (auto masks = Portrait::cachedMasks(faces, picture.extent())) {
        panels.push_back(masks->a);
        panels.push_back(masks->b);
    }
    for (Image& p : panels) p = crop(p, around);
    if (const std::optional<QImage> strip = Offscreen::render(sideBySide(panels))) writePNG(*strip, out);
}

}  // namespace k58::cli
