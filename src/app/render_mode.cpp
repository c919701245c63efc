// "--render in out [options]": one photo, the run's edit and a look, written by the export.
#include "app/cli.h"
#include "app/cli_settings.h"
#include "app/library_looks.h"
#include "app/mode_bodies.h"
#include "app/modes.h"
#include "app/render_runs.h"
#include "colour/colour_sources.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/lens_database.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "edit/prefs.h"
#include "export/metadata_template.h"
#include "library/catalogue_store.h"
#include "looks/cube_file.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <QString>
#include <QUrl>

namespace k58::cli {

namespace {

Look cubeLook(const std::filesystem::path& file) {
    LookLibrary::CubeData data = LookLibrary::parseCube(file);
    Look look;
    look.id = "cube";
    look.name = "Cube";
    look.isMono = LookLibrary::isMono(data.values);
    look.cube = ColourCube(data.size, std::move(data.values));
    look.isMine = true;
    return look;
}

}  // namespace

void renderMode(int index) {
    const auto& args = arguments();
    // An option where a path belongs means the paths were left out: never write a file named "--look".
    if (size_t(index) + 2 >= args.size() || args[size_t(index) + 1].starts_with("--") ||
        args[size_t(index) + 2].starts_with("--"))
        usageError("--render", "--render needs 2 operands, the photo and the file to write.");
    const std::string in = args[size_t(index) + 1], out = args[size_t(index) + 2];

    // A raw photo's decode waits on the lens database, which takes about a tenth of a second
    // to read: it loads beside the run's options and looks (joined at exit, so an early
    // failure never ends the process under it).
    if (isRawFileName(in)) static std::jthread lensDatabase([] { (void)LensDatabase::installed(); });

    // Writing over the photo being read would lose it: the same file, a hard link to it or a
    // symbolic link that leads to it.
    if (std::error_code ec; std::filesystem::equivalent(absolutePath(in), absolutePath(out), ec))
        fail("\u201C" + out + "\u201D is the photo being rendered; write the render under another name.");
    if (auto other = foreignImageType(out))
        fail("\u201C" + std::filesystem::path(out).filename().string() + "\u201D is named as a " + *other +
             ", which K-58 can't write; name the file .jpg, .tif, .png or .heic.");
    if (has("--cube") && has("--look"))
        fail("--cube and --look each choose the look; give one of them.");

    // Only the looks the run uses have their cubes read, each once.
    RunLooks looks;
    const LookReader filmLooks = [&looks]() -> std::vector<Look> {
        const auto id = value("--look");
        const std::optional<Look> look = id ? looks.look(*id) : std::nullopt;
        return look ? std::vector<Look>{*look} : std::vector<Look>{};
    };
    EditSettings edit = cliSettings(filmLooks);
    std::optional<Look> look;
    if (edit.lookID && !edit.lookID->empty()) look = looks.look(*edit.lookID);
    if (!look && edit.lookID && !edit.lookID->empty()) {
        // A look asked for by name must be there; a recipe's look may have gone since.
        if (value("--look") == edit.lookID)
            fail("--look “" + *edit.lookID + "” matches no look (k58 --list-looks lists them).");
        warn("the edit's look “" + *edit.lookID + "” matches no look; the photo is rendered without it");
    }

    if (auto cube = value("--cube")) {
        look = cubeLook(*cube);
        edit.lookID = "cube";
    }
    calibrationAndMatchRuns(in, edit, look);

    // An option value that cannot be read keeps the default, and says so.
    auto passedOver = [](const char* option, const std::string& text, const std::string& fallback) {
        warn(std::string(option) + " “" + text + "” " + fallback);
    };
    ExportOptions options;
    // The output's extension chooses the format; "--format" may only agree with it, so a
    // file named "out.tif" never holds JPEG data.
    const auto formatText = value("--format");
    const auto format = outputFormat(formatText);
    const auto named = formatOfExtension(out);
    if (format && named && *format != *named)
        fail("--format " + *formatText + " contradicts the extension of \u201C" +
             std::filesystem::path(out).filename().string() + "\u201D, which names " + rawValue(*named) + ".");
    // The format is named, never guessed: a file with no extension of the four gets no JPEG
    // bytes unasked.
    if (formatText && !format) fail("--format " + *formatText + " isn't jpeg, heic, tiff or png.");
    if (!format && !named)
        fail("\u201C" + std::filesystem::path(out).filename().string() +
             "\u201D names no format; name the file .jpg, .tif, .png or .heic, or give --format.");
    options.format = format ? *format : *named;
    const auto spaceText = value("--space");
    const auto space = outputColorSpace(spaceText);
    if (spaceText && !space) passedOver("--space", *spaceText, "isn't sRGB, displayP3 or adobeRGB; writing sRGB");
    options.colorSpace = space.value_or(ExportColorSpace::sRGB);
    if (auto text = value("--long")) {
        if (auto n = parseInteger(*text)) {
            // No picture has an edge of no pixels; anything beyond int's range is full size anyway.
            if (*n < 1) fail("--long needs a long edge of at least 1 pixel.");
            options.longEdge = int(std::min<std::int64_t>(*n, std::numeric_limits<int>::max()));
        } else {
            passedOver("--long", *text, "isn't a whole number of pixels; rendering at full size");
        }
    }

    if (auto text = value("--bitdepth")) {
        // Deeper samples for a source that has them, as vips's --bitdepth: PNG 16, HEIC 10 or 12.
        const auto bits = parseInteger(*text);
        if (!bits || !fitsBitDepth(options.format, int(std::clamp<std::int64_t>(*bits, 0, 64))))
            fail(std::string("--bitdepth ") + *text + " doesn't fit " + writerName(options.format) + ", which takes " +
                 (options.format == ExportFormat::png    ? "8 or 16"
                  : options.format == ExportFormat::heic ? "8, 10 or 12"
                  : options.format == ExportFormat::tiff ? "16"
                                                         : "8") +
                 " bits a sample.");
        options.bitDepth = int(*bits);
    }

    const auto start = std::chrono::steady_clock::now();
    ColourSources sources;  // look layers find their looks among the run's
    sources.look = [&looks](const std::string& id) -> std::optional<Look> {
        try {
            return looks.look(id);
        } catch (const QuillfernError&) {
            return std::nullopt;  // a layer whose look cannot be read is left out
        }
    };
    Engine engine(std::move(sources));
    const QUrl source = fileURL(in);
    const std::filesystem::path target = absolutePath(out);
    double time = 0;
    if (auto text = value("--time")) {
        if (auto t = parseNumber(*text); t && std::isfinite(*t)) time = *t;  // "nan" and "inf" are no time
        else passedOver("--time", *text, "isn't a number of seconds; using 0");
    }

    // The catalogue's keywords and caption and the photographer's details, as the window's
    // exports carry them.
    const CatalogueStore catalogue;
    const std::optional<ExportMetadata> metadata = exportMetadataFor(Prefs::shared(), catalogue, source);
    engine.exportPhoto(source, edit, look ? &*look : nullptr, options, target, std::nullopt, time, nullptr,
                       metadata ? &*metadata : nullptr);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("rendered %s in %.2fs\n", look ? look->name.c_str() : "no look", seconds);
}

}  // namespace k58::cli
