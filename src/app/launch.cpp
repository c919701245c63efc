/*
 * Turns the argument list into a LaunchOptions value in one pass over the known options, then
 * answers questions about the kind of run. Each option is looked up separately, so their order on
 * the command line does not matter, and for a repeated option the first occurrence decides. A
 * number that does not parse leaves its field at the default, while one out of range is pulled to
 * the nearest limit. The demonstration flag is worked out last because the choice of photo depends
 * on it and on the fields before it.
 */
#include "app/launch.h"

#include "app/cli.h"
#include "app/single_instance.h"
#include "platform/log.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

namespace k58 {

namespace {

// The search starts at 1 to skip the program name. Whatever follows the flag is its value, even
// another option; a flag that comes last has none.
std::optional<std::string> valueAfter(const std::vector<std::string>& args, std::string_view flag) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    return std::nullopt;
}

bool present(const std::vector<std::string>& args, std::string_view flag) {
    // The min keeps the start of the search within the range when the argument list is empty.
    return std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), flag) != args.end();
}

template <class E>
std::optional<E> exactCase(std::string_view option, const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return namedCase<E>(option, *text);
}

}  // namespace

// Writes a single log line, such as: --tab "foo" is not one of A, B: ignored.
void noteUnknownValue(std::string_view option, std::string_view text, const std::vector<std::string_view>& names) {
    std::string line = std::string(option) + " \"" + std::string(text) + "\" is not one of ";
    for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + std::string(names[i]);
    logLine(line + ": ignored");
}

std::optional<PanelTab> launchTab(const std::string& name) {
    // Capitalised as words: the first letter of each word upper case, the rest lower case.
    QString in = QString::fromStdString(name).toLower();
    // True while the next letter or digit would begin a word. Any other character sets it again,
    // so "black & white" becomes "Black & White"; a leading digit uses it up, so "3d" stays "3d".
    bool start = true;
    for (QChar& c : in) {
        if (c.isLetterOrNumber()) {
            if (start) c = c.toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    return fromRawValue<PanelTab>(in.toStdString());
}

LaunchOptions parseLaunchOptions(const std::vector<std::string>& args) {
    LaunchOptions o;
    if (auto v = valueAfter(args, "--tab"))
        if (!(o.tab = launchTab(*v))) noteUnknownValue("--tab", *v, caseNames<PanelTab>());
    if (auto v = valueAfter(args, "--sections")) {
        std::set<std::string> ids;
        std::size_t start = 0;
        // Runs while start is at most the size, so the piece after the last comma is handled too.
        // For "a,,b" start goes 0, 2, 3, 5: "a" and "b" are kept and the empty piece is dropped.
        while (start <= v->size()) {
            std::size_t comma = v->find(',', start);
            if (comma == std::string::npos) comma = v->size();
            if (comma > start) ids.insert(v->substr(start, comma - start));
            start = comma + 1;
        }
        // Set even when no piece was kept, so "," gives an empty set, which differs from the
        // option being absent.
        o.sections = std::move(ids);
    }
    if (auto v = valueAfter(args, "--panel-width"))
        if (auto n = cli::parseNumber(*v)) o.panelWidth = std::clamp(*n, 300.0, 520.0);
    // Unlike --tab, the text is passed on as typed, with no change of capitals.
    o.layout = exactCase<WindowLayout>("--layout", valueAfter(args, "--layout"));
    o.appearance = exactCase<Appearance>("--appearance", valueAfter(args, "--appearance"));
    o.noLookColumn = present(args, "--no-look-column");
    o.lookColumn = present(args, "--look-column");
    o.dialBank = valueAfter(args, "--dial-bank");
    if (auto v = valueAfter(args, "--wait"))
        if (auto n = cli::parseNumber(*v)) o.wait = std::max(0.0, *n);
    o.open = valueAfter(args, "--open");
    o.selftest = present(args, "--selftest");
    o.noRestore = present(args, "--no-restore");
    o.backup = present(args, "--backup");
    // The clamp is done in 64 bits before narrowing to int, so 5000000000 becomes 1000000 instead
    // of wrapping. The other integer options below do the same.
    if (auto v = valueAfter(args, "--bench-drag"))
        if (auto n = cli::parseInteger(*v)) o.benchDrag = int(std::clamp<std::int64_t>(*n, 4, 1'000'000));
    if (auto v = valueAfter(args, "--bench-key")) o.benchKey = *v;
    if (auto v = valueAfter(args, "--preview-edge"))
        if (auto n = cli::parseInteger(*v)) o.previewEdge = int(std::clamp<std::int64_t>(*n, 200, 8192));
    if (auto v = valueAfter(args, "--bench-export-behind"))
        if (auto n = cli::parseInteger(*v)) o.exportBehind = int(std::clamp<std::int64_t>(*n, 0, 1000));
    o.snapshot = valueAfter(args, "--snapshot");
    o.panelSheet = valueAfter(args, "--panel-sheet");
    o.quit = present(args, "--quit");
    o.demoBuilder = present(args, "--demo-builder");
    // Must come before the choice of photo below, which reads the flag. --panel-sheet and
    // --demo-builder are in the list too, so each also marks the run as a demonstration.
    for (const char* name : demonstrationOptionNames())
        if (present(args, name)) o.demonstration = true;
    // A picture or benchmark run opens its photo as --open would: a plain file argument was
    // otherwise dropped, and the snapshot showed an empty library.
    if (!o.open && (o.snapshot || o.panelSheet || o.benchDrag || o.demonstration))
        if (const auto files = fileArguments(args); !files.empty()) o.open = files.front();
    return o;
}

// A --snapshot alone does not count. --bench-drag counts only if its value parsed as an integer; 0
// does, since it is raised to 4.
bool LaunchOptions::scripted() const { return benchDrag.has_value() || demonstration; }

// Presence of a name here only marks the run; what an option does to the model is decided by the
// demonstration rows. The order has no effect.
const std::vector<const char*>& demonstrationOptionNames() {
    static const std::vector<const char*> names{
        "--settings", "--look", "--film", "--set", "--select", "--compare", "--crop", "--zoom", "--zoom-scale",
        "--surround", "--mat", "--large-text", "--peek", "--find", "--hide-ui", "--clipping", "--brush", "--seek",
        "--play", "--gamut", "--volume", "--expand-volume", "--workspace", "--whatsnew", "--panel-sheet",
        "--scroll-to", "--sheet", "--retouch", "--dust", "--spot", "--remove", "--removal", "--demo-labels",
        "--proof", "--proof-profile", "--portrait", "--demo-rules", "--run-stress", "--scope", "--camera",
        "--expand", "--grid", "--compare-layout", "--hide-strip", "--no-sidebar", "--cull", "--guide", "--history",
        "--demo-builder", "--demo-match", "--demo-snapshots", "--shortcuts", "--inspect-lut", "--compare-mode",
        "--demo-mask", "--mask-overlay", "--rate", "--pin", "--pin-move", "--range", "--harmony",
        "--take-snapshot"};
    return names;
}

// Only whether the variable exists matters, not its value: "0" counts as set.
bool supportRunSet() { return std::getenv("QUILLFERN_SUPPORT") != nullptr; }

}  // namespace k58
