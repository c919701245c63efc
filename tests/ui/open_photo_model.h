#pragma once
// A window model with a 600 × 400 photo open (a flat grey proxy), for the overlay and
// section tests that need a photo but no pixels of one.
#include <gtest/gtest.h>

#include <memory>

#include "model/model_state.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui_fixture.h"

namespace k58::test {

class OpenPhotoModel : public ::testing::Test {
protected:
    OpenPhotoModel() : defaults(dir / "defaults.json"), modelOwner(ModelState::make(ModelEnvironment{&scheduler, &defaults})) {
        ensureApplication();
        SourceInfo info;
        info.pixelSize = {600, 400};
        model.setInfo(info);
        model.setHasPhoto(true);
        model.setProxy(std::make_shared<const Image>(Image::constant({60, 40}, 0.5f, 0.5f, 0.5f)));
    }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    std::unique_ptr<ModelState> modelOwner = ModelState::make();
    ModelState& model = *modelOwner;
};

}  // namespace k58::test
