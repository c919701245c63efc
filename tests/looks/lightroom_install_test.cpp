// Installing looks for Camera Raw and Lightroom, the exported look folder, the Lightroom
// Classic plug-in, and the hand-off zip for the Lightroom desktop application.
#include "edit/prefs.h"
#include "looks/cube_file.h"
#include "looks/lightroom_cloud.h"
#include "looks/lightroom_install.h"
#include "platform/defaults_store.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/zip_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <stop_token>

using namespace k58;
using k58::test::TempDir;

namespace lightroom_install_test {
namespace {

namespace fs = std::filesystem;

// Red runs fastest, then green, then blue, four floats to a colour with the last held at 1. For n
// = 3 that is 27 colours and 108 floats, and index 4 is the red of the second colour, 0.5. n must
// be at least 2, since the steps divide by n - 1.
std::vector<float> identityCube(int n) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) v.insert(v.end(), {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1), 1.0f});
    return v;
}

// The size given here has to match the cube's. Tests compare installed files with the texts of a
// second call, so equal arguments must give equal texts.
Lightroom::Package packageOf(const std::string& name, const std::string& group) {
    return Lightroom::package(name, group, identityCube(3), 3, false, std::nullopt);
}

// Sets an environment variable for one test.
class Variable {
public:
    // The 1 makes setenv replace a value already there. Declare a Variable after the TempDir it
    // points into: locals go in reverse order, so the variable is unset before the folder's object
    // ends.
    Variable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    // Unsets the variable and does not bring back a value it had before the test.
    ~Variable() { unsetenv(name_); }

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
};

// An unreadable file gives a marker text, so a comparison fails with something readable where
// dereferencing an empty optional would be undefined.
std::string text(const fs::path& file) {
    const auto read = readFile(file);
    return read ? *read : std::string("(missing)");
}

// The names of a zip's entries, in order, and one entry's bytes.
std::vector<std::string> zipNames(const fs::path& zip) {
    int error = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    std::vector<std::string> names;
    // A zip that can't be opened gives no names, which fails a comparison with the expected list.
    if (!z) return names;
    // Entries come in the archive's own index order, so the tests can check the order in which
    // files were added.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.emplace_back(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    return names;
}

std::string zipEntry(const fs::path& zip, const std::string& name) {
    int error = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    if (!z) return {};
    std::string out;
    zip_stat_t st;
    if (zip_stat(z, name.c_str(), 0, &st) == 0)
        if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
            // The size from zip_stat is the uncompressed one, so the buffer has to be sized from
            // it before zip_fread fills it. A name not in the zip leaves the result empty.
            out.resize(std::size_t(st.size));
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    zip_close(z);
    return out;
}

// The id follows from the name, so two looks of the same name also share an id, as the two called
// "A" do in AllMyLooks.
Look lookOf(const std::string& name, const std::string& group) {
    Look look;
    look.id = "my-" + name;
    look.name = name;
    look.lightroomGroup = group;
    look.cube = ColourCube(3, identityCube(3));
    look.isMine = true;
    return look;
}

}  // namespace

TEST(LightroomInstall, SafeNames) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A slash or colon becomes a hyphen, while blanks and dots elsewhere stay. A name that is
    // exactly "." or ".." has its dots replaced, because a path would read it as a folder of its
    // own meaning; "..." is an ordinary name and "../.." turns into the single name "..-..".
    for (const Case& c : {Case{"Warm/Cool: 2", "Warm-Cool- 2"}, Case{"  Dusk. \u2013 x  ", "  Dusk. \u2013 x  "},
                          Case{"..", "--"}, Case{".", "-"}, Case{"../..", "..-.."}, Case{"...", "..."},
                          Case{"a/../b", "a-..-b"}, Case{"", ""}})
        EXPECT_EQ(Lightroom::safeName(c.in), c.out) << c.in;
}

TEST(LightroomInstall, FoldersUnderTheRootOrWhereTheVariablesSay) {
    EXPECT_EQ(Lightroom::cameraRawSettings(), supportDirectory() / "Lightroom" / "Adobe" / "CameraRaw" / "Settings" / "K-58");
    EXPECT_EQ(Lightroom::modulesFolder(), supportDirectory() / "Lightroom" / "Adobe" / "Lightroom" / "Modules");
    TempDir dir;
    Prefs::shared().set(Lightroom::rootSetting, (dir / "synced").string());
    EXPECT_EQ(Lightroom::modulesFolder(), dir / "synced" / "Adobe" / "Lightroom" / "Modules");
    // A relative root is passed over and the default under the support folder is used again.
    Prefs::shared().set(Lightroom::rootSetting, "relative/folder");
    EXPECT_EQ(Lightroom::root(), supportDirectory() / "Lightroom");
    // The preferences are shared, so the setting is taken out before the variables are tried and
    // before other tests run.
    Prefs::shared().remove(Lightroom::rootSetting);
    // A variable names the final folder itself: neither "Adobe" nor "K-58" is appended to it.
    const Variable camera("QUILLFERN_CAMERARAW", (dir / "cr").string());
    const Variable modules("QUILLFERN_LRMODULES", (dir / "mods").string());
    EXPECT_EQ(Lightroom::cameraRawSettings(), dir / "cr");
    EXPECT_EQ(Lightroom::modulesFolder(), dir / "mods");
}

// Group and name each go through safeName on their way to a path, while the texts are written as
// they are. The returned path is the profile's; the preset lies in the sister folder under the
// same group and name.
TEST(LightroomInstall, InstallWritesBothFilesUnderTheSafeGroup) {
    TempDir dir;
    const Variable camera("QUILLFERN_CAMERARAW", (dir / "Settings").string());
    const auto package = packageOf("Warm/Cool: 2", "Film/Print");
    const fs::path profile = Lightroom::install(package, "Warm/Cool: 2");
    EXPECT_EQ(profile, dir / "Settings" / "Lightroom Profiles" / "Film-Print" / "Warm-Cool- 2.xmp");
    EXPECT_EQ(text(profile), package.profile);
    EXPECT_EQ(text(dir / "Settings" / "Lightroom Presets" / "Film-Print" / "Warm-Cool- 2.xmp"), package.preset);
    // Again, with other texts: the same files, replaced.
    EXPECT_EQ(Lightroom::install(Lightroom::Package{"P2", "S2", "Film/Print"}, "Warm/Cool: 2"), profile);
    EXPECT_EQ(text(profile), "P2");
    // A group or name of ".." stays inside its folder.
    const fs::path climbing = Lightroom::install(Lightroom::Package{"P", "S", ".."}, "..");
    EXPECT_EQ(climbing, dir / "Settings" / "Lightroom Profiles" / "--" / "--.xmp");
    // Used as it stands, a group of ".." would lead from "Lightroom Profiles" back up into
    // Settings, and a file would show up in this listing.
    EXPECT_EQ(test::folderNames(dir / "Settings"), (std::vector<std::string>{"Lightroom Presets", "Lightroom Profiles"}));
}

TEST(LightroomInstall, LooksWrittenIntoTheFormerFolderJoinTheNewOne) {
    // Earlier versions wrote "Settings/Quillfern": the first install renames it, so the
    // looks written then are found with the new ones under the product's name.
    const fs::path former = *Lightroom::formerCameraRawSettings();
    EXPECT_EQ(former.filename(), "Quillfern");
    EXPECT_EQ(former.parent_path(), Lightroom::cameraRawSettings().parent_path());
    // The old file must be there before the first install, and the new folder must not be, for the
    // rename to take place.
    writeFileAtomically(former / "Lightroom Profiles" / "Film" / "Old.xmp", "old profile");
    const fs::path profile = Lightroom::install(packageOf("New", "Film"), "New");
    const fs::path settings = Lightroom::cameraRawSettings();
    EXPECT_EQ(settings.filename(), "K-58");
    EXPECT_EQ(profile, settings / "Lightroom Profiles" / "Film" / "New.xmp");
    EXPECT_EQ(text(settings / "Lightroom Profiles" / "Film" / "Old.xmp"), "old profile");
    // The folder was moved and not copied, so the old look is found in one place.
    EXPECT_FALSE(fs::exists(former));
    // With both there, the former folder is left as it is.
    writeFileAtomically(former / "Lightroom Profiles" / "Film" / "Other.xmp", "x");
    // The new folder exists by now, so this install neither renames nor merges: "Other.xmp" stays
    // where it was written.
    Lightroom::install(packageOf("Newer", "Film"), "Newer");
    EXPECT_TRUE(fs::exists(former / "Lightroom Profiles" / "Film" / "Other.xmp"));
    EXPECT_FALSE(fs::exists(settings / "Lightroom Profiles" / "Film" / "Other.xmp"));
    // A folder named outright has no former one.
    TempDir dir;
    const Variable camera("QUILLFERN_CAMERARAW", (dir / "cr").string());
    EXPECT_EQ(Lightroom::formerCameraRawSettings(), std::nullopt);
}

// A plain file stands where the settings folder should be, so no folder can be made below it. The
// failure has to arrive as the program's own error type, not as a bare filesystem exception.
TEST(LightroomInstall, InstallIntoAPlaceThatCannotHoldFoldersSaysSo) {
    TempDir dir;
    writeFileAtomically(dir / "plain", "x");
    const Variable camera("QUILLFERN_CAMERARAW", (dir / "plain").string());
    EXPECT_THROW(Lightroom::install(packageOf("A", "B"), "A"), QuillfernError);
}

TEST(LightroomInstall, ExportedFolderHoldsTheCubeAndBothTexts) {
    TempDir dir;
    std::vector<float> cube = identityCube(3);
    // These spoil the red of the second colour and the green of the third. The package is built
    // from an untouched cube, so they reach the .cube file alone.
    cube[4] = std::nanf("");
    cube[9] = 1.5f;
    const auto package = packageOf("Dusk", "Film");
    const fs::path folder = Lightroom::exportFolder(package, "Dusk", cube, 3, dir / "out");
    EXPECT_EQ(folder, dir / "out" / "Dusk");
    // The expected names are in byte order: the blank after "Dusk" sorts before the dot of
    // "Dusk.cube".
    EXPECT_EQ(test::folderNames(folder),
              (std::vector<std::string>{"Dusk \u2013 Lightroom preset.xmp", "Dusk \u2013 Lightroom profile.xmp", "Dusk.cube"}));
    EXPECT_EQ(text(folder / "Dusk \u2013 Lightroom profile.xmp"), package.profile);
    const auto read = LookLibrary::parseCube(folder / "Dusk.cube");
    EXPECT_EQ(read.size, 3);
    // The NaN and the 1.5 must have been replaced on writing. The test asks for values within 0 to
    // 1, not for particular ones.
    for (float v : read.values) EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
    EXPECT_EQ(LookLibrary::cubeTitle(folder / "Dusk.cube"), "Dusk");
    const fs::path odd = Lightroom::exportFolder(package, "A/B: \"C\"", identityCube(3), 3, dir / "out");
    EXPECT_EQ(odd, dir / "out" / "A-B- \"C\"");
    // The title isn't a path, so it keeps its slash and colon. Its double quotes become single
    // ones because a .cube file puts the title itself between double quotes.
    EXPECT_EQ(LookLibrary::cubeTitle(odd / "A-B- \"C\".cube"), "A/B: 'C'");
}

TEST(LightroomInstall, ClassicPlugin) {
    TempDir dir;
    const Variable modules("QUILLFERN_LRMODULES", (dir / "Modules").string());
    // Without a plug-in: the message, and no folder made.
    try {
        Lightroom::installClassicPlugin(std::nullopt);
        // Reached when nothing was thrown; without it a silent return would pass the test.
        ADD_FAILURE() << "installed nothing";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), Lightroom::noPluginMessage);
    }
    EXPECT_FALSE(fs::exists(dir / "Modules"));

    // The program's own plug-in is found and installed; an older copy goes first, and so
    // does one installed under the name earlier versions gave it.
    const auto source = Lightroom::pluginSource();
    // An assertion that ends the test, since the source is dereferenced further down.
    ASSERT_TRUE(source);
    for (const char* name : {"K-58.lrplugin", "Quillfern.lrplugin"}) {
        fs::create_directories(dir / "Modules" / name);
        writeFileAtomically(dir / "Modules" / name / "Old.lua", "old");
    }
    const fs::path installed = Lightroom::installClassicPlugin(source);
    EXPECT_EQ(installed, dir / "Modules" / "K-58.lrplugin");
    // Equal listings show that the old folder was replaced and not merged, as "Old.lua" would
    // otherwise still be there.
    EXPECT_EQ(test::folderNames(installed), test::folderNames(*source));
    EXPECT_EQ(text(installed / "Info.lua"), text(*source / "Info.lua"));
    EXPECT_EQ(test::folderNames(dir / "Modules"), std::vector<std::string>{"K-58.lrplugin"});

    // A plain file where the plug-in goes is replaced too.
    fs::remove_all(installed);
    writeFileAtomically(installed, "in the way");
    EXPECT_EQ(Lightroom::installClassicPlugin(source), installed);
    EXPECT_TRUE(fs::is_regular_file(installed / "Info.lua"));
}

TEST(LightroomHandoff, UniqueBaseNamesWithoutRegardToCase) {
    using Names = std::vector<std::string>;
    struct Case {
        Names in, out;
    };
    // Names are compared after safeName and after case folding, which reaches beyond ASCII, as the
    // accented pair shows. In {"A", "A 2", "A"} the last one can't become "A 2", which is taken,
    // so it becomes "A 3". The number is added to the look's own spelling: "dusk" gives "dusk 2".
    for (const Case& c : {Case{{"Dusk", "dusk"}, {"Dusk", "dusk 2"}}, Case{{"A", "A", "A"}, {"A", "A 2", "A 3"}},
                          Case{{"A", "A 2", "A"}, {"A", "A 2", "A 3"}}, Case{{"A/B", "A:B"}, {"A-B", "A-B 2"}},
                          Case{{"\u00C9t\u00E9", "\u00E9T\u00C9"}, {"\u00C9t\u00E9", "\u00E9T\u00C9 2"}}})
        EXPECT_EQ(Lightroom::uniqueBaseNames(c.in), c.out);
}

// Looks that share a group keep it; with mixed groups the product's name stands in.
TEST(LightroomHandoff, GroupOfTheHandoff) {
    EXPECT_EQ(Lightroom::handoffGroup({lookOf("A", "Film"), lookOf("B", "Film")}), "Film");
    EXPECT_EQ(Lightroom::handoffGroup({lookOf("A", "Film"), lookOf("B", "Print")}), "K-58");
}

TEST(LightroomHandoff, ZipHoldsEveryLooksTwoFilesAtItsTopLevel) {
    const fs::path zip = Lightroom::importZip({{packageOf("Dusk", "F"), "Dusk"}, {packageOf("dusk", "F"), "dusk"}}, "My Looks");
    EXPECT_EQ(zip, supportDirectory() / "Lightroom imports" / "My Looks \u2013 K-58 for Lightroom.zip");
    EXPECT_EQ(zipNames(zip), (std::vector<std::string>{"Dusk \u2013 profile.xmp", "Dusk \u2013 preset.xmp",
                                                       "dusk 2 \u2013 profile.xmp", "dusk 2 \u2013 preset.xmp"}));
    // Just the entry's name is numbered. The text inside is still that of the look called "dusk".
    EXPECT_EQ(zipEntry(zip, "dusk 2 \u2013 preset.xmp"), packageOf("dusk", "F").preset);
    const auto files = topLevelFiles(zip);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 4u);
    EXPECT_EQ((*files)[0], (std::pair<std::string, std::string>{"Dusk \u2013 profile.xmp", packageOf("Dusk", "F").profile}));
    EXPECT_FALSE(topLevelFiles(zip.parent_path() / "missing.zip"));
    // The next of that name replaces it, and nothing is left beside it.
    Lightroom::importZip({{packageOf("Only", "F"), "Only"}}, "My Looks");
    // The four earlier entries are gone, so the zip was written anew and not added to.
    EXPECT_EQ(zipNames(zip), (std::vector<std::string>{"Only \u2013 profile.xmp", "Only \u2013 preset.xmp"}));
    // This also catches a temporary file left behind. It needs an import folder without zips from
    // elsewhere.
    EXPECT_EQ(test::folderNames(zip.parent_path()), std::vector<std::string>{zip.filename().string()});
}

TEST(LightroomHandoff, ZipThatCannotBeWrittenSaysSo) {
    // A folder under the zip's own name makes the final write fail whatever the user's rights are.
    fs::create_directories(Lightroom::importFolder() / Lightroom::zipName("My Looks"));
    try {
        Lightroom::importZip({{packageOf("A", "F"), "A"}}, "My Looks");
        ADD_FAILURE() << "a folder stands where the zip goes";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), Lightroom::zipFailedMessage);
    }
}

TEST(LightroomHandoff, AllMyLooks) {
    TempDir dir;
    // With no looks there is nothing to hand off, and the result is empty.
    EXPECT_FALSE(Lightroom::handOffLooks({}));
    // Installs that fail leave the looks in the zip and in the count.
    writeFileAtomically(dir / "plain", "x");
    const Variable camera("QUILLFERN_CAMERARAW", (dir / "plain").string());
    std::vector<std::pair<double, std::string>> steps;
    const auto handoff = Lightroom::handOffLooks({lookOf("A", "Film"), lookOf("A", "Film"), lookOf("B", "Film")},
                                                 [&](double f, const std::string& s) { steps.emplace_back(f, s); });
    ASSERT_TRUE(handoff);
    EXPECT_EQ(handoff->title, "My Looks");
    EXPECT_EQ(handoff->group, "Film");
    EXPECT_EQ(handoff->count, 3);
    EXPECT_EQ(zipNames(handoff->zip).size(), 6u);
    // Three looks give four steps: 0.25, 0.5 and 0.75, one for each look, then 1 for "Done".
    ASSERT_EQ(steps.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(steps[i].first, (i + 1) / 4.0);
    EXPECT_EQ(steps.back(), (std::pair<double, std::string>{1.0, "Done"}));
    // A later handoff gets an id of its own.
    EXPECT_NE(handoff->id, Lightroom::handOffLooks({lookOf("A", "Film")})->id);

    // A stop before the zip writes no zip.
    fs::remove(handoff->zip);
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call, so the outcome doesn't hang on timing. An empty
    // progress function is accepted.
    EXPECT_FALSE(Lightroom::handOffLooks({lookOf("A", "Film")}, {}, stop.get_token()));
    EXPECT_FALSE(fs::exists(handoff->zip));
}

TEST(LightroomHandoff, OneLook) {
    TempDir dir;
    const Variable camera("QUILLFERN_CAMERARAW", (dir / "cr").string());
    const auto package = packageOf("Dusk", "K-58 \u2013 My Looks");
    const LightroomHandoff h = Lightroom::handOffPackage(package, "Dusk");
    EXPECT_EQ(h.title, "Dusk");
    EXPECT_EQ(h.group, "K-58 \u2013 My Looks");
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.zip.filename(), "Dusk \u2013 K-58 for Lightroom.zip");
    // Handing off one look installs it as well as zipping it, here into the folder the variable
    // names.
    EXPECT_TRUE(fs::exists(dir / "cr" / "Lightroom Presets" / "K-58 \u2013 My Looks" / "Dusk.xmp"));
    EXPECT_FALSE(Lightroom::cloudApp());
}
}  // namespace lightroom_install_test
