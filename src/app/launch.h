#pragma once
// The windowed application's launch options: read once from the process arguments and
// applied when the main window is first shown.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"

namespace k58 {

class ModelState;

struct LaunchOptions {
    std::optional<PanelTab> tab;
    std::optional<std::set<std::string>> sections;
    std::optional<double> panelWidth;  // already clamped to 300…520
    std::optional<WindowLayout> layout;
    std::optional<Appearance> appearance;
    bool noLookColumn = false;
    bool lookColumn = false;
    std::optional<std::string> dialBank;
    double wait = 1.6;  // seconds before the screenshot or benchmark step
    std::optional<std::string> open;
    bool selftest = false;
    bool noRestore = false;
    bool backup = false;
    // The screenshot and benchmark step.
    std::optional<int> benchDrag;  // steps, at least 4
    std::string benchKey = "exposure";
    int previewEdge = 1600;  // the preview's long edge a drag benchmark grows the window for
    int exportBehind = 0;    // photos a drag benchmark exports behind the drag, in the same process
    std::optional<std::string> snapshot;
    std::optional<std::string> panelSheet;  // a path prefix: one picture per inspector tab
    bool quit = false;
    bool demoBuilder = false;
    bool demonstration = false;  // a demonstration option is present

    // A benchmark or demonstration run: driven by a script, and it would change the stores
    // of the support folder it runs on.
    bool scripted() const;

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

// Reads the options from an argument list (index 0 the executable). Unknown names and
// values that do not parse are ignored; a named value an option does not take (a tab, a
// layout) says so in one "K-58: " line with the names it takes.
LaunchOptions parseLaunchOptions(const std::vector<std::string>& args);

// One "K-58: " line: `text` is not one of `names`, the values `option` takes, and is ignored.
void noteUnknownValue(std::string_view option, std::string_view text, const std::vector<std::string_view>& names);

// The names of E's cases, in order.
template <class E>
std::vector<std::string_view> caseNames() {
    std::vector<std::string_view> names;
    for (E e : allCases<E>()) names.push_back(rawValue(e));
    return names;
}

// The case of E named `text`, or none with one "K-58: " line naming the cases `option` takes.
template <class E>
std::optional<E> namedCase(std::string_view option, const std::string& text) {
    if (auto e = fromRawValue<E>(text)) return e;
    noteUnknownValue(option, text, caseNames<E>());
    return std::nullopt;
}

// The options applied after the first render of an --open launch.
const std::vector<const char*>& demonstrationOptionNames();

// The tab name as the option takes it: each word capitalised, then matched exactly.
std::optional<PanelTab> launchTab(const std::string& name);

// Whether the environment holds QUILLFERN_SUPPORT (whatever its value, also empty).
bool supportRunSet();

}  // namespace k58
