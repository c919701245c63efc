// "--bench-live photo [--long N]": what the render engine costs per preview frame, case by
// case, on frozen preview pixels.
#include "app/cli.h"
#include "app/mode_bodies.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "engine/stage_runner.h"
#include "looks/look_library.h"
#include "platform/error.h"
#include "platform/file_url.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>

namespace k58::cli {

namespace {

using ClockBenchLive = std::chrono::steady_clock;
using Change = std::function<void(EditSettings&, int)>;

double millisecondsSince(ClockBenchLive::time_point start) {
    return std::chrono::duration<double, std::milli>(ClockBenchLive::now() - start).count();
}

// The label padded to 58 characters (not bytes: the labels hold "…"), then the figure.
void printLine(const std::string& label, double ms) {
    size_t characters = 0;
    for (unsigned char c : label)
        if ((c & 0xC0) != 0x80) ++characters;
    std::string padded = label + std::string(characters < 58 ? 58 - characters : 0, ' ');
    std::printf("%s %6.1f ms\n", padded.c_str(), ms);
}

// The one frame every timed draw goes into: 8-bit BGRA, the preview's size.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};

// Runs the picture's pending work and writes it, display-encoded, into the frame, as the
// window's own draw does.
void draw(const Image& picture, Frame& frame, HistogramCounts* histogram = nullptr) {
    Offscreen::displayBytes(picture, frame.bgra.data(), frame.width, frame.height, std::size_t(frame.width) * 4, true,
                         histogram);
}

// The frame drawn and its histogram counted from the drawn bytes, in one pass.
Histogram drawWithHistogram(const Image& picture, Frame& frame) {
    HistogramCounts counts;
    draw(picture, frame, &counts);
    return counts.finished();
}

}  // namespace

void benchLiveMode(int index) {
    const std::string path = arguments()[size_t(index) + 1];
    double longEdge = 2000;
    if (auto text = value("--long"))
        if (auto n = parseNumber(*text)) {
            if (!std::isfinite(*n) || *n < 1) fail("--long needs a long edge of at least 1 pixel.");
            longEdge = *n;
        }

    const Engine engine;
    const QUrl url = urlOfPath(std::filesystem::absolute(path));
    const SourceInfo info = SourceInfo::read(url);
    const DecodeKey decodeKey = EditSettings().decodeKey(info.isRAW);
    const std::optional<DecodeKey> decoded = info.isRAW ? std::optional<DecodeKey>(decodeKey) : std::nullopt;
    const Image preview = Offscreen::bake(Decoding::scaledOpaque(Decoding::makeProxy(url, 2400, decodeKey, 0), longEdge));

    Frame frame{preview.width(), preview.height(), {}};
    frame.bgra.assign(size_t(frame.width) * size_t(frame.height) * 4, 0);
    std::printf("preview %d\u00d7%d\n", preview.width(), preview.height());

    // The yardstick: one plain copy of the preview's float pixels (memcpy, one thread) into
    // a buffer already touched, the least any pass over the frame costs. A round is the least
    // of 15 copies, what a copy costs when nothing else on the machine takes its core; the
    // same two buffers serve every round, five before the LIVE rows and five after, and the
    // rows are read against the median round, so one disturbed round does not move them.
    const std::vector<float> copySource = preview.readBack();
    std::vector<float> copyTarget(copySource.size(), 0.0f);
    auto copyRounds = [&](int rounds) {
        std::vector<double> least;
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> times;
            for (int i = 0; i < 18; ++i) {
                const auto start = ClockBenchLive::now();
                std::memcpy(copyTarget.data(), copySource.data(), copySource.size() * sizeof(float));
                if (i >= 3) times.push_back(millisecondsSince(start));
            }
            least.push_back(*std::min_element(times.begin(), times.end()));
        }
        return least;
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const std::vector<double> copyBefore = copyRounds(5);
    printLine("plain copy of the preview's pixels (median of 5 rounds)", median(copyBefore));
    std::vector<std::pair<std::string, double>> liveRows;

    // The built-in looks, for the rows that apply one (none when the looks cannot be found).
    const std::vector<Look> looks = [] {
        try {
            return LookLibrary::builtIn();
        } catch (const QuillfernError&) {
            return std::vector<Look>{};
        }
    }();
    auto lookOf = [&](const EditSettings& edit) -> const Look* {
        for (const Look& look : looks)
            if (edit.lookID == look.id) return &look;
        return nullptr;
    };
    // A built-in look applied with the film settings it brings.
    auto withLook = [&](EditSettings& e) {
        if (looks.empty()) return;
        const Look& look = looks.front();
        e.lookID = look.id;
        if (look.film) look.film->apply(e);
        e.filmOn = true;
    };

    auto picture = [&](const EditSettings& edit, const Cubes& cubes, bool dragging, StageLog* log = nullptr) {
        ProcessOptions everyStage;
        everyStage.stage = RenderStage{RenderStage::all};
        everyStage.interactive = dragging;
        everyStage.log = log;
        return *engine.process(preview, edit, cubes, info, decoded, everyStage);
    };

    // avg: the draw alone; the cubes and the picture are made untimed.
    auto drawTime = [&](const EditSettings& edit, bool dragging) {
        const Cubes cubes = engine.cubes(edit, lookOf(edit), nullptr);
        const Image built = picture(edit, cubes, dragging);
        const auto start = ClockBenchLive::now();
        draw(built, frame);
        return millisecondsSince(start);
    };
    // Only the draw is timed, so what the engine keeps between renders (the brightness map, a
    // live frame's glow and particle field) does not show here and a case's cache flag (in its
    // label) changes nothing; `dragging` asks for the quicker forms of a live render.
    auto avg = [&](const std::string& label, bool dragging, const Change& change) {
        double sum = 0;
        for (int i = 0; i < 12; ++i) {
            EditSettings edit;
            change(edit, i);
            const double ms = drawTime(edit, dragging);
            if (i >= 2) sum += ms;
        }
        printLine(label, sum / 10);
    };
    // The window bakes a frame's colour cubes again only when the colour part of the recipe
    // (or the part of the picture the look applies to) changed since the last frame.
    struct KeptCubes {
        std::optional<ColorKey> key;
        LookTarget target = LookTarget::all;
        Cubes cubes;
        const Cubes& of(const Engine& engine, const EditSettings& edit, const Look* look) {
            ColorKey now = edit.colorKey();
            if (!key || !(*key == now) || target != edit.lookTarget) {
                cubes = engine.cubes(edit, look, nullptr);
                key = std::move(now);
                target = edit.lookTarget;
            }
            return cubes;
        }
    };
    // live: the whole road from a changed recipe to a drawn frame.
    auto live = [&](const std::string& label, bool dragging, const Change& change) {
        double total = 0;
        KeptCubes kept;
        for (int i = 0; i < 14; ++i) {
            const auto start = ClockBenchLive::now();
            EditSettings edit;
            change(edit, i);
            const Cubes& cubes = kept.of(engine, edit, lookOf(edit));
            const Image frozen = picture(edit, cubes, dragging).flattened();
            (void)drawWithHistogram(frozen, frame);
            if (i >= 2) total += millisecondsSince(start);
        }
        printLine("LIVE " + label, total / 12);
        liveRows.emplace_back(label, total / 12);
    };
    // The share of each stage (and of the cubes, histogram and draw) in one live frame.
    auto shares = [&](const std::string& label, const Change& change) {
        std::vector<std::pair<std::string, double>> parts;
        auto add = [&parts](const std::string& name, double ms) {
            auto it = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == name; });
            if (it == parts.end()) parts.emplace_back(name, ms);
            else it->second += ms;
        };
        KeptCubes kept;
        for (int i = 0; i < 14; ++i) {
            EditSettings edit;
            change(edit, i);
            auto start = ClockBenchLive::now();
            const Cubes& cubes = kept.of(engine, edit, lookOf(edit));
            const double cubeMs = millisecondsSince(start);
            StageLog log;
            const Image frozen = picture(edit, cubes, true, &log);
            start = ClockBenchLive::now();
            (void)drawWithHistogram(frozen, frame);
            const double drawMs = millisecondsSince(start);
            if (i < 2) continue;
            add("colour cubes baked", cubeMs);
            for (const auto& entry : log.stages) add(std::string(entry.stage), entry.milliseconds);
            add("draw and histogram (one pass)", drawMs);
        }
        double total = 0;
        for (const auto& p : parts) total += p.second / 12;
        std::printf("# shares of one live frame, %s: %.1f ms\n", label.c_str(), total);
        for (const auto& [name, ms] : parts)
            std::printf("#   %-40s %6.1f ms %4.0f %%\n", name.c_str(), ms / 12, total > 0 ? ms / 12 / total * 100 : 0.0);
    };
    auto textureOff = [](EditSettings& e) { e.sharpening = e.grain = e.halation = e.vignette = 0; };
    auto shadowsAndClarity = [](EditSettings& e) {
        e.shadows = 20;
        e.clarity = 15;
    };

    std::puts("# avg lines: mean ms of the draw alone (the picture's last colour pass into an 8-bit BGRA\n"
              "# frame), over 10 frames after 2 warm-up frames. Cube baking and building the picture are\n"
              "# not timed; this engine runs blurs, grain and other neighbourhood stages while building\n"
              "# the picture on the CPU, so their cost shows in the LIVE lines. \"cached\" changes nothing\n"
              "# here: only the draw is timed, not what the engine keeps between renders.");
    avg("defaults (grain, halation, vignette, sharpening)", false, [](EditSettings& e, int i) { e.grain = 18 + i % 2; });
    avg("nothing in the texture stage", false, [&](EditSettings& e, int i) {
        textureOff(e);
        e.exposure = i;
    });
    avg("\u2026plus particle grain", false, [](EditSettings& e, int i) {
        e.sharpening = e.halation = e.vignette = 0;
        e.grain = 18 + i % 2;
    });
    avg("\u2026plus classic grain", false, [](EditSettings& e, int i) {
        e.sharpening = e.halation = e.vignette = 0;
        e.grain = 18 + i % 2;
        e.grainType = GrainType::classic;
    });
    avg("\u2026plus halation", false, [](EditSettings& e, int i) {
        e.sharpening = e.grain = e.vignette = 0;
        e.halation = 12 + i % 2;
    });
    avg("\u2026plus sharpening", false, [](EditSettings& e, int i) {
        e.grain = e.halation = e.vignette = 0;
        e.sharpening = 25 + i % 2;
    });
    avg("\u2026plus shadows (tone map)", false, [&](EditSettings& e, int i) {
        textureOff(e);
        e.shadows = 20 + i % 2;
    });
    avg("\u2026plus clarity", false, [&](EditSettings& e, int i) {
        textureOff(e);
        e.clarity = 20 + i % 2;
    });
    avg("defaults, while dragging (quicker particle grain)", true, [](EditSettings& e, int i) { e.grain = 18 + i; });
    avg("defaults + shadows + clarity, dragging exposure", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.exposure = i;
    });
    avg("defaults + shadows + clarity, dragging grain, cached", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.grain = 18 + i;
    });
    avg("defaults + shadows + clarity, dragging saturation, cached", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.saturation = i;
    });

    std::puts("# LIVE lines: mean ms from a changed recipe to a drawn frame (cubes, picture, frozen\n"
              "# pixels, the draw with the histogram counted from its bytes), over 12 frames after 2\n"
              "# warm-up frames. As in the window, the cubes are baked again only when the recipe's\n"
              "# colour changed since the last frame.");
    live("defaults, one-off change (not dragging)", false, [](EditSettings& e, int i) { e.exposure = i / 10.0; });
    live("defaults, dragging exposure", true, [](EditSettings& e, int i) { e.exposure = i / 10.0; });
    live("defaults + shadows + clarity, dragging exposure", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.exposure = i / 10.0;
    });
    live("defaults + shadows + clarity, dragging saturation", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.saturation = i;
    });
    live("defaults + shadows + clarity, dragging grain", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.grain = 18 + i;
    });
    live("defaults + shadows + clarity, dragging halation", true, [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.halation = 12 + i;
    });
    auto filmOn = [](EditSettings& e) {
        e.filmOn = true;
        e.stock = FilmStock::portrait400;
        e.bloom = 20;
        e.dust = 30;
    };
    live("film on (stock, grain, bloom, dust), exposure drag", true, [&](EditSettings& e, int i) {
        filmOn(e);
        e.exposure = i / 10.0;
    });

    live("a built-in look with its film, dragging saturation", true, [&](EditSettings& e, int i) {
        withLook(e);
        e.saturation = i;
    });
    live("a built-in look with its film, dragging exposure", true, [&](EditSettings& e, int i) {
        withLook(e);
        e.exposure = i / 10.0;
    });
    live("defaults + noise reduction 50, dragging exposure", true, [](EditSettings& e, int i) {
        e.noiseReduction = 50;
        e.exposure = i / 10.0;
    });

    const std::vector<double> copyAfter = copyRounds(5);
    std::vector<double> copyAll = copyBefore;
    copyAll.insert(copyAll.end(), copyAfter.begin(), copyAfter.end());
    const double copyMs = median(copyAll);
    std::printf("# the plain copy: %.2f ms, the median of 10 rounds (least of 15 copies each), five before\n"
                "# the LIVE rows (median %.2f ms) and five after them (median %.2f ms)\n",
                copyMs, median(copyBefore), median(copyAfter));
    std::puts("# LIVE rows in plain copies of the preview's pixels (aims: at most 10, with film 12):");
    for (const auto& [label, ms] : liveRows)
        std::printf("#   %-56s %5.1f\u00d7\n", label.c_str(), copyMs > 0 ? ms / copyMs : 0.0);

    std::puts("# shares: each stage of a live frame while dragging exposure, with its pending colour\n"
              "# work run at its end so the time is its own (which adds a pass or two over the frame).");
    shares("defaults + shadows + clarity", [&](EditSettings& e, int i) {
        shadowsAndClarity(e);
        e.exposure = i / 10.0;
    });
    shares("film on (a stock, grain, halation, bloom, dust)", [&](EditSettings& e, int i) {
        filmOn(e);
        e.exposure = i / 10.0;
    });
    shares("a built-in look, dragging saturation (its cubes baked each frame)", [&](EditSettings& e, int i) {
        withLook(e);
        e.saturation = i;
    });

    std::puts("# colour table: mean ms of baking one edit's colour cubes. histogram: mean ms of the\n"
              "# histogram of the finished picture, which runs its pending colour pass again each time.");
    {
        const auto start = ClockBenchLive::now();
        for (int k = 0; k < 10; ++k) {
            EditSettings edit;
            edit.saturation = k;
            (void)engine.cubes(edit, nullptr, nullptr);
        }
        printLine("colour table", millisecondsSince(start) / 10);
    }
    {
        const EditSettings edit;
        const Image finished = picture(edit, engine.cubes(edit, nullptr, nullptr), false);
        const auto start = ClockBenchLive::now();
        for (int k = 0; k < 5; ++k) (void)Measure::histogram(finished);
        printLine("histogram of the finished picture (renders it again)", millisecondsSince(start) / 5);
    }
}

}  // namespace k58::cli
