// The Portrait section: what it shows for the faces of the open item, its sliders and its
// Reset, driven against a model.
#include "engine/source_info.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "model/masks_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/value_slider.h"
#include "ui/inspector/portrait_section.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

namespace k58::test {
namespace {

using portrait_section::Status;

// Each row fixes both the status and its sentence, so a changed rule and a changed wording fail on
// separate lines. Counts of 1 and 3 cover the singular and the plural.
TEST(PortraitSectionText, EachStateSaysWhatItIs) {
    struct Row {
        // An empty optional means the faces are not known yet, an empty vector that the search
        // found none. The two must stay apart: the first gives looking, the second none. A clip
        // overrides both, as the last row has no faces and still is not looking.
        std::optional<std::vector<FaceShape>> faces;
        bool video;
        Status status;
        const char* text;
    };
    const Row rows[] = {{std::nullopt, false, Status::looking, "Looking for faces\u2026"},
                        {std::vector<FaceShape>{}, false, Status::none, "No faces found in this photo."},
                        {std::vector<FaceShape>(1), false, Status::found, "1 face found"},
                        {std::vector<FaceShape>(3), false, Status::found, "3 faces found"},
                        {std::nullopt, true, Status::clip, "Portrait retouching works on photos, not clips."}};
    for (const Row& r : rows) {
        const Status st = portrait_section::status(r.faces, r.video);
        EXPECT_EQ(st, r.status);
        EXPECT_EQ(portrait_section::text(st, r.faces ? r.faces->size() : 0), QString::fromUtf8(r.text));
    }
}

// Members are built in the order they are declared and destroyed in reverse. The model is handed
// pointers to the scheduler and the defaults, so both must stay declared above it, and the folder
// that holds the defaults file above them all.
class PortraitSectionTest : public ::testing::Test {
protected:
    PortraitSectionTest() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        core_calls::setEditSections(model, {"portrait"});
        SourceInfo info;
        info.pixelSize = {600, 400};
        core_calls::setInfo(model, info);
    }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(PortraitSectionTest, SlidersShowWithFacesAndResetOnlyWhileRetouching) {
    PortraitSection section(model);
    section.resize(330, 600);
    section.show();
    QCoreApplication::processEvents();
    auto sliders = section.findChildren<ValueSlider*>();
    ASSERT_EQ(sliders.size(), 5u);
    // isVisible() is false for any child of a hidden parent, so this tells something only because
    // the section itself was shown first.
    EXPECT_FALSE(sliders[0]->isVisible());
    core_calls::masksModel(model).setFaceShapes(std::vector<FaceShape>(2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sliders[0]->isVisible());
    bool counted = false;
    // A label counts only when it is on screen as well, since a hidden one could carry the same
    // text.
    for (QLabel* l : section.findChildren<QLabel*>()) counted |= l->isVisible() && l->text() == "2 faces found";
    EXPECT_TRUE(counted);

    EXPECT_FALSE(section.state().hasReset);
    EditSettings s = core_calls::settings(model);
    s.portrait.texture = 20;  // texture alone is no retouch
    core_calls::setSettings(model, s);
    EXPECT_FALSE(section.state().hasReset);
    s.portrait.smoothing = 30;
    core_calls::setSettings(model, s);
    EXPECT_TRUE(section.state().hasReset);
    EXPECT_FALSE(section.state().changed);  // the Reset is the only sign of a retouch
    const std::size_t before = core_calls::undoStack(model).size();
    // The signal is raised by hand, so this tests what the section does on a reset, not a button.
    Q_EMIT section.resetClicked();
    // The whole group goes back to its defaults, the texture of 20 as well as the smoothing of 30.
    EXPECT_EQ(core_calls::settings(model).portrait, PortraitSettings{});
    EXPECT_EQ(core_calls::undoStack(model).size(), before + 2);  // the pending change, then the reset
    EXPECT_FALSE(section.state().hasReset);
}

TEST_F(PortraitSectionTest, AnOpenSectionAsksForFacesOnceThePreviewArrives) {
    PortraitSection section(model);
    section.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(core_calls::masksModel(model).findingFaces());  // nothing to look at yet
    core_calls::setProxy(model, std::make_shared<const Image>(Image::constant({60, 40}, 0.5f, 0.4f, 0.3f)));
    // The loading flag rises and falls after the proxy is in place, so a picture is there to
    // search when loading ends. The scheduler is not run here, which leaves the search under way
    // for the check.
    core_calls::setIsLoading(model, true);
    core_calls::setIsLoading(model, false);
    EXPECT_TRUE(core_calls::masksModel(model).findingFaces());
}

}  // namespace
}  // namespace k58::test
