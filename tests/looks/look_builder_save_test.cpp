/*
 * Follows a built look out of the Lab: a stack is started in the builder, saved, exported or
 * applied, and the result is read back through LookLibrary or from the lists kept by the fixture's
 * host. Those lists of saved looks, toasts, applied looks and revealed files grow through a test,
 * so later counts include the earlier steps. One case goes down to pixels and compares the Lab's
 * preview with the saved cube by colour difference.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "colour/color_space.h"
#include "lab_fixture.h"
#include "looks/cube_file.h"
#include "looks/look_library.h"
#include "looks/proof_chart.h"
#include "support/delta_e.h"
#include "support/file_url.h"

using namespace k58;
using k58::test::LabFixture;

namespace {

// Brings together a fill, a recipe and a layer that is switched off. The last is left out of the
// note on a saved look but still counts as a layer when the stack is read back.
LookStack washAndMatte() {
    LookLayer wash("Wash", LayerKind::colour);
    wash.fill = {0.2, 0.5, 0.8};
    wash.amount = 35;
    LookLayer matte("Matte", LayerKind::adjust);
    matte.recipe.fade = 30;
    matte.recipe.saturation = -20;
    LookLayer off("Off", LayerKind::adjust);
    off.enabled = false;
    return LookStack("Teal wash", {wash, matte, off});
}

}  // namespace

TEST(LabSave, NamesAndNotes) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // A name of spaces alone gives way to the default, while one with text in it keeps its outer
    // spaces: the name is judged as blank or not, but not trimmed.
    for (const Case& c : {Case{"", "Built Look"}, Case{"   ", "Built Look"}, Case{" Warm ", " Warm "}}) {
        LabFixture f;
        f.lab->start(LookStack(c.name), std::nullopt);
        const auto look = f.lab->save(false);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->name, c.expected);
        EXPECT_EQ(look->note, "Made in the Lab");
    }
    LabFixture f;
    f.lab->start(washAndMatte(), std::nullopt);
    // The note joins the names of the enabled layers from the bottom up, so Off is not in it.
    EXPECT_EQ(f.lab->save(false)->note, "Made in the Lab: Wash + Matte");
    EXPECT_EQ(f.host.toasts.back(), "Saved \u201cTeal wash\u201d to My Looks");
    // Characters that would split or upset a path become hyphens and a line break is dropped. The
    // names "." and ".." stand for folders, so they are replaced as a whole.
    EXPECT_EQ(LookBuilder::fileName("a/b:c"), "a-b-c");
    EXPECT_EQ(LookBuilder::fileName(".."), "Built Look");
    EXPECT_EQ(LookBuilder::fileName("."), "Built Look");
    EXPECT_EQ(LookBuilder::fileName("x\ny"), "xy");
}

TEST(LabSave, SavingAgainMakesTheNextVersion) {
    LabFixture f;
    LookBuilder& lab = *f.lab;
    lab.start(washAndMatte(), std::nullopt);
    const auto first = lab.save(false);
    ASSERT_TRUE(first);
    EXPECT_FALSE(lab.dirty());
    EXPECT_EQ(first->version, "1.0");
    // The name is set to what it already was, so the warmth dial is the change that makes the work
    // dirty.
    lab.change("Rename", [](LookStack& s) { s.name = "Teal wash"; s.dials.warmth = 10; });
    EXPECT_TRUE(lab.dirty());
    const auto second = lab.save(false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->version, "1.1");
    EXPECT_EQ(f.host.toasts.back(), "Saved \u201cTeal wash\u201d 1.1");
    EXPECT_EQ(lab.editing()->version, "1.1");
    // Passing true saves as a new look with its own id, where false carried on the look being
    // edited and raised its version from 1.0 to 1.1.
    const auto third = lab.save(true);
    EXPECT_NE(third->id, first->id);
    EXPECT_EQ(f.host.saved.size(), 3u);

    // A look that is not the user's own and has no folder cannot be saved over, so even a plain
    // save has to give a new id.
    Look builtIn = *first;
    builtIn.id = "builtin-warm";
    builtIn.isMine = false;
    builtIn.folder.reset();
    lab.start(washAndMatte(), builtIn);
    EXPECT_NE(lab.save(false)->id, builtIn.id) << "a built-in look is never replaced";
}

TEST(LabSave, VariantsComeBackOnTheVariantThatWasCurrent) {
    LabFixture f;
    LookBuilder& lab = *f.lab;
    lab.start(washAndMatte(), std::nullopt);
    lab.addVariant(true);
    // Taking one layer out of the copy leaves 2 layers against 3, which tells the two variants
    // apart after loading.
    lab.remove(f.at(0).id);
    lab.toggleSolo(f.at(0).id);
    // The current variant is saved as the stack itself and the other one goes into alternatives.
    // The position records where the current one belongs, here index 1, so that loading can
    // restore the order.
    const LookStack saved = lab.savedStack();
    EXPECT_FALSE(saved.solo);
    ASSERT_TRUE(saved.alternatives);
    EXPECT_EQ(saved.alternatives->size(), 1u);
    EXPECT_EQ(saved.position, 1);
    const auto look = lab.save(false);
    ASSERT_TRUE(look);
    const auto entry = LookLibrary::entry(*look);
    ASSERT_TRUE(entry && entry->stack);
    // A second fixture makes sure that the variants come from the saved entry and not from the
    // first builder's memory.
    LabFixture g;
    g.lab->start(*entry->stack, look);
    EXPECT_EQ(g.lab->variants().size(), 2u);
    EXPECT_EQ(g.lab->variant(), 1);
    EXPECT_EQ(g.lab->stack().layers.size(), 2u);
    EXPECT_EQ(g.lab->variants()[0].layers.size(), 3u);
}

TEST(LabSave, FilmCharacterOnlyWhenAnExtraIsOn) {
    LookExtras sizeOnly;
    // A size without a strength has nothing to show, so it must not bring in film character by
    // itself.
    sizeOnly.halationSize = 80;
    EXPECT_FALSE(LookBuilder::film(sizeOnly));
    LookExtras grain;
    grain.grain = 20;
    const auto p = LookBuilder::film(grain);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->grain, 20);
    // The tone was not set above; it comes from the defaults of the extras.
    EXPECT_EQ(p->grainTone, 70);
    EXPECT_EQ(p->halation, 0);
}

TEST(LabExport, ACubeFileReadsBackAsTheLooksBake) {
    LabFixture f;
    f.lab->start(washAndMatte(), std::nullopt);
    f.lab->change("Rename", [](LookStack& s) { s.name = "Teal/wash: v2"; });
    const auto files = f.lab->exportFiles(LookBuilder::ExportKind::cubeFile, f.dir.path());
    ASSERT_EQ(files.size(), 1u);
    // The slash and the colon become hyphens in the file name, while the title inside the file
    // keeps the name as typed.
    EXPECT_EQ(files[0].filename(), "Teal-wash- v2.cube");
    const LookLibrary::CubeData read = LookLibrary::parseCube(files[0]);
    EXPECT_EQ(LookLibrary::cubeTitle(files[0]), "Teal/wash: v2");
    const std::vector<float> baked = f.lab->stack().bake(33);
    ASSERT_EQ(read.values.size(), baked.size());
    // The values pass through decimal text, so they are compared with a small tolerance. ASSERT
    // stops at the first mismatch, where EXPECT could report thousands.
    for (std::size_t i = 0; i < baked.size(); ++i) ASSERT_NEAR(read.values[i], baked[i], 1e-4);
    // A look pack is not written by this call; exportLook hands it to the host's pack sheet
    // instead.
    EXPECT_TRUE(f.lab->exportFiles(LookBuilder::ExportKind::lookPack, f.dir.path()).empty());
}

// The Lab shows a look through its 25-point cube; the saved look carries 33 points. Over the
// test chart the two stay within 0.1 ΔE00 on average and 1.5 at worst (measured: 0.007 and
// 0.85, the worst at steep gradients of the chart, the rest 8-bit rounding).
TEST(LabSave, ASavedLookRendersAsTheLabShowedIt) {
    LabFixture f;
    LookBuilder& lab = f.scheduled();
    lab.start(washAndMatte(), std::nullopt);
    const QImage chart = ProofChart::image(720, 480);
    lab.setRawBases(chart, {});
    f.scheduler.advance(Millis(30), true);
    const QImage shown = lab.preview();
    ASSERT_FALSE(shown.isNull());
    const auto look = lab.save(false);
    ASSERT_TRUE(look && look->folder);
    const LookLibrary::CubeData saved = LookLibrary::parseCube(*look->folder / "look.cube");
    // The saved cube is applied to the chart directly, without the builder, so the two pictures
    // come by separate routes.
    const QImage applied = LabPictures::applyCube(LabPictures::inSRGB(chart), saved.values, saved.size);
    double sum = 0, worst = 0;
    int n = 0;
    // Taking every third pixel each way gives 240 x 160 = 38,400 samples for a picture of 720 x
    // 480. Both pictures are read at the same place, so they must have the same size.
    for (int y = 0; y < shown.height(); y += 3)
        for (int x = 0; x < shown.width(); x += 3) {
            const QColor a = shown.pixelColor(x, y), b = applied.pixelColor(x, y);
            // QColor gives encoded values from 0 to 1, so they are made linear before the colour
            // difference is worked out.
            const test::Rgb la{CS::toLinear(a.redF()), CS::toLinear(a.greenF()), CS::toLinear(a.blueF())};
            const test::Rgb lb{CS::toLinear(b.redF()), CS::toLinear(b.greenF()), CS::toLinear(b.blueF())};
            const double d = test::deltaE00(la, lb);
            sum += d;
            worst = std::max(worst, d);
            ++n;
        }
    EXPECT_LT(sum / n, 0.1);
    EXPECT_LT(worst, 1.5);
    std::printf("25 vs 33 points: mean %.3f, worst %.3f dE00\n", sum / n, worst);
}

TEST(LabApply, TheLookGoesOnThePhotoSavedFirstWhenChanged) {
    LabFixture f;
    LookBuilder& lab = *f.lab;
    lab.start(washAndMatte(), std::nullopt);
    // A stack that was started without a saved look counts as unsaved work, so applying it must
    // first give it a place in the library.
    lab.applyToPhoto();
    ASSERT_EQ(f.host.saved.size(), 1u) << "unsaved work is saved first";
    ASSERT_EQ(f.host.applied.size(), 1u);
    EXPECT_EQ(f.host.toasts.back(), "\u201cTeal wash\u201d is on the photo");
    f.host.plainPhoto = false;
    // Evening out belongs to the photo and not to the look: it is passed along with the look as
    // the second value but does not make the work dirty, so no second save follows.
    lab.setNormalise(true);
    lab.applyToPhoto();
    EXPECT_EQ(f.host.saved.size(), 1u) << "clean work is not saved again";
    EXPECT_TRUE(f.host.applied.back().second);
    EXPECT_EQ(f.host.toasts.back(), "\u201cTeal wash\u201d is on the photo, under its own curve, grading and mixer");
}

TEST(LabExport, TheExportAsksForAFolderOrOpensThePackSheet) {
    LabFixture f;
    LookBuilder& lab = *f.lab;
    lab.start(washAndMatte(), std::nullopt);
    // The host has no folder set yet, which stands for a panel that the user closed.
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    EXPECT_EQ(f.host.folderMessages.back(), "Choose a folder for \u201cTeal wash\u201d");
    EXPECT_TRUE(f.host.revealed.empty()) << "a cancelled panel does nothing";
    EXPECT_TRUE(f.host.toasts.empty());
    f.host.folder = f.dir.path();
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    ASSERT_EQ(f.host.revealed.size(), 1u);
    EXPECT_EQ(f.host.toasts.back(), "Exported \u201cTeal wash\u201d");
    EXPECT_TRUE(f.host.saved.empty()) << "file exports write what the Lab holds, unsaved";
    test::touch(f.dir / "a file");
    // A plain file stands where a folder is needed, so the write has to fail.
    f.host.folder = f.dir / "a file";
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    EXPECT_NE(f.host.toasts.back(), "Exported \u201cTeal wash\u201d") << "a failed write says why";
    // The pack sheet is given the id of a look, so unlike a file export this one has to save
    // first.
    lab.exportLook(LookBuilder::ExportKind::lookPack);
    ASSERT_EQ(f.host.saved.size(), 1u);
    EXPECT_EQ(f.host.packs, std::vector<std::string>{f.host.saved[0].id});
}
