/*
 * Runs the command line's film-calibration and grade-matching options against one photo. Each
 * branch decodes its pictures at a fixed size, hands them to FilmCalibration or GradeMatch, and
 * prints or stores what comes back. The evaluating and pooled-list branches end the process
 * through finishRenderRuns, while the single-scan and reference branches write into the caller's
 * look and edit and can both act in one run, calibration first. A QuillfernError thrown on the way
 * is turned into fail() in one place.
 */
#include "app/render_runs.h"

#include "app/cli.h"
#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/film_calibration.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "looks/cube_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "tools/grade_match.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QUrl>

namespace k58::cli {

namespace {

// Fixed decode settings, so that two pictures compared with each other differ by their content and
// not by how they were decoded. Noise reduction and the temperature, tint and exposure shifts are
// zero, and lens correction stays on.
DecodeKey scanKey() {
    DecodeKey k;
    k.noiseReduction = 0;
    k.lensCorrection = true;
    k.temp = k.tint = k.exposure = 0;
    k.flat = false;
    return k;
}

Image decodeScan(const std::string& path) { return Decoding::decode(fileURL(path), 1600, scanKey(), 0); }

// The cube is taken as 33 points a side, the same size writeCubeOut passes on, so both must change
// together if the calibration's grid does. The id must stay equal to the one
// calibrationAndMatchRuns puts in the edit.
Look calibratedLook(const FilmCalibration::Result& r) {
    Look look;
    look.id = "calibrated";
    look.name = "Calibrated";
    look.cube = ColourCube(33, r.cube);
    look.isMono = r.mono;
    look.isMine = true;
    return look;
}

void writeCubeOut(const FilmCalibration::Result& r) {
    if (auto out = value("--cube-out")) LookLibrary::writeCube(r.cube, 33, "Calibrated", *out);
}

// Flushes before exiting, so the result line is out even when stdout is a pipe or a file.
[[noreturn]] void finishRenderRuns() {
    std::fflush(stdout);
    std::exit(0);
}

// Splits text into lines and lines at tabs, keeping the lines with exactly two non-empty pieces.
// "a.jpg, tab, b.tif" gives one pair; a blank line, a lone path or a line with three paths is
// passed over without a message.
std::vector<std::pair<std::string, std::string>> pairLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // find gives npos on a last line without a newline; min turns that into the text's end, so
        // the line is still read and start then steps past the size and ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        std::vector<std::string> pieces;
        std::size_t p = 0;
        while (p <= line.size()) {
            const std::size_t tab = std::min(line.find('\t', p), line.size());
            // Empty pieces are dropped, so two tabs in a row separate like one.
            if (tab > p) pieces.push_back(line.substr(p, tab - p));
            p = tab + 1;
        }
        if (pieces.size() == 2) out.emplace_back(pieces[0], pieces[1]);
        start = end + 1;
    }
    return out;
}

struct Preview {
    Image image;
    DecodeKey key;  // the photo's, as the edit decodes it
};

// The photo at `in` decoded `side` pixels across, as `edit` decodes it, and rendered with
// `settings` (with their cubes when `cubes`) with the stage groups `stages` (RenderStage).
Preview renderedPreview(const std::string& in, const EditSettings& edit, int side, const EditSettings& settings, bool cubes,
                        std::uint8_t stages) {
    const Engine engine;
    const QUrl url = fileURL(in);
    const SourceInfo info = SourceInfo::read(url);
    const DecodeKey key = edit.decodeKey(info.isRAW);
    // The decode key depends on whether the source is RAW, which is why the source info is read
    // before the proxy is made.
    const Image proxy = Decoding::makeProxy(url, side, key, 0);
    ProcessOptions options;
    options.stage.raw = stages;
    // The key goes to the engine only for a RAW source; other photos pass none.
    const auto rendered = engine.process(proxy, settings, cubes ? engine.cubes(settings, nullptr, nullptr) : Cubes{}, info,
                                         info.isRAW ? std::optional(key) : std::nullopt, options);
    if (!rendered) throw QuillfernError("Couldn't prepare a preview of this photo.");
    return {*rendered, key};
}

}  // namespace

void calibrationAndMatchRuns(const std::string& in, EditSettings& edit, std::optional<Look>& look) {
    try {
        // Both flags need a value for this branch to run; otherwise control falls through to the
        // options below.
        if (has("--evaluate-cube") && has("--against")) {
            const auto cubePath = value("--evaluate-cube"), scan = value("--against");
            if (cubePath && scan) {
                const LookLibrary::CubeData cube = LookLibrary::parseCube(*cubePath);
                // The photo and the scan are decoded with the same key and size, so the scores
                // compare like with like.
                const Image digital = Decoding::decode(fileURL(in), 1600, scanKey(), 0);
                const Image film = decodeScan(*scan);
                const auto scores = FilmCalibration::evaluate(cube.values, cube.size, digital, film);
                if (!scores) std::printf("EVAL failed\n");
                else
                    std::printf("EVAL %.2f %.2f %.2f %.2f\n", scores->none, scores->look, scores->noneMatched,
                                scores->lookMatched);
                finishRenderRuns();
            }
        }
        if (auto list = value("--calibrate-list")) {
            const auto text = readFile(*list, readLimit::record);
            if (!text) throw QuillfernError(text.problem.empty() ? "Couldn't read " + *list + "." : text.problem);
            const auto lines = pairLines(*text);
            std::vector<std::pair<Image, Image>> pairs;
            // Every photo and scan is decoded and held before the pooled calibration starts, so
            // memory grows with the length of the list.
            for (const auto& [photo, scan] : lines) pairs.emplace_back(decodeScan(photo), decodeScan(scan));
            const auto r = FilmCalibration::calibrate(pairs, has("--normalise-exposure"));
            std::printf("pooled %d pairs: %lld colour pairs, colour difference %.1f \u2192 %.1f\n", int(lines.size()),
                        static_cast<long long>(r.samples), r.errorBefore, r.errorAfter);
            std::fflush(stdout);
            writeCubeOut(r);
            finishRenderRuns();
        }
        if (auto scan = value("--calibrate")) {
            // The photo is rendered from the edit without its look, so the cube is fitted to the
            // picture the look will later be laid over.
            const Preview rendered = renderedPreview(in, edit, 1600, edit.lookFree(), true, RenderStage::none);
            const Image film = decodeScan(*scan);
            // The clock starts after both pictures are ready, so the time printed is the
            // calibration's alone.
            const auto start = std::chrono::steady_clock::now();
            const auto r = FilmCalibration::calibrate(rendered.image, film);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("calibrated in %.2fs: %lld colour pairs, aligned %s, colour difference %.1f \u2192 %.1f\n", seconds,
                        static_cast<long long>(r.samples), r.aligned ? "yes" : "no", r.errorBefore, r.errorAfter);
            std::fflush(stdout);
            look = calibratedLook(r);
            // The edit must name the look just stored, since it refers to a look by id.
            edit.lookID = "calibrated";
            writeCubeOut(r);
        }
        if (auto reference = value("--match")) {
            // Default settings and no cubes, with the crop stage group: the match starts from the
            // photo's own colours, decoded as the edit decodes them.
            const Preview rendered = renderedPreview(in, edit, 1200, EditSettings{}, false, RenderStage::crop);
            // Uses the photo's decode key instead of scanKey, so both sides of the match are
            // decoded alike.
            const Image ref = Decoding::decode(fileURL(*reference), 600, rendered.key, 0);
            std::vector<GradeMatch::Lab> source, target;
            for (const auto& c : Offscreen::labSamples(rendered.image)) source.push_back(c);
            int width = 0;
            for (const auto& c : Offscreen::labSamples(ref, &width)) target.push_back(c);
            if (target.empty())
                throw QuillfernError("The reference photo \u201C" + std::filesystem::path(*reference).filename().string() + "\u201D shows nothing to match: it is all clear.");
            // The width is that of the reference's samples, since it is filled by the labSamples
            // call that made the target list.
            const GradeMatch match(source, target, GradeMatch::lossyFile(*reference), std::size_t(width));
            match.recipe.apply(edit, match.start());
        }
    } catch (const QuillfernError& e) {
        fail(e.what());
    }
}

}  // namespace k58::cli
