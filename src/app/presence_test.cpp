// "--presence-test PHOTO OUT": a strip of five renders of the photo, to look at clarity,
// texture and dehaze side by side: the default edit, clarity 70, texture 70, dehaze 60 and
// dehaze −60.
#include "app/cli.h"
#include "app/debug_image.h"
#include "app/mode_bodies.h"
#include "app/photo_run.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/error.h"

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QUrl>

namespace k58::cli {

void presenceTestMode(int index) {
    const auto& args = arguments();
    const std::string photo = args[size_t(index) + 1], out = args[size_t(index) + 2];

    Engine engine;
    // Named, not bound: clang 14 cannot capture a structured binding.
    const DecodedPhoto decoded = decodedPhoto(photo, 1400);
    const Image& picture = decoded.picture;
    const SourceInfo& info = decoded.info;
    const DecodeKey& key = decoded.key;

    // One panel: a default edit with one change, every stage, scaled to 520 on its long side.
    const auto render = [&](const std::function<void(EditSettings&)>& change) {
        EditSettings s;
        change(s);
        const Cubes cubes = engine.cubes(s, nullptr, nullptr);
        ProcessOptions options;
        options.stage.raw = RenderStage::all;
        const auto done = engine.process(picture, s, cubes, info, info.isRAW ? std::optional(key) : std::nullopt, options);
        return done ? Decoding::scaled(*done, 520) : Image();
    };
    const std::vector<Image> panels{
        render([](EditSettings&) {}),
        render([](EditSettings& s) { s.clarity = 70; }),
        render([](EditSettings& s) { s.texture = 70; }),
        render([](EditSettings& s) { s.dehaze = 60; }),
        render([](EditSettings& s) { s.dehaze = -60; }),
    };
    // A strip that cannot be rendered ends the run without a file.
    if (const std::optional<QImage> strip = Offscreen::render(sideBySide(panels))) writePNG(*strip, out);
}

}  // namespace k58::cli
