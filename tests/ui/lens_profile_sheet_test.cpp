// The lens profile sheet: its result lines and pickers as plain functions, and measuring,
// saving and deleting against a window model.
#include <gtest/gtest.h>

#include <QPushButton>

#include "colour/lens_profile.h"
#include "engine/lens_correction.h"
#include "library/photo_item.h"
#include "model_fixture.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "platform/codec.h"
#include "support/lens_grid.h"
#include "ui/sheets/lens_profile_sheet.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;

TEST(LensProfileSheet, TheResultLinesNameTheDistortionAndTheCornerDarkening) {
    // The darkening fits a corner brightness of 1 + v1 + v2 + v3, in stops: 0.7 gives log2(1 /
    // 0.7) = 0.5. Brightness is held at 0.01 or more, so 0.005 and -0.5 both read log2(100) = 6.6
    // instead of growing without limit or having no logarithm. With all of its terms at zero, a
    // line is left out.
    struct Case {
        double k1, k2, v1, v2, v3;
        std::optional<std::string> distortion, vignetting;
    } cases[] = {
        {0, 0.01, 0, 0, 0, "Distortion: pincushion (k1 0.000, k2 0.010)", std::nullopt},
        {-0.05, 0, 0, 0, 0, "Distortion: barrel (k1 -0.050, k2 0.000)", std::nullopt},
        {0, 0, -0.3, 0, 0, std::nullopt, "Vignetting: corners 0.5 stops darker"},
        {0, 0, -0.995, 0, 0, std::nullopt, "Vignetting: corners 6.6 stops darker"},
        {0, 0, -2, 0.5, 0, std::nullopt, "Vignetting: corners 6.6 stops darker"},
    };
    for (const auto& c : cases) {
        LensProfile p;
        p.k1 = c.k1, p.k2 = c.k2, p.v1 = c.v1, p.v2 = c.v2, p.v3 = c.v3;
        EXPECT_EQ(lensDistortionLine(p), c.distortion);
        EXPECT_EQ(lensVignettingLine(p), c.vignetting);
    }
    LensProfile unnamed;
    EXPECT_EQ(lensResultTitle(unnamed), "Unknown camera and lens");
    // With no names the focal length alone makes the title, rounded to whole millimetres.
    unnamed.focal = 23.5;
    EXPECT_EQ(lensResultTitle(unnamed), "24 mm");
    // The film clip is dropped, the upper-case extension is accepted, and the order is kept, so
    // b.NEF moves up to second place.
    const auto candidates = lensPhotoCandidates({PhotoItem{QUrl::fromLocalFile("/p/a.jpg")},
                                                 PhotoItem{QUrl::fromLocalFile("/p/clip.mov")},
                                                 PhotoItem{QUrl::fromLocalFile("/p/b.NEF")}});
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[1].fileName(), "b.NEF");
}

TEST(LensProfileSheet, MeasuresTheOpenPhotoSavesTheProfileAndDeletesIt) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    WriteOptions o;
    o.format = ImageFormat::png;
    // The grid is bent by known amounts, which gives the measurement below a true k1 to be
    // compared with. PNG is lossless, so compression adds nothing to the edges.
    writeImage(lensDistorted(lineGrid({1800, 1200}), -0.12, 0.02), t.dir / "lines.png", o);
    const QUrl lines = QUrl::fromLocalFile(QString::fromStdString((t.dir / "lines.png").string()));
    core_calls::setPhotos(m, {PhotoItem{lines}});
    core_calls::setCurrentIndex(m, 0);
    core_calls::setHasPhoto(m, true);
    // The store is shared by the whole process. It is emptied first so that the single profile
    // counted later is the one saved here.
    LensProfileStore::shared().set({});

    LensProfileSheet sheet(m);
    EXPECT_EQ(sheet.lines(), std::optional<QUrl>(lines));  // the open photo is preselected
    // The cast gives both returns the same type; a bare nullptr would stop the lambda's return
    // type from being deduced.
    auto* save = [&] {
        for (auto* b : sheet.findChildren<QPushButton*>())
            if (b->text() == "Save Profile") return b;
        return static_cast<QPushButton*>(nullptr);
    }();
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    // Measuring is queued: the sheet is working until settle() runs the job.
    sheet.measure();
    EXPECT_TRUE(sheet.working());
    t.scheduler.settle();
    EXPECT_FALSE(sheet.working());
    ASSERT_TRUE(sheet.result());
    EXPECT_NEAR(sheet.result()->k1, -0.12, 0.03);
    EXPECT_NE(sheet.message().find("straight edges used"), std::string::npos) << sheet.message();
    EXPECT_TRUE(save->isEnabled());
    save->click();
    ASSERT_EQ(LensProfileStore::shared().list().size(), 1u);
    EXPECT_EQ(core_calls::toast(m), std::optional<std::string>("Saved the profile for "));

    // A second sheet is built after the save, so it lists the stored profile and has a Delete
    // button for it.
    LensProfileSheet again(m);
    QPushButton* del = nullptr;
    for (auto* b : again.findChildren<QPushButton*>())
        if (b->text() == "Delete") del = b;
    ASSERT_TRUE(del);
    del->click();
    EXPECT_TRUE(LensProfileStore::shared().list().empty());
}
