/*
 * Exports one look as preview cubes for cameras and monitors and reads the result back. Chosen ids
 * are resolved by targets() against a fixed table, and write() turns them into one cube per target
 * plus a text on loading them, in the table's order. The cubes are then checked by the program's
 * own parser and by expectOCIOAgrees. The remaining cases cover file names, messages and a
 * destination that can't be created.
 */
#include "packs/camera_luts.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "looks/cube_file.h"
#include "packs/video_lut.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "lut_oracle.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace k58;

TEST(CameraLUTs, FileNames) {
    // The stem keeps plain letters and digits in capitals and is cut to eight: "Golden Hour Warm"
    // gives GOLDENHO. Accented letters drop out, so the second row starts at T, but the sharp s
    // becomes SS. When nothing is left the stem is K58LOOK.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Dusk", "SL3", "DUSK_SL3.cube"},
        {"\u00c9t\u00e9 2024 / warm", "SL3", "T2024WAR_SL3.cube"},
        {"Golden Hour Warm", "FLG", "GOLDENHO_FLG.cube"},
        {"K-58 grade", "709", "K58GRADE_709.cube"},
        {"\u00e9\u00e0\u00fc !?", "ALG", "K58LOOK_ALG.cube"},
        {"", "NLG", "K58LOOK_NLG.cube"},
        {"Stra\u00dfe", "CL3", "STRASSE_CL3.cube"},
    };
    for (const auto& [look, code, name] : cases) EXPECT_EQ(CameraLUTs::fileName(look, code), name) << look;
    EXPECT_EQ(CameraLUTs::folderName("A/B:C"), "A-B-C \u2013 camera LUTs");
}

TEST(CameraLUTs, TheDeviceTable) {
    const auto& all = CameraLUTTarget::all();
    ASSERT_EQ(all.size(), 8u);
    // Joined into one string each, so a single comparison pins both the contents and the order of
    // the table.
    std::string ids, codes;
    for (const auto& t : all) {
        ids += t.id + " ";
        codes += t.code + " ";
    }
    EXPECT_EQ(ids, "sony panasonic canon fuji fuji2 nikon iphone monitor709 ");
    EXPECT_EQ(codes, "SL3 VLG CL3 FLG FL2 NLG ALG 709 ");
    EXPECT_EQ(all[0].name, "Sony \u2014 S-Log3 / S-Gamut3.Cine");
    EXPECT_EQ(all[7].input, LogProfile::none);
    EXPECT_EQ(all[6].input, LogProfile::appleLog);
    // Chosen in any order, written in the table's.
    const auto chosen = CameraLUTs::targets({"monitor709", "nope", "sony"});
    // The unknown id is dropped without an error.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].id, "sony");
    EXPECT_EQ(CameraLUTs::targets(CameraLUTs::defaultTargets()), chosen);
    // The count passed in is that of files written, the text included: 2 files are 1 LUT, 9 are 8.
    EXPECT_EQ(CameraLUTs::savedMessage(2), "Saved 1 camera LUT");
    EXPECT_EQ(CameraLUTs::savedMessage(9), "Saved 8 camera LUTs");
}

TEST(CameraLUTs, WritingTheCubesAndHowToLoadThem) {
    test::TempDir dir;
    static const Engine engine;
    const fs::path folder = dir / CameraLUTs::folderName("Dusk");
    const auto files = CameraLUTs::write(EditSettings(), nullptr, "Dusk", CameraLUTs::targets({"sony", "monitor709"}),
                                         engine, folder);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], folder / "DUSK_SL3.cube");
    EXPECT_EQ(files[1], folder / "DUSK_709.cube");
    EXPECT_EQ(files[2], folder / "How to load.txt");
    EXPECT_EQ(folder.filename(), "Dusk \u2013 camera LUTs");
    EXPECT_EQ(*LookLibrary::cubeTitle(files[0]), "Dusk SL3");
    EXPECT_EQ(LookLibrary::parseCube(files[0]).size, 33);
    // The monitor takes a Rec.709 signal: neutral, its cube is the identity; the Sony one is not.
    const auto monitor = LookLibrary::parseCube(files[1]);
    const auto sony = LookLibrary::parseCube(files[0]);
    // The red value of the middle node: four floats a node, 33 nodes an axis, index 16 on each, so
    // 4 × 17968 = 71872. An identity cube holds 16 / 32 = 0.5 there. With equal indices the order
    // of the axes doesn't matter.
    const std::size_t mid = 4 * (16 + 33 * (16 + 33 * 16));
    EXPECT_NEAR(monitor.values[mid], 0.5f, 0.003f);
    EXPECT_GT(std::abs(sony.values[mid] - 0.5f), 0.02f);
    EXPECT_EQ(*readFile(files[2]),
              "Dusk: preview LUTs for cameras and monitors, made with K-58.\n"
              "They show the look while you shoot; record log as usual and grade it afterwards (the same look is in "
              "K-58, and as video LUTs).\n"
              "Where a camera keeps LUTs and what it calls the menu differs by model: check its manual if the file "
              "isn't found.\n\n"
              "DUSK_SL3.cube \u2014 Sony \u2014 S-Log3 / S-Gamut3.Cine\n  " +
                  CameraLUTTarget::all()[0].howTo + "\n\nDUSK_709.cube \u2014 Monitors and recorders \u2014 Rec.709 signal\n  " +
                  CameraLUTTarget::all()[7].howTo + "\n\n");
    // Stops at two because the third file is the text, not a cube.
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(test::expectOCIOAgrees(files[i]));
}

TEST(CameraLUTs, AFolderThatCannotBeMadeIsSaid) {
    test::TempDir dir;
    writeFileAtomically(dir / "taken", "a file");
    static const Engine engine;
    // A regular file stands where a parent folder is needed, so the folder can't be created.
    EXPECT_THROW(CameraLUTs::write(EditSettings(), nullptr, "Dusk", CameraLUTTarget::all(), engine, dir / "taken" / "x"),
                 QuillfernError);
}
