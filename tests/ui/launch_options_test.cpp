/*
 * Checks how a command line is turned into launch options and a list of files, without opening a
 * window. Most cases go through parse(), which puts the program's name in front and calls
 * parseLaunchOptions; the tests then look at the fields set, at what was printed to stderr, and at
 * whether the run counts as scripted. The file list, the single-instance name and the number lists
 * are checked by direct calls. The tests share no state, so a new rule can be added as one more
 * row.
 */
#include "app/demo_options.h"
#include "app/launch.h"
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace k58 {
namespace launch_options_test {
namespace {

using Args = std::vector<std::string>;

// The name goes in as the first argument, where a real argv has it, so the rows list just what
// follows. fileArguments is called without this helper, and its cases spell the name out.
LaunchOptions parse(Args rest) {
    rest.insert(rest.begin(), "k58");
    return parseLaunchOptions(rest);
}

TEST(LaunchOptions, ParseAsTheirRulesSay) {
    // Each row holds a predicate instead of a whole expected LaunchOptions, so it fails for the
    // field it is about and not when an unrelated default changes.
    struct Row {
        Args args;
        std::function<bool(const LaunchOptions&)> holds;
        const char* what;
    };
    // A number out of range is clamped: a panel width of 100 becomes 300 and 900 becomes 520, and
    // a drag of 2 steps becomes 4. Text that is no number leaves the width and the drag unset, but
    // gives the wait its default 1.6 and the preview edge its 1600. A file argument fills open in
    // the snapshot, panel sheet and benchmark rows, while a plain launch leaves it empty.
    const std::vector<Row> rows{
        {{}, [](auto& o) { return o == LaunchOptions{}; }, "nothing given: the defaults"},
        {{"--tab", "colour"}, [](auto& o) { return o.tab == PanelTab::colour; }, "lower-case tab"},
        {{"--tab", "Colour"}, [](auto& o) { return o.tab == PanelTab::colour; }, "capitalised tab"},
        {{"--tab", "fILM"}, [](auto& o) { return o.tab == PanelTab::film; }, "any mix of case"},
        {{"--tab", "color"}, [](auto& o) { return !o.tab; }, "not a tab"},
        {{"--panel-width", "100"}, [](auto& o) { return o.panelWidth == 300; }, "clamped up"},
        {{"--panel-width", "900"}, [](auto& o) { return o.panelWidth == 520; }, "clamped down"},
        {{"--panel-width", "wide"}, [](auto& o) { return !o.panelWidth; }, "not a number"},
        {{"--panel-width", " 400"}, [](auto& o) { return !o.panelWidth; }, "leading space is not a number"},
        {{"--sections", "light,,grain"},
         [](auto& o) { return o.sections == std::set<std::string>{"light", "grain"}; }, "empty pieces dropped"},
        {{"--no-look-column", "--look-column"}, [](auto& o) { return o.noLookColumn && o.lookColumn; },
         "both flags seen (shown wins when applied)"},
        {{"--layout", "dials"}, [](auto& o) { return o.layout == WindowLayout::dials; }, "layout"},
        {{"--layout", "Dials"}, [](auto& o) { return !o.layout; }, "layout names are exact"},
        {{"--appearance", "dark"}, [](auto& o) { return o.appearance == Appearance::dark; }, "appearance"},
        {{"--appearance", "Dark"}, [](auto& o) { return !o.appearance; }, "appearance names are exact"},
        {{"--dial-bank", "anything"}, [](auto& o) { return o.dialBank == "anything"; }, "bank unchecked"},
        {{"--wait", "0"}, [](auto& o) { return o.wait == 0; }, "wait 0"},
        {{"--wait", "x"}, [](auto& o) { return o.wait == 1.6; }, "wait not a number"},
        {{"--wait", "1e1"}, [](auto& o) { return o.wait == 10; }, "wait in exponent form"},
        {{"--wait"}, [](auto& o) { return o.wait == 1.6; }, "value option given last"},
        {{"--bench-drag", "2"}, [](auto& o) { return o.benchDrag == 4; }, "at least four steps"},
        {{"--bench-drag", "-3"}, [](auto& o) { return o.benchDrag == 4; }, "negative steps"},
        {{"--bench-drag", "+10"}, [](auto& o) { return o.benchDrag == 10; }, "signed whole number"},
        {{"--bench-drag", "ten", "--snapshot", "a.png"},
         [](auto& o) { return !o.benchDrag && o.snapshot == "a.png"; }, "not a whole number: the snapshot"},
        {{"--bench-key", "contrast"}, [](auto& o) { return o.benchKey == "contrast"; }, "bench key"},
        {{"--preview-edge", "2400"}, [](auto& o) { return o.previewEdge == 2400; }, "preview edge"},
        {{"--preview-edge", "20"}, [](auto& o) { return o.previewEdge == 200; }, "preview edge clamped up"},
        {{"--preview-edge", "big"}, [](auto& o) { return o.previewEdge == 1600; }, "preview edge not a number"},
        {{"--bench-drag", "8", "--preview-edge", "2400", "photo.jpg"}, [](auto& o) { return o.open == "photo.jpg"; },
         "the edge is a value, not the file"},
        {{"--tab", "edit", "--tab", "film"}, [](auto& o) { return o.tab == PanelTab::edit; }, "first occurrence"},
        {{"--Tab", "edit"}, [](auto& o) { return !o.tab; }, "names match exactly"},
        {{"--open", "p", "--selftest", "--no-restore", "--backup"},
         [](auto& o) { return o.open == "p" && o.selftest && o.noRestore && o.backup; }, "open with flags"},
        {{"photo.jpg", "--snapshot", "a.png"}, [](auto& o) { return o.open == "photo.jpg"; },
         "a snapshot opens its file argument"},
        {{"--panel-sheet", "s", "one.jpg", "two.jpg"}, [](auto& o) { return o.open == "one.jpg"; },
         "a panel sheet opens the first of its file arguments"},
        {{"--open", "p", "--snapshot", "a.png", "q.jpg"}, [](auto& o) { return o.open == "p"; }, "--open wins"},
        {{"photo.jpg"}, [](auto& o) { return !o.open; }, "a plain launch opens its files itself"},
        {{"--wait", "2", "--snapshot", "a.png"}, [](auto& o) { return !o.open; }, "values are not files"},
    };
    for (const auto& row : rows) EXPECT_TRUE(row.holds(parse(row.args))) << row.what;
}

TEST(LaunchOptions, ANamedValueNotTakenSaysWhichAreInOneLine) {
    struct Row {
        Args args;
        std::string line;  // empty: nothing said
    };
    // The first row gives the whole line; the next two give just its beginning, so a change to the
    // list of layouts or appearances doesn't break them. A bad panel width is dropped without a
    // word.
    const std::vector<Row> rows{
        {{"--tab", "library"}, "K-58: --tab \"library\" is not one of Looks, Edit, Masks, Colour, Film: ignored\n"},
        {{"--layout", "Dials"}, "K-58: --layout \"Dials\" is not one of "},
        {{"--appearance", "night"}, "K-58: --appearance \"night\" is not one of "},
        {{"--tab", "film", "--layout", "dials", "--appearance", "dark"}, ""},
        {{"--panel-width", "wide"}, ""},
    };
    for (const auto& row : rows) {
        // Capturing starts before the parse and ends when the text is fetched, so each row sees
        // its own output alone.
        testing::internal::CaptureStderr();
        parse(row.args);
        const std::string said = testing::internal::GetCapturedStderr();
        // An empty expectation needs its own comparison: every string begins with the empty one,
        // so the prefix check would pass whatever was printed.
        if (row.line.empty())
            EXPECT_EQ(said, "") << row.args.front();
        else
            EXPECT_EQ(said.rfind(row.line, 0), 0u) << said;
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

TEST(LaunchOptions, ScriptedRunsAreBenchmarksAndDemonstrations) {
    EXPECT_TRUE(parse({"--bench-drag", "60"}).scripted());
    EXPECT_TRUE(parse({"--open", "x", "--rate", "3"}).scripted());
    EXPECT_TRUE(parse({"--demo-builder"}).scripted());
    EXPECT_FALSE(parse({"--open", "x", "--snapshot", "a.png"}).scripted());
    // "ten" leaves the drag unset, so naming a benchmark option isn't enough; it needs a usable
    // value.
    EXPECT_FALSE(parse({"--bench-drag", "ten"}).scripted());
    EXPECT_FALSE(parse({"--layout", "dials"}).scripted());
}

TEST(LaunchOptions, FileArgumentsLeaveOptionsAndTheirValuesOut) {
    // --layout and --open take the word after them, so "dials" and "c" are left out. --look-column
    // takes none, so "b.cube" after it is a file.
    EXPECT_EQ(fileArguments({"k58", "a.jpg", "--layout", "dials", "--look-column", "b.cube", "--open", "c"}),
              (std::vector<std::string>{"a.jpg", "b.cube"}));
    EXPECT_EQ(fileArguments({"k58"}), std::vector<std::string>{});
    // The simulated camera's folder is its card, not photos to open.
    EXPECT_EQ(fileArguments({"k58", "--simulated-camera", "card", "a.jpg"}), std::vector<std::string>{"a.jpg"});
    // Here the camera option is followed by another option instead of a folder, and neither turns
    // up as a file.
    EXPECT_EQ(fileArguments({"k58", "a.jpg", "--simulated-camera", "--no-restore"}), std::vector<std::string>{"a.jpg"});
    // One running instance per support folder: a test's private folder never meets the user's.
    EXPECT_EQ(instanceServiceName("/home/a/.local/share/K-58 Vela"), instanceServiceName("/home/a/.local/share/K-58 Vela"));
    EXPECT_NE(instanceServiceName("/home/a/.local/share/K-58 Vela"), instanceServiceName("/tmp/k58-test-1/support"));
}

TEST(DemonstrationOptions, NumberListsDropWhatIsNotANumber) {
    EXPECT_EQ(numberList("0.4,abc,0.5"), (std::vector<double>{0.4, 0.5}));
    // Empty pieces go the same way as words, and what is left stays in the order typed: 0.05
    // remains last.
    EXPECT_EQ(numberList("0.2,,0.3,0.05"), (std::vector<double>{0.2, 0.3, 0.05}));
    EXPECT_TRUE(numberList("").empty());
}

}  // namespace
}  // namespace launch_options_test
}  // namespace k58
