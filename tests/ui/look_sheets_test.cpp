// The variations and blend sheets against a model with a photo open: what they make, render,
// browse and save.
#include "colour/lut_builder.h"
#include "engine/source_info.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "looks/look_library.h"
#include "model_fixture.h"
#include "ui/sheets/blend_looks_sheet.h"
#include "ui/sheets/variations_sheet.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace k58::test {
namespace {

// Bakes `f` into a cube with 9 points per axis. The id doubles as the name, so tests can compare
// the sheets' ids and generated names against the same short strings.
Look cubeLook(const std::string& id, const std::function<Vec3(const Vec3&)>& f) {
    Look l;
    l.id = id;
    l.name = id;
    l.cube = ColourCube(9, LUTBuilder::bake(9, f, 1));
    return l;
}

class LookSheetsTest : public ::testing::Test {
protected:
    LookSheetsTest() {
        ensureApplication();
        auto& m = t.model;
        SourceInfo info;
        info.url = QUrl::fromLocalFile(QString::fromStdString((t.dir / "open.jpg").string()));
        info.pixelSize = {60, 40};
        core_calls::setPhotos(m, {{info.url}});
        core_calls::setCurrentIndex(m, 0);
        core_calls::setInfo(m, info);
        core_calls::setProxy(m, std::make_shared<const Image>(Image::constant(Extent{60, 40}, 0.3f, 0.25f, 0.2f)));
        // Gold scales the third channel by 0.7 and teal the first, so the two looks differ
        // visibly. Gold comes first in the list, and the blend test expects it as the second look
        // when the edit already uses teal.
        looks_calls::setLooks(m, {cubeLook("gold", [](const Vec3& c) { return Vec3{c[0], c[1], c[2] * 0.7}; }),
                    cubeLook("teal", [](const Vec3& c) { return Vec3{c[0] * 0.7, c[1], c[2]}; })});
    }
    // Clears the saved looks so that one test's save cannot reach the next. The `error_code`
    // overload reports failure through `ec` instead of throwing, which matters in a destructor.
    ~LookSheetsTest() override {
        std::error_code ec;
        std::filesystem::remove_all(LookLibrary::myLooksDirectory(), ec);
    }
    TestModel t;
};

TEST_F(LookSheetsTest, VariationsBrowseAroundTheEditAndApplyTheMiddle) {
    core_calls::editModel(t.model).apply([](EditSettings& s) { s.warmth = 10; });
    const EditSettings opening = core_calls::settings(t.model);
    VariationsSheet sheet(t.model);
    // The centre stays empty until the sheet is shown, and only then takes the photo's current
    // edit.
    EXPECT_FALSE(sheet.centre());
    sheet.show();
    ASSERT_TRUE(sheet.centre());
    EXPECT_TRUE(*sheet.centre() == opening);
    ASSERT_EQ(sheet.takes().size(), 8u);
    // The first take adds 22 to warmth at the default step: 10 + 22 = 32.
    EXPECT_EQ(sheet.takes()[0].settings.warmth, 32);
    EXPECT_FALSE(sheet.backButton()->isEnabled());
    // Pictures are rendered through the scheduler, so they are checked only after it settles.
    t.scheduler.settle();
    EXPECT_TRUE(sheet.centreImage());
    EXPECT_EQ(sheet.images().size(), 8u);

    sheet.choose({"Current", opening});
    EXPECT_EQ(sheet.historySize(), 0u) << "the middle tile changes nothing";
    // Kept as a copy because choosing a take replaces the list with new ones around it.
    const LookVariation warmer = sheet.takes()[0];
    sheet.choose(warmer);
    EXPECT_TRUE(*sheet.centre() == warmer.settings);
    EXPECT_TRUE(sheet.centreImage()) << "the take's picture stays as the middle";
    EXPECT_TRUE(sheet.images().empty());
    // Steps are relative to the new middle, so warmth goes from 32 to 54. Two choices now sit in
    // the history, and two `goBack` calls return to 10.
    sheet.choose(sheet.takes()[0]);
    EXPECT_EQ(sheet.centre()->warmth, 54);
    sheet.goBack();
    sheet.goBack();
    EXPECT_TRUE(*sheet.centre() == opening);
    EXPECT_FALSE(sheet.backButton()->isEnabled());
    // A new step rebuilds the takes around the same middle: 22 × 1.8 = 39.6, giving 49.6.
    sheet.setStep(1.8);
    EXPECT_NEAR(sheet.takes()[0].settings.warmth, 10 + 39.6, 1e-9);
    EXPECT_TRUE(core_calls::settings(t.model) == opening) << "browsing leaves the photo's edit alone";
    sheet.choose(sheet.takes()[0]);
    // Counted just before `useThis`, to show that applying the result costs exactly one undo step
    // however much browsing came first.
    const std::size_t undo = core_calls::undoStack(t.model).size();
    sheet.useThis();
    EXPECT_NEAR(core_calls::settings(t.model).warmth, 49.6, 1e-9);
    EXPECT_EQ(core_calls::undoStack(t.model).size(), undo + 1);
    t.scheduler.settle();
}

TEST_F(LookSheetsTest, TheBlendSheetPicksTwoLooksNamesThemAndSaves) {
    // Set before the sheet is built, because its constructor takes the first look from the edit.
    core_calls::editModel(t.model).apply([](EditSettings& s) { s.lookID = "teal"; });
    BlendLooksSheet sheet(t.model);
    EXPECT_EQ(sheet.a(), "teal");
    EXPECT_EQ(sheet.b(), "gold");
    EXPECT_EQ(sheet.t(), 0.5);
    EXPECT_EQ(sheet.name(), "teal \u00d7 gold");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    t.scheduler.settle();
    EXPECT_TRUE(sheet.preview());
    sheet.setName("Dusk");
    sheet.setT(0.25);
    EXPECT_EQ(sheet.name(), "Dusk") << "a typed name stays";
    // An empty name hands naming back to the sheet, so the next `setLooks` fills it in again.
    sheet.setName("");
    // A look blended with itself still gets a name but cannot be saved.
    sheet.setLooks("gold", "gold");
    EXPECT_EQ(sheet.name(), "gold \u00d7 gold");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    sheet.setLooks("gold", "teal");
    // Saving with an empty name falls back to the generated one.
    sheet.setName("");
    sheet.save();
    EXPECT_EQ(looks_calls::looks(t.model).back().name, "gold \u00d7 teal");
    // `t` is still 0.25 from above and is the second look's share, hence 75% gold and 25% teal.
    EXPECT_EQ(looks_calls::looks(t.model).back().note, "75% gold, 25% teal.");
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(BlendPreviewEdit, NeutralLookControlsDefaultFilmThenTheBlendsFilm) {
    EditSettings photo;
    photo.warmth = 30;
    photo.grain = 70;
    photo.exposure = 0.5;
    Look blended;
    blended.id = "blend-preview";
    EditSettings e = blendPreviewEdit(photo, blended);
    // With no film in the blend, warmth and grain drop to neutral or default values, while
    // exposure stays the photo's own.
    EXPECT_EQ(e.warmth, 0);
    EXPECT_EQ(e.grain, EditSettings().grain);
    EXPECT_EQ(e.exposure, 0.5);
    blended.film = FilmPreset{};
    // Once the blend carries a film, its grain of 44 is used, not the photo's 70 or the default.
    blended.film->grain = 44;
    EXPECT_EQ(blendPreviewEdit(photo, blended).grain, 44);
}

}  // namespace
}  // namespace k58::test
