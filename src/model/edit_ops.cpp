// Operations that change the edit in one go. Each closes what is pending, writes the new
// edit once and commits again, so it is one undo step of its own.
#include "model/app_model.h"

namespace k58 {

void AppModel::apply(const std::function<void(EditSettings&)>& change) {
    commit();
    EditSettings edit = settings();
    change(edit);
    setSettings(std::move(edit));
    commit();
}

void AppModel::resetAll() {
    autoSnapshot("Reset");
    commit();
    setSettings(EditSettings());
    commit();
    setAfterAutoAction(AutoAction{settings(), "Reset"});
}

void AppModel::rotate(int turns) {
    if (!hasPhoto()) return;
    apply([turns](EditSettings& s) {
        // The remainder takes the dividend's sign, so −1 from 0 gives 3 after the + 4.
        s.crop.quarterTurns = (s.crop.quarterTurns + turns + 4) % 4;
        s.crop.rect = {{0, 0}, {1, 1}};
        s.crop.ratio = CropRatio::original;
    });
    refreshLookThumbs(0.2);
}

void AppModel::flip() {
    if (!hasPhoto()) return;
    apply([](EditSettings& s) {
        s.crop.flipped = !s.crop.flipped;
        s.crop.rect.origin.x = 1 - (s.crop.rect.origin.x + s.crop.rect.size.width);
    });
}

void AppModel::swapCropOrientation() {
    apply([](EditSettings& s) { s.crop.ratioFlipped = !s.crop.ratioFlipped; });
    setCropRatio(settings().crop.ratio);
}

void AppModel::setCropRatio(CropRatio ratio) {
    Size frame = frameSize();
    commit();
    EditSettings edit = settings();
    double image = frame.width / std::max(frame.height, 1.0);
    double custom = std::max(edit.crop.customW, 0.01) / std::max(edit.crop.customH, 0.01);
    if (auto a = aspect(ratio, image, edit.crop.ratioFlipped, custom)) edit.crop.rect = CropSettings::centered(*a, frame);
    edit.crop.ratio = ratio;
    setSettings(std::move(edit));
    commit();
}

void AppModel::resetCrop() {
    apply([](EditSettings& s) { s.crop = CropSettings(); });
}

}  // namespace k58
