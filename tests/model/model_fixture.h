#pragma once
// A model on a hand-driven scheduler, with its own defaults file and a small built-in looks
// folder made by our own code. The model's class is left to the tests that call it
// (model/model_state.h), and the recorder of its change notices to those that count them
// (change_log.h).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QUrl>

#include <gtest/gtest.h>

#include "edit/sub_records.h"
#include "platform/defaults_store.h"
#include "platform/image.h"
#include "platform/tasks.h"
#include "support/temp_dir.h"

namespace k58 {
class ModelState;
}

namespace k58::test {

// A small looks folder of our own: "warm" (with a film preset) and "cool", two-point cubes.
const std::filesystem::path& testLooksFolder();

class ModelTest : public ::testing::Test {
protected:
    ModelTest();
    ~ModelTest() override;

    // A new model on this test's scheduler and defaults (the last one made is `model`).
    ModelState& makeModel();
    // Drops the model, as closing the window does.
    void dropModel();
    // An open still photo of the given size: facts, a proxy and a shown picture, as a
    // finished load leaves them (no file behind it unless the test writes one).
    void openFakePhoto(Size pixels = {6000, 4000}, bool raw = false, std::vector<QUrl> more = {});
    QUrl photoURL(const std::string& name) const;

    TempDir dir;
    ManualScheduler scheduler;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<ModelState> model;
};

// A flat grey image of the given size.
Image greyImage(Extent e, float value);

}  // namespace k58::test
