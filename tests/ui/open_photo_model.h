#pragma once
// A window model with a 600 × 400 photo open (a flat grey proxy), for the overlay and
// section tests that need a photo but no pixels of one. The model's class is left to the
// tests that call it (model/model_state.h).
#include <gtest/gtest.h>

#include <memory>

#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"
#include "ui_fixture.h"

namespace k58 {
class ModelState;
}

namespace k58::test {

class OpenPhotoModel : public ::testing::Test {
protected:
    OpenPhotoModel();
    ~OpenPhotoModel() override;
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    std::unique_ptr<ModelState> modelOwner;
    ModelState& model;
};

}  // namespace k58::test
