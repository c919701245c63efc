/*
 * Decides which words of the command line are options and supplies the help and version texts.
 * Constant tables separate options that consume the next argument from those that stand alone; the
 * lookups add modeTable() and demonstrationOptionNames(). unknownOption walks the arguments with
 * these lookups and steps over values and operands, since a value that begins with a dash would
 * otherwise be taken for an option. A new option has to be entered in the table that fits it, or
 * it is returned as unknown. The usage texts are separate constants and have to be kept in step by
 * hand.
 */
#include "app/cli_options.h"

#include "app/dispatch.h"
#include "app/launch.h"

#include <algorithm>
#include <iterator>
#include <string>

#ifndef K58_VERSION
// Used when the build defines no version. A definition from the build has to be a string literal,
// quotes included, since versionLine appends it to a std::string; a bare 1.2 would be a double and
// would not compile.
#define K58_VERSION "0"
#endif

namespace k58::cli {

namespace {

// Options that take the next argument as their value, whoever reads them.
constexpr std::string_view kValued[] = {
    // the window
    "--tab", "--sections", "--panel-width", "--layout", "--appearance", "--dial-bank", "--wait", "--open",
    "--bench-drag", "--bench-key", "--preview-edge", "--bench-export-behind", "--snapshot", "--panel-sheet", "--select", "--zoom-scale", "--surround", "--mat",
    "--seek", "--gamut", "--volume", "--workspace", "--scroll-to", "--sheet", "--spot", "--removal", "--demo-labels",
    "--proof-profile", "--portrait", "--scope", "--camera", "--compare-layout", "--guide", "--demo-match",
    "--inspect-lut", "--compare-mode", "--demo-mask", "--rate", "--pin", "--pin-move",
    // the edit of a run, the render and its calibration options
    "--settings", "--look", "--set", "--cube", "--format", "--space", "--long", "--bitdepth", "--time", "--evaluate-cube",
    "--against", "--calibrate", "--calibrate-list", "--match", "--cube-out",
    // the batch, the self-test, the library and the developer modes
    "--apply-look", "--strength", "--export", "--out", "--watch-folder", "--thumb", "--ref", "--reference", "--scan",
    "--match-bench",
    "--video",
    // the video and developer modes' options
    "--at", "--log", "--seconds", "--codec", "--yaw", "--pitch", "--size", "--probe", "--input", "--lut-format",
    "--lut-size"};

// Options that stand alone: unknownOption moves on by one word after them. "--simulated-camera" is
// here although a folder may follow it; in "--simulated-camera shots" the word "shots" has no
// leading dash and passes as a file name would.
constexpr std::string_view kFlags[] = {
    "--help", "-h", "--version", "--film", "--tsv", "--quit", "--no-restore", "--backup", "--no-look-column",
    "--look-column", "--automation-service", "--selftest", "--selftest-new", "--safety-only", "--match-only",
    "--builder-only", "--batch1-only", "--studio2-only", "--studio-only", "--more-only", "--shoot-only",
    "--normalise-exposure", "--static", "--no-cameras", "--simulated-camera"};

// Qt's own window options, which the toolkit reads.
constexpr std::string_view kToolkitValued[] = {"-platform", "-platformpluginpath", "-platformtheme",
                                                          "-plugin", "-qwindowgeometry", "-qwindowtitle",
                                                          "-qwindowicon", "-style", "-stylesheet", "-session",
                                                          "-display"};
// Toolkit options without a value. Their single dash is enough for unknownOption to examine them,
// so they have to be listed to be accepted.
constexpr std::string_view kToolkitFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb"};

// Exact, case-sensitive search of one table. Taking the array by reference lets N be deduced, so a
// table can grow without a count to update. The whole word is compared: "--look=mono" does not
// match the entry "--look", so a value has to be a separate argument.
template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Finds the row of modeTable() whose flag equals the word, or nullptr if there is none. The result
// points into the table itself, so it is valid only as long as the table is. knownOption uses it
// as a yes or no, while unknownOption reads the row's operand count.
const Mode* modeOf(std::string_view flag) {
    for (const Mode& mode : modeTable())
        if (flag == mode.flag) return &mode;
    return nullptr;
}

// Being in this list makes a name known but does not make it take a value; for its value to be
// skipped, the name has to be in kValued too.
bool isDemonstration(std::string_view name) {
    const auto& names = demonstrationOptionNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One mode's help. Both members point at string literals, so a row owns no memory and the table
// can be constexpr.
struct UsageRow {
    std::string_view flag;
    const char* text;
};

// Help by mode, searched by modeUsage. The texts are raw strings: line breaks and indentation
// appear as typed, and a closing parenthesis directly followed by a double quote would end a text
// early. The table plays no part in recognising options, so a row added here alone gives help but
// leaves its flag unknown to knownOption.
constexpr UsageRow kModeUsage[] = {
    {"--render", R"(Usage: k58 --render IN OUT [options]
  Renders one photo with an edit and a look into OUT. OUT's extension (.jpg, .tif, .png,
  .heic) chooses the format; --format may only agree with it, and names the format of an
  OUT without one of those extensions.
  --look NAME           a look of the library, by id
  --film                with the look's film preset
  --settings FILE.json  the edit to start from
  --set FIELD=VALUE     one setting of the edit (repeatable)
  --cube FILE.cube      a colour table as the look
  --format jpeg|png|tiff|heic   --space sRGB|displayP3|adobeRGB   --long PIXELS   --time SECONDS
  --bitdepth BITS       deeper samples for a deep source: PNG 16, HEIC 10 or 12
  --match REF           fit the edit so that IN resembles the reference photo REF, then render
  --calibrate SCAN      build a film look from IN and a film scan of the same scene, then render
                        with it
  --calibrate-list LIST build one film look from the pairs listed in LIST (a line each: the
                        photo, a tab, its scan; --normalise-exposure evens their exposures),
                        print how close it comes and stop
  --cube-out FILE.cube  where --calibrate and --calibrate-list also write the look's cube
  --evaluate-cube CUBE --against SCAN   score a film cube against IN and its scan, and stop
)"},
    {"--make-test-clip", R"(Usage: k58 --make-test-clip STILL CLIP [--log PROFILE] [--seconds S] [--static]
  Turns a still into a 1920 x 1080 ProRes 422 HQ test clip at 24 frames a second, its pixels
  encoded as a camera records log footage, panning across the still unless --static.
  --log none|slog3|appleLog|vlog|canonLog3|fLog|fLog2|nLog   (none: plain sRGB values)
  --seconds S           the clip's length (2 unless given)
)"},
    {"--render-video", R"(Usage: k58 --render-video SOURCE OUT [options] [--codec C] [--long PIXELS]
  Grades a clip with an edit and a look, frame by frame, and exports the part its trim keeps
  with the clip's frame rate, colour tags, sound and timecode.
  --codec prores422|prores4444|hevc|h264   (ProRes 422 unless given; .mp4 names H.264)
                        OUT is a .mov file (QuickTime), or .mp4 for H.264; sound an .mp4
                        cannot hold as it is (PCM) goes in as AAC
  --long PIXELS         the larger side of the output at most
  --look NAME  --film  --settings FILE.json  --set FIELD=VALUE   the edit, as for --render
)"},
    {"--apply-look", R"(Usage: k58 --apply-look NAME PHOTO|FOLDER ... [--strength 0-150] [--export PRESET [--out FOLDER]]
  Gives the photos a look (by name or id) and, with --export, exports each with an export
  preset into --out (default: beside each photo). Every photo that fails is named with the
  reason; the status is 1 when any failed.
)"},
    {"--watch-folder", R"(Usage: k58 --watch-folder FOLDER --apply-look NAME [--strength 0-150] [--export PRESET [--out FOLDER]]
  Runs the --apply-look batch on each photo added to FOLDER until stopped.
)"},
    {"--automation-service", R"(Usage: k58 --automation-service
  Offers the scripting commands on the session bus without a window, until stopped.
)"},
    {"--list-looks", R"(Usage: k58 --list-looks [--tsv]
  The looks of the library, as JSON records (or tab-separated lines with --tsv).
)"},
    {"--c1-style", R"(Usage: k58 --c1-style LOOK OUT.costyle [NAME]
  Writes the look (by id) as a Capture One style, named NAME or after the look, and prints
  how close the style's curves and saturation come to it.
)"},
    {"--c1-compare", R"(Usage: k58 --c1-compare LOOK PHOTO WITH WITHOUT
  How far Capture One's exports of PHOTO with the look's style (WITH) and without it
  (WITHOUT) land from the photo and from the look: mean, median and 90th percentile.
)"},
    {"--video-lut", R"(Usage: k58 --video-lut FOLDER [--input all|PROFILE] [--lut-format cube|dctl|both] [--lut-size 2-129]
  Writes video LUTs of the run's edit (--look, --settings, --set) into FOLDER: one for each
  camera log (none, slog3, appleLog, vlog, canonLog3, fLog, fLog2, nLog; all by default) to
  Rec.709, as .cube files (33 points unless --lut-size), DaVinci Resolve DCTL files or both.
)"},
    {"--learn-style", R"(Usage: k58 --learn-style "REF1|REF2|..." PHOTO OUT.jpg [--look NAME] [--settings FILE] [--set FIELD=VALUE]
  Learns a look that carries PHOTO's colour to the reference photos' and exports PHOTO with it.
)"},
    {"--auto-baseline", R"(Usage: k58 --auto-baseline PHOTO ...
  The exposure, temperature and tint that automatic light and white balance give each photo.
)"},
    {"--color-cloud", R"(Usage: k58 --color-cloud IN OUT.png [--yaw RADIANS] [--pitch RADIANS] [--size PIXELS] [--probe X,Y ...]
  The photo's colours drawn in the 3-D colour volume as a square PNG (default 900 pixels),
  with the palette and, for each --probe (fractions of the width and height), the colour
  there before the Colour tab, where pins are placed, and after the grade.
)"},
    {"--render-scope", R"(Usage: k58 --render-scope KIND IN OUT.png [--look NAME]
  One scope of the rendered photo, written as a PNG: KIND is histogram, waveform, parade or
  vectorscope.
)"},
    {"--library-get", R"(Usage: k58 --library-get PHOTO ...
  Each photo's rating (0-5), flag (1 picked, -1 rejected, 0 none) and keywords in the
  catalogue: one line each, the photo as given and the three separated by tabs.
)"},
    {"--library-set", R"(Usage: k58 --library-set PHOTO RATING FLAG [KEYWORDS]
  Sets a photo's rating (0-5), flag (picked, rejected or none, or 1, -1, 0) and, when
  given, its keywords (separated by commas) in the catalogue. A rating or flag out of range
  is stored as the nearest in range, one that is no number as 0, and either is said.
)"},
    {"--backup-now", R"(Usage: k58 --backup-now
  Makes the day's library backup now and prints where it went.
)"},
    {"--bench", R"(Usage: k58 --bench PHOTO
  Times opening the photo and the steps of a preview render.
)"},
    {"--bench-live", R"(Usage: k58 --bench-live PHOTO [--long PIXELS]
  What each preview frame costs, case by case, against one plain copy of its pixels.
)"},
    {"--bench-library", R"(Usage: k58 --bench-library COUNT
  Times the library's filters, sorting and saving on a made-up catalogue of COUNT photos.
)"},
    {"--chart-test", R"(Usage: k58 --chart-test OUT.png [DEGREES]
  Finds the colour chart in a synthetic photo turned by DEGREES (8 unless given), prints
  the time, the patch order error and the calibration, and writes the photo with the
  patches ringed (the first one red).
)"},
    {"--write-chart", R"(Usage: k58 --write-chart OUT.tif
  Writes the test chart picture (3000 x 2000) as a TIFF file.
)"},
    {"--lr-decode-test", R"(Usage: k58 --lr-decode-test FOLDER
  Decodes the colour table of every .xmp file under FOLDER and checks it against its name.
)"},
    {"--lightroom", R"(Usage: k58 --lightroom LOOK FOLDER
  Writes a look (by id) into FOLDER as a Camera Raw profile, a preset and a .cube file.
)"},
    {"--install-lightroom-plugin", R"(Usage: k58 --install-lightroom-plugin
  Installs the Lightroom Classic plug-in into Lightroom's modules folder (QUILLFERN_LRMODULES,
  or "Adobe/Lightroom/Modules" in the folder K-58 keeps Lightroom's files in).
)"},
    {"--presence-test", R"(Usage: k58 --presence-test PHOTO OUT
  A strip of five renders comparing clarity, texture and dehaze.
)"},
    {"--masks", R"(Usage: k58 --masks PHOTO FOLDER [--size PIXELS]
  Every automatic mask of the photo (subjects, people, sky, depth), timed, written as pictures.
)"},
    {"--retouch-debug", R"(Usage: k58 --retouch-debug PHOTO FOLDER [--at X,Y]
  A dark speck planted on the photo at X,Y (0.28,0.36 by default), the source found for it,
  and close-ups of the dusty photo, its clone, its heal and the heal's ring, as PNG files.
)"},
    {"--guided-test", R"(Usage: k58 --guided-test
  Edge snapping of a blurred mask on a synthetic colour edge: the mask across the edge before
  and after snapping, for two radii.
)"},
    {"--portrait-test", R"(Usage: k58 --portrait-test PHOTO OUT
  A strip round the first face: the photo, smoothed skin, every retouch, the difference and the masks.
)"},
};

// The general help, a raw string with the same limit on a parenthesis followed by a quote. Nothing
// in it is built from the tables, so a renamed mode has to be changed here, in kModeUsage and in
// the mode table.
const char* const kUsage = R"(Usage:
  k58 [PHOTO | FOLDER | LOOK.cube ...]    open the window (files and folders open in the library)
  k58 --render IN OUT [options]           render one photo with its edit, a look and output options
      --look NAME  --film  --settings RECIPE.json  --set FIELD=VALUE  --cube FILE.cube
      --format jpeg|png|tiff|heic  --space sRGB|displayP3|adobeRGB  --long PIXELS  --bitdepth BITS  --time
  k58 --apply-look NAME PHOTO|FOLDER ... [--strength 0-150] [--export PRESET [--out FOLDER]]
                                          give photos a look, and export them with a preset
  k58 --watch-folder FOLDER --apply-look NAME [--export PRESET [--out FOLDER]]
                                          run that batch on each photo added to a folder
  k58 --render-video SOURCE OUT [options]
                                          grade and export a clip (--codec prores422|prores4444|hevc|h264)
  k58 --make-test-clip STILL CLIP         a log-encoded test clip from a still (--log PROFILE --seconds S)
  k58 --automation-service                the scripting commands on the session bus, without a window
  k58 --list-looks                        the looks, as JSON
  k58 --video-lut FOLDER [--input PROFILE] [--lut-format cube|dctl|both]
                                          video LUTs of an edit for log footage
  k58 --c1-style LOOK OUT.costyle [NAME]  |  --c1-compare LOOK PHOTO WITH WITHOUT
                                          a look as a Capture One style, and how close it comes
  k58 --learn-style "REF1|REF2|..." PHOTO OUT.jpg
                                          a look learned from reference photos
  k58 --auto-baseline PHOTO ...           automatic light and white balance of photos
  k58 --render-scope KIND IN OUT.png      a scope of a photo (histogram, waveform, parade, vectorscope)
  k58 --color-cloud IN OUT.png            the photo's colours in the 3-D colour volume
  k58 --library-get PHOTO ...  |  --library-set PHOTO RATING FLAG [KEYWORDS]
                                          read or write a photo's marks in the catalogue
  k58 --backup-now                        make the day's library backup
  k58 --lightroom LOOK FOLDER             a look as a Camera Raw profile, preset and .cube
  k58 --install-lightroom-plugin          install the Lightroom Classic plug-in
  k58 --bench PHOTO  |  --bench-live PHOTO  |  --bench-library COUNT  |  --presence-test PHOTO OUT
  k58 --portrait-test PHOTO OUT  |  --retouch-debug PHOTO FOLDER  |  --masks PHOTO FOLDER
  k58 --guided-test  |  --lr-decode-test FOLDER
  k58 --chart-test OUT.png [DEGREES]  |  --write-chart OUT.tif
                                          benchmarks and developer modes
  k58 MODE --help                         one mode's usage;  k58 --version  the version
Window options (with or without files): --open PATH  --snapshot OUT.png  --quit  --wait SECONDS
  --tab NAME  --layout standard|dials|spread|compact  --appearance system|light|dark  --no-restore
  --no-cameras (look for no camera)  --simulated-camera [FOLDER] (a Sony in PC Remote for a demonstration)
  --bench-drag STEPS [--bench-key CONTROL] [--preview-edge PIXELS] [--bench-export-behind N]
                    time a slider drag and look clicks in the window, the preview grown to PIXELS
                    (1600 unless given) on its long edge; with N, while the window's export
                    queue exports the open photo N times
See the README and k58(1) for the rest.
)";

}  // namespace

// Whether the next argument belongs to this option. The toolkit's valued options count too, so in
// "-platform offscreen" both words are passed over. Modes are not looked up here; unknownOption
// takes their operand count from modeOf.
bool takesValue(std::string_view option) { return among(kValued, option) || among(kToolkitValued, option); }

// One source that recognises the word is enough, and an overlap between sources does not change
// the answer. Only the name is judged, not whether its value is present or valid.
bool knownOption(std::string_view option) {
    return takesValue(option) || among(kFlags, option) || among(kToolkitFlags, option) || modeOf(option) ||
           isDemonstration(option);
}

// Returns the first word that looks like an option but is not known, or nothing if the walk ends
// first. For "k58 --pitch -0.3 --foo", index 1 takes a value, so the walk goes on at index 3 and
// returns "--foo" if no source knows it; without the jump "-0.3" would be judged as an option. A
// missing value is not reported here, as a jump past the end just ends the loop.
std::optional<std::string> unknownOption(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words after a bare "--" may begin with a dash, so the check ends here. The next test
        // would not catch it: "--" has two characters and starts with a dash, and would go on to
        // knownOption.
        if (a == "--") return std::nullopt;
        // The size is tested first, so an empty argument is passed over before its first character
        // is read.
        if (a.size() < 2 || a[0] != '-') continue;  // a file, or "-" for standard input
        // Every word after "--auto-baseline" is its photo or passed over by it.
        if (a == "--auto-baseline") return std::nullopt;
        // Modes come before valued options, so for a word that is both, the row's operand count
        // sets the jump. With a count of 2, a mode at index 1 moves i to 3 and the loop's
        // increment to 4. A negative count skips nothing except after "--render"; words after
        // other such modes are judged one by one.
        if (const Mode* mode = modeOf(a)) {
            // "--render" takes its two paths; the others the count of their row.
            i += std::size_t(mode->operands < 0 ? (a == "--render" ? 2 : 0) : mode->operands);
            continue;
        }
        if (takesValue(a)) {
            ++i;
            continue;
        }
        // Modes and valued options are dealt with above, so only a plain flag, a toolkit flag or a
        // demonstration name can still make the word known. Later unknown words are not collected.
        if (!knownOption(a)) return a;
    }
    return std::nullopt;
}

// Has no line break at the end; with the fallback version it reads "K-58 Vela 0".
std::string versionLine() { return std::string("K-58 Vela ") + K58_VERSION; }

// Help for one mode as a copy the caller owns. The flag must match a row in full, dashes included;
// a mode without a row gives nothing, so the caller can tell that no help exists.
std::optional<std::string> modeUsage(std::string_view flag) {
    for (const UsageRow& row : kModeUsage)
        if (row.flag == flag) return std::string(row.text);
    return std::nullopt;
}

// Points at a constant with static lifetime, so the caller must not free it and can keep it for
// the whole run.
const char* usage() { return kUsage; }

}  // namespace k58::cli
