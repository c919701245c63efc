// "--bench photo": the times that decide how responsive the editor feels on one photo:
// opening it and making its proxy, one edit from a changed recipe to a rendered preview
// (and the share of that spent baking the colour table), the look tiles, finding the
// subject, and previews of an edit that uses the subject. This engine renders on the CPU
// alone, so the screen-size GPU step has nothing to measure; the first line says so.
#include "app/cli.h"
#include "app/mode_bodies.h"
#include "colour/look.h"
#include "colour/look_registry.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/guided_refine.h"
#include "engine/render_ops.h"
#include "engine/subject_mask.h"
#include "looks/look_library.h"
#include "platform/error.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QUrl>

namespace k58::cli {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

void benchMode(int index) {
    const std::string path = arguments()[size_t(index) + 1];
    std::vector<Look> looks;
    try {
        looks = LookLibrary::load();
    } catch (const QuillfernError& e) {
        fail(e.message());
    }
    // The loop cycles through the looks and the subject edits take the third.
    if (looks.size() < 3) fail("--bench needs at least three looks.");
    Engine engine;
    engine.lookRegistry().update(looks);
    const QUrl url = fileURL(path);
    const SourceInfo info = SourceInfo::read(url);

    auto start = Clock::now();
    const DecodeKey key = EditSettings().decodeKey(info.isRAW);
    const std::optional<DecodeKey> decoded = info.isRAW ? std::optional(key) : std::nullopt;
    Image proxy;
    try {
        proxy = Decoding::makeProxy(url, 2400, key, 0);
    } catch (const QuillfernError& e) {
        fail(e.message());
    }
    const double openTime = secondsSince(start);

    ProcessOptions everyStage;
    everyStage.stage = RenderStage{RenderStage::all};
    const auto preview = [&](const EditSettings& edit, const Look& look, const std::optional<Image>& subject) {
        const auto colourStart = Clock::now();
        const Cubes cubes = engine.cubes(edit, &look, nullptr);
        const double colour = secondsSince(colourStart);
        ProcessOptions options = everyStage;
        options.mask = subject;
        if (const auto picture = engine.process(proxy, edit, cubes, info, decoded, options))
            (void)Offscreen::render(*picture);
        return colour;
    };

    EditSettings edit;
    edit.lookID = looks[0].id;
    (void)preview(edit, looks[0], std::nullopt);  // warm-up

    double colourTime = 0;
    start = Clock::now();
    for (int k = 0; k < 20; ++k) {
        const Look& look = looks[size_t(k) % looks.size()];
        edit.lookID = look.id;
        edit.strength = 60 + k;
        edit.shadows = k;
        edit.grain = 10 + k;
        edit.saturation = k;
        edit.mixer[5].lum = -k;
        edit.highlights = -3 * k;
        edit.temp = k;
        colourTime += preview(edit, look, std::nullopt);
    }
    const double loopTime = secondsSince(start);

    // What the GPU step would leave in the recipe.
    edit.strength = 60 + 19;
    edit.grain = 10 + 19;

    start = Clock::now();
    const LookTiles tiles = engine.lookThumbnails(proxy, edit, looks, info, decoded, 240);
    const double tilesTime = secondsSince(start);

    start = Clock::now();
    std::optional<Image> subject;
    if (const auto found = subjectMasks(proxy)) {
        try {
            subject = Offscreen::bake(guidedRefine(found->all, proxy, 0.005, 0.0012));
        } catch (const QuillfernError&) {
            subject.reset();
        }
    }
    const double subjectTime = secondsSince(start);

    edit.lookTarget = LookTarget::background;
    edit.subjectLight = 30;
    start = Clock::now();
    for (int k = 0; k < 5; ++k) (void)preview(edit, looks[2], subject);
    const double subjectEditTime = secondsSince(start);

    std::printf("CPU engine: every time here is of K-58's own renderer on the CPU (%u hardware threads); there\n"
                "is no GPU, so the screen-size GPU draw is not timed.\n",
                std::thread::hardware_concurrency());
    std::printf("subject mask %.0f ms (%s); with subject edits %.1f ms per preview\n", subjectTime * 1000,
                subject ? "found" : "none", subjectEditTime / 5 * 1000);
    std::printf("open+proxy %.0f ms; edit\u2192preview %.1f ms (colour table %.1f ms) at %d\u00d7%d; %d look tiles %.0f ms\n",
                openTime * 1000, loopTime / 20 * 1000, colourTime / 20 * 1000, proxy.width(), proxy.height(),
                int(tiles.size()), tilesTime * 1000);
}

}  // namespace k58::cli
