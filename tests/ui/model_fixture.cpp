// The fixtures' models, made here so their headers need not name the model's class.
#include "model_fixture.h"
#include "open_photo_model.h"

#include "engine/source_info.h"
#include "model/model_state.h"
#include "platform/image.h"

namespace k58::test {

// The header declares modelOwner before model, so the reference binds to a model that already
// exists.
TestModel::TestModel()
    : modelOwner(ModelState::make(ModelEnvironment{.scheduler = &scheduler, .defaults = &defaults, .wallClock = {}})),
      model(*modelOwner) {}

// Defaulted here because destroying std::unique_ptr<ModelState> needs the complete class, which
// the header only declares.
TestModel::~TestModel() = default;

void DropModel::operator()(ModelState* model) const { delete model; }

// release() hands the model over from the pointer ModelState::make returns to an OwnedModel, whose
// DropModel then deletes it.
OwnedModel makeModel(Scheduler* scheduler, DefaultsStore* defaults) {
    return OwnedModel(ModelState::make(ModelEnvironment{scheduler, defaults}).release());
}

OpenPhotoModel::OpenPhotoModel()
    : defaults(dir / "defaults.json"), modelOwner(ModelState::make(ModelEnvironment{&scheduler, &defaults})), model(*modelOwner) {
    ensureApplication();
    SourceInfo info;
    info.pixelSize = {600, 400};
    model.setInfo(info);
    model.setHasPhoto(true);
    // 60 × 40 keeps the 3:2 shape of pixelSize.
    model.setProxy(std::make_shared<const Image>(Image::constant({60, 40}, 0.5f, 0.5f, 0.5f)));
}

OpenPhotoModel::~OpenPhotoModel() = default;

}  // namespace k58::test
