// The white-balance picker: turning it on, and what a click on a spot sets and says.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"

#include "colour/color_space.h"

using namespace k58;
using namespace k58::test;

namespace {

// The picker's inputs are fixed here: a flat one-colour proxy makes the measured spot the same
// wherever inside the picture a test clicks.
class WhitePickTest : public ModelTest {
protected:
    // Reads the extent of the proxy already in the model, so a photo has to be open before this is
    // called.
    void proxyOf(float r, float g, float b) {
        const Extent e = core_calls::proxy(*model)->extent();
        core_calls::setProxy(*model, std::make_shared<const Image>(Image::constant(e, r, g, b)));
    }
    // An absent toast and an empty one both read as "", which is how a case can expect silence.
    std::string toastText() const { return core_calls::toast(*model).value_or(""); }
};

}  // namespace

TEST_F(WhitePickTest, TurningItOnEndsTheOtherPhotoTools) {
    openFakePhoto();
    core_calls::setCropMode(*model, true);
    masks_calls::setBrushMode(*model, true);
    masks_calls::setPickingFilmBase(*model, true);
    core_calls::setCompare(*model, true);
    core_calls::editModel(*model).togglePickWhite();
    EXPECT_TRUE(masks_calls::pickingWhite(*model));
    EXPECT_FALSE(core_calls::cropMode(*model));
    EXPECT_FALSE(masks_calls::brushMode(*model));
    EXPECT_FALSE(masks_calls::pickingFilmBase(*model));
    EXPECT_FALSE(core_calls::compare(*model));
    EXPECT_EQ(toastText(), "Click something that should be white or grey");
    // The second toggle leaves picking again without a click on the photo.
    core_calls::editModel(*model).togglePickWhite();
    EXPECT_FALSE(masks_calls::pickingWhite(*model));
}

// The rows share one model, so each must start with default settings, no toast and a known number
// of undo steps.
TEST_F(WhitePickTest, ASpotSetsTheBalanceOrSaysWhyNot) {
    struct Case {
        const char* what;
        bool raw;
        Vec3 colour;
        Point at;
        std::string toast;
        bool changed;
    };
    // No row is raw: that path waits for a worker and has its own test below. The warm row has red
    // 0.42 above green 0.3 above blue 0.2, so neutralising it must move temp or tint, while equal
    // channels ask for no change.
    const Case cases[] = {
        {"a neutral grey needs nothing", false, {0.3, 0.3, 0.3}, {0.5, 0.5}, "White balance set from that spot", false},
        {"a warm cast", false, {0.42, 0.3, 0.2}, {0.5, 0.5}, "White balance set from that spot", true},
        {"blown out on a JPEG", false, {0.995, 0.9, 0.9}, {0.5, 0.5}, "That spot is blown out. Pick something a little darker", false},
        {"too dark", false, {0.002, 0.002, 0.002}, {0.5, 0.5}, "That spot is too dark to judge. Pick something lighter", false},
        {"outside the picture ends silently", false, {0.4, 0.3, 0.2}, {4, 4}, "", false},
    };
    for (const auto& k : cases) {
        openFakePhoto({6000, 4000}, k.raw);
        proxyOf(float(k.colour[0]), float(k.colour[1]), float(k.colour[2]));
        // The warm row leaves a balance behind. Resetting and committing before the undo steps are
        // counted keeps that clean-up out of the count checked after the pick.
        core_calls::setSettings(*model, EditSettings{});
        core_calls::editModel(*model).commit();
        // Without this the silent row outside the picture would still show the message of the row
        // before it.
        core_calls::setToast(*model, std::nullopt);
        masks_calls::setPickingWhite(*model, true);
        const std::size_t steps = core_calls::undoStack(*model).size();
        core_calls::editModel(*model).pickWhiteBalance(k.at);
        scheduler.settle();
        EXPECT_FALSE(masks_calls::pickingWhite(*model)) << k.what;
        EXPECT_EQ(toastText(), k.toast) << k.what;
        const bool changed = core_calls::settings(*model).temp != 0 || core_calls::settings(*model).tint != 0;
        EXPECT_EQ(changed, k.changed) << k.what;
        if (k.changed) {  // one undo step
            EXPECT_EQ(core_calls::undoStack(*model).size(), steps + 1) << k.what;
        }
    }
}

TEST_F(WhitePickTest, ARawPhotoIsMeasuredOnAWorkerAndTheResultKeepsToItsPhoto) {
    openFakePhoto({6000, 4000}, true);
    // The same cast as the warm row above, so the first estimate is known not to be zero.
    proxyOf(0.42f, 0.3f, 0.2f);
    masks_calls::setPickingWhite(*model, true);
    core_calls::editModel(*model).pickWhiteBalance({0.5, 0.5});
    // Nothing is set until the refinement comes back (its decode fails here: no file, so the
    // first estimate stands).
    EXPECT_EQ(core_calls::settings(*model).temp, 0);
    scheduler.settle();
    EXPECT_NE(core_calls::settings(*model).temp, 0);
    EXPECT_FALSE(masks_calls::pickingWhite(*model));

    // A refinement that returns after another photo opened touches nothing.
    masks_calls::setPickingWhite(*model, true);
    core_calls::editModel(*model).pickWhiteBalance({0.5, 0.5});
    // Loaded between the click and the settle, so the worker's answer finds another photo open.
    // That photo starts from default settings, and any value but zero would have leaked from the
    // first one.
    core_calls::photosModel(*model).load(photoURL("other.dng"), EditSettings{});
    scheduler.settle();
    EXPECT_EQ(core_calls::settings(*model).temp, 0);
    EXPECT_EQ(core_calls::settings(*model).tint, 0);
}
