#include "app/cli.h"
#include "app/cli_settings.h"
#include "app_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace k58;
using k58::cli::cliSettings;
using k58::test::joined;

namespace cli_settings_test {
namespace {

const char* const warning = "warning: --set values didn't apply; check names and values\n";

// The run's edit for these words after the executable, with what it wrote on standard error.
std::pair<EditSettings, std::string> settingsFor(std::vector<std::string> args,
                                                 const cli::LookReader& looks = [] { return std::vector<Look>{}; }) {
    args.insert(args.begin(), "k58");
    cli::setArguments(args);
    testing::internal::CaptureStderr();
    EditSettings edit = cliSettings(looks);
    return {edit, testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(SetOption, PatchesTheRecipeByItsRules) {
    struct Case {
        std::vector<std::string> args;
        std::function<void(EditSettings&)> expected;  // applied to the default edit
        std::string err = "";
    };
    const Case cases[] = {
        {{"--set", "exposure=0.5"}, [](EditSettings& e) { e.exposure = 0.5; }},
        {{"--set", "exposure=-1.5e0"}, [](EditSettings& e) { e.exposure = -1.5; }},
        // A text stays a text: the look id gets "12", not the number 12.
        {{"--look", "x", "--set", "lookID=12"}, [](EditSettings& e) { e.lookID = "12"; }},
        // A value that is not UTF-8 is kept with replacement characters rather than ending the run.
        {{"--look", "x", "--set", "lookID=a\xff"}, [](EditSettings& e) { e.lookID = "a\xEF\xBF\xBD"; }},
        // Split at the first "=" only.
        {{"--look", "x", "--set", "lookID=b=c"}, [](EditSettings& e) { e.lookID = "b=c"; }},
        // A word where a number belongs spoils the whole patch.
        {{"--set", "exposure=bright"}, [](EditSettings&) {}, warning},
        {{"--set", "exposure=1", "--set", "exposure=bright"}, [](EditSettings&) {}, warning},
        {{"--set", "exposure=nan"}, [](EditSettings&) {}, warning},
        // Passed over, each with its warning: empty value, empty key, a key of dots, no "=".
        {{"--set", "exposure="}, [](EditSettings&) {}, "warning: --set “exposure=” isn't KEY=VALUE; passed over\n"},
        {{"--set", "=1"}, [](EditSettings&) {}, "warning: --set “=1” isn't KEY=VALUE; passed over\n"},
        {{"--set", "...=1"}, [](EditSettings&) {}, "warning: --set “...=1” names no setting of the edit; passed over\n"},
        {{"--set", "exposure"}, [](EditSettings&) {}, "warning: --set “exposure” isn't KEY=VALUE; passed over\n"},
        {{"--set"}, [](EditSettings&) {}},  // a flag with no value sets nothing
        // A key the recipe does not know is passed over with a warning; the rest still applies.
        {{"--set", "exposur=1"}, [](EditSettings&) {}, "warning: --set “exposur=1” names no setting of the edit; passed over\n"},
        {{"--set", "a=b=c"}, [](EditSettings&) {}, "warning: --set “a=b=c” names no setting of the edit; passed over\n"},
        {{"--set", "exposur=1", "--set", "exposure=1", "--set", "crop.angel=3"},
         [](EditSettings& e) { e.exposure = 1; },
         "warning: --set “exposur=1” names no setting of the edit; passed over\n"
         "warning: --set “crop.angel=3” names no setting of the edit; passed over\n"},
        // Both are applied in order; the later one wins.
        {{"--set", "exposure=1", "--set", "exposure=2", "--set", "contrast=10"},
         [](EditSettings& e) {
             e.exposure = 2;
             e.contrast = 10;
         }},
        {{"--set", "filmOn=true"}, [](EditSettings& e) { e.filmOn = true; }},
        // Two levels: the entry inside a nested record.
        {{"--set", "crop.angle=5"}, [](EditSettings& e) { e.crop.angle = 5; }},
        {{"--set", "crop.flipped=true"}, [](EditSettings& e) { e.crop.flipped = true; }},
        {{"--set", "crop.quarterTurns=1"}, [](EditSettings& e) { e.crop.quarterTurns = 1; }},  // whole-number field
        // Pieces after the second are not used: crop.rect becomes a number and cannot be read.
        {{"--set", "crop.rect.x=0.5"}, [](EditSettings&) {}, warning},
        // The first piece is not a record: the value is dropped.
        {{"--set", "exposure.x=1"}, [](EditSettings&) {}, "warning: --set “exposure.x=1” names no setting of the edit; passed over\n"},
        {{"--set", "crop..angle=7"}, [](EditSettings& e) { e.crop.angle = 7; }},
        // A film value that changes turns film on, unless the patch says filmOn itself.
        {{"--set", "grain=30"},
         [](EditSettings& e) {
             e.grain = 30;
             e.filmOn = true;
         }},
        {{"--set", "grain=30", "--set", "filmOn=false"}, [](EditSettings& e) { e.grain = 30; }},
        {{"--set", "filmOn=false", "--set", "grain=30"}, [](EditSettings& e) { e.grain = 30; }},
        {{"--set", "grain=18"}, [](EditSettings&) {}},
        {{"--set", "grainType=classic"},
         [](EditSettings& e) {
             e.grainType = GrainType::classic;
             e.filmOn = true;
         }},
        // Not a film value: film stays off.
        {{"--set", "saturation=20"}, [](EditSettings& e) { e.saturation = 20; }},
    };
    for (const auto& c : cases) {
        auto [edit, err] = settingsFor(c.args);
        EditSettings expected;
        if (std::find(c.args.begin(), c.args.end(), "--look") != c.args.end()) expected.lookID = "x";
        c.expected(expected);
        EXPECT_EQ(edit, expected) << joined(c.args) << "\n" << edit.json(true);
        EXPECT_EQ(err, c.err) << joined(c.args);
    }
}

TEST(SetOption, KeepsTheLookAndFileEditWhenThePatchFails) {
    test::TempDir dir;
    std::ofstream(dir / "edit.json") << R"({"exposure": 1.25, "filmOn": false})";
    auto [edit, err] = settingsFor({"--settings", (dir / "edit.json").string(), "--look", "L", "--set", "exposure=bright"});
    EXPECT_EQ(err, warning);
    EXPECT_EQ(edit.exposure, 1.25);
    EXPECT_EQ(edit.lookID, "L");
}

TEST(EditOptions, SettingsFileLookAndFilm) {
    Look filmed;
    filmed.id = "filmed";
    filmed.film = FilmPreset{};
    filmed.film->grain = 44;
    filmed.film->halation = 3;
    Look plain;
    plain.id = "plain";
    Look impostor = filmed;  // a later look with the same id never counts
    impostor.film->grain = 99;
    const cli::LookReader library = [=] { return std::vector<Look>{plain, filmed, impostor}; };
    const cli::LookReader broken = []() -> std::vector<Look> { throw std::runtime_error("Couldn't find the Looks folder."); };

    test::TempDir dir;
    std::ofstream(dir / "edit.json") << R"({"exposure": 1.25, "filmOn": false})";
    std::ofstream(dir / "broken.json") << "{ not json";

    struct Case {
        std::vector<std::string> args;
        cli::LookReader looks;
        std::function<void(EditSettings&)> expected;
        std::string err = "";  // a "*" ending makes it a prefix
    };
    const std::string named = "warning: --settings file “" + dir.path().string();
    const Case cases[] = {
        // A file that cannot be used leaves the defaults and says why.
        {{"--settings", (dir / "missing.json").string()}, library, [](EditSettings&) {},
         named + "/missing.json” doesn't exist; the default edit is used\n"},
        {{"--settings", (dir / "broken.json").string()}, library, [](EditSettings&) {},
         named + "/broken.json” isn't an edit K-58 can read; the default edit is used\n"},
        {{"--settings", dir.path().string()}, library, [](EditSettings&) {}, named + "” *"},
        {{"--settings", (dir / "edit.json").string()}, library, [](EditSettings& e) { e.exposure = 1.25; }},
        {{"--look", "anything"}, library, [](EditSettings& e) { e.lookID = "anything"; }},
        {{"--look", "filmed"}, library, [](EditSettings& e) { e.lookID = "filmed"; }},
        {{"--look", "filmed", "--film"}, library,
         [](EditSettings& e) {
             e.lookID = "filmed";
             e.grain = 44;
             e.halation = 3;
             e.filmOn = true;
         }},
        {{"--film", "--look", "plain"}, library, [](EditSettings& e) { e.lookID = "plain"; }},
        {{"--look", "nobody", "--film"}, library, [](EditSettings& e) { e.lookID = "nobody"; }},
        {{"--look", "filmed", "--film"}, broken, [](EditSettings& e) { e.lookID = "filmed"; }},
        {{"--film"}, library, [](EditSettings&) {}},
        {{"--look", "plain", "--look", "filmed", "--film"}, library, [](EditSettings& e) { e.lookID = "plain"; }},
        // The patch comes last, over the film preset; an equal film value leaves film on.
        {{"--look", "filmed", "--film", "--set", "grain=44", "--set", "exposure=0.5"}, library,
         [](EditSettings& e) {
             e.lookID = "filmed";
             e.grain = 44;
             e.halation = 3;
             e.filmOn = true;
             e.exposure = 0.5;
         }},
    };
    for (const auto& c : cases) {
        auto [edit, err] = settingsFor(c.args, c.looks);
        EditSettings expected;
        c.expected(expected);
        EXPECT_EQ(edit, expected) << joined(c.args);
        if (!c.err.empty() && c.err.back() == '*') {
            EXPECT_EQ(err.rfind(c.err.substr(0, c.err.size() - 1), 0), 0u) << joined(c.args) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, c.err) << joined(c.args);
        }
    }
}

TEST(OptionRules, FormatsSpacesAndLooks) {
    EXPECT_EQ(cli::outputFormat("png"), ExportFormat::png);
    EXPECT_EQ(cli::outputFormat("heic"), ExportFormat::heic);
    EXPECT_FALSE(cli::outputFormat("PNG"));
    EXPECT_FALSE(cli::outputFormat("jpg"));
    EXPECT_FALSE(cli::outputFormat(std::nullopt));
    EXPECT_EQ(cli::outputColorSpace("displayP3"), ExportColorSpace::displayP3);
    EXPECT_FALSE(cli::outputColorSpace("srgb"));

    Look a, b, c;
    a.id = "a";
    b.id = "b";
    c.id = "b";
    c.name = "second b";
    const std::vector<Look> looks{a, b, c};
    EditSettings edit;
    EXPECT_EQ(cli::lookByEdit(looks, edit), nullptr);
    edit.lookID = "";
    EXPECT_EQ(cli::lookByEdit(looks, edit), nullptr);
    edit.lookID = "b";
    EXPECT_EQ(cli::lookByEdit(looks, edit), &looks[1]);
    edit.lookID = "z";
    EXPECT_EQ(cli::lookByEdit(looks, edit), nullptr);
}
}  // namespace cli_settings_test
