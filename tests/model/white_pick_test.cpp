// The white-balance picker: turning it on, and what a click on a spot sets and says.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"

#include "colour/color_space.h"

using namespace k58;
using namespace k58::test;

namespace {

class WhitePickTest : public ModelTest {
protected:
    void proxyOf(float r, float g, float b) {
        const Extent e = model->proxy()->extent();
        model->setProxy(std::make_shared<const Image>(Image::constant(e, r, g, b)));
    }
    std::string toastText() const { return model->toast().value_or(""); }
};

}  // namespace

TEST_F(WhitePickTest, TurningItOnEndsTheOtherPhotoTools) {
    openFakePhoto();
    model->setCropMode(true);
    masks_calls::setBrushMode(*model, true);
    masks_calls::setPickingFilmBase(*model, true);
    model->setCompare(true);
    model->editModel().togglePickWhite();
    EXPECT_TRUE(masks_calls::pickingWhite(*model));
    EXPECT_FALSE(model->cropMode());
    EXPECT_FALSE(masks_calls::brushMode(*model));
    EXPECT_FALSE(masks_calls::pickingFilmBase(*model));
    EXPECT_FALSE(model->compare());
    EXPECT_EQ(toastText(), "Click something that should be white or grey");
    model->editModel().togglePickWhite();
    EXPECT_FALSE(masks_calls::pickingWhite(*model));
}

TEST_F(WhitePickTest, ASpotSetsTheBalanceOrSaysWhyNot) {
    struct Case {
        const char* what;
        bool raw;
        Vec3 colour;
        Point at;
        std::string toast;
        bool changed;
    };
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
        model->setSettings(EditSettings{});
        model->editModel().commit();
        model->setToast(std::nullopt);
        masks_calls::setPickingWhite(*model, true);
        const std::size_t steps = model->undoStack().size();
        model->editModel().pickWhiteBalance(k.at);
        scheduler.settle();
        EXPECT_FALSE(masks_calls::pickingWhite(*model)) << k.what;
        EXPECT_EQ(toastText(), k.toast) << k.what;
        const bool changed = model->settings().temp != 0 || model->settings().tint != 0;
        EXPECT_EQ(changed, k.changed) << k.what;
        if (k.changed) {  // one undo step
            EXPECT_EQ(model->undoStack().size(), steps + 1) << k.what;
        }
    }
}

TEST_F(WhitePickTest, ARawPhotoIsMeasuredOnAWorkerAndTheResultKeepsToItsPhoto) {
    openFakePhoto({6000, 4000}, true);
    proxyOf(0.42f, 0.3f, 0.2f);
    masks_calls::setPickingWhite(*model, true);
    model->editModel().pickWhiteBalance({0.5, 0.5});
    // Nothing is set until the refinement comes back (its decode fails here: no file, so the
    // first estimate stands).
    EXPECT_EQ(model->settings().temp, 0);
    scheduler.settle();
    EXPECT_NE(model->settings().temp, 0);
    EXPECT_FALSE(masks_calls::pickingWhite(*model));

    // A refinement that returns after another photo opened touches nothing.
    masks_calls::setPickingWhite(*model, true);
    model->editModel().pickWhiteBalance({0.5, 0.5});
    model->photosModel().load(photoURL("other.dng"), EditSettings{});
    scheduler.settle();
    EXPECT_EQ(model->settings().temp, 0);
    EXPECT_EQ(model->settings().tint, 0);
}
