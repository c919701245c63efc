// Operations that change the edit in one go. Each closes what is pending, writes the new
// edit once and commits again, so it is one undo step of its own.
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_has_photo.h"
#include "model/edit_model.h"
#include "model/snapshots_calls.h"
#include "model/looks_calls.h"

namespace k58 {

void EditModel::apply(const std::function<void(EditSettings&)>& change) {
    commit();
    EditSettings edit = core_calls::settings(m_);
    change(edit);
    core_calls::setSettings(m_, std::move(edit));
    commit();
}

void EditModel::resetAll() {
    snapshots_calls::autoSnapshot(m_, "Reset");
    commit();
    core_calls::setSettings(m_, EditSettings());
    commit();
    core_calls::setAfterAutoAction(m_, AutoAction{core_calls::settings(m_), "Reset"});
}

void EditModel::rotate(int turns) {
    if (!core_calls::hasPhoto(m_)) return;
    apply([turns](EditSettings& s) {
        // The remainder takes the dividend's sign, so −1 from 0 gives 3 after the + 4.
        s.crop.quarterTurns = (s.crop.quarterTurns + turns + 4) % 4;
        s.crop.rect = {{0, 0}, {1, 1}};
        s.crop.ratio = CropRatio::original;
    });
    looks_calls::refreshLookThumbs(m_, 0.2);
}

void EditModel::flip() {
    if (!core_calls::hasPhoto(m_)) return;
    apply([](EditSettings& s) {
        s.crop.flipped = !s.crop.flipped;
        s.crop.rect.origin.x = 1 - (s.crop.rect.origin.x + s.crop.rect.size.width);
    });
}

void EditModel::swapCropOrientation() {
    apply([](EditSettings& s) { s.crop.ratioFlipped = !s.crop.ratioFlipped; });
    setCropRatio(core_calls::settings(m_).crop.ratio);
}

void EditModel::setCropRatio(CropRatio ratio) {
    Size frame = core_calls::frameSize(m_);
    commit();
    EditSettings edit = core_calls::settings(m_);
    double image = frame.width / std::max(frame.height, 1.0);
    double custom = std::max(edit.crop.customW, 0.01) / std::max(edit.crop.customH, 0.01);
    if (auto a = aspect(ratio, image, edit.crop.ratioFlipped, custom)) edit.crop.rect = CropSettings::centered(*a, frame);
    edit.crop.ratio = ratio;
    core_calls::setSettings(m_, std::move(edit));
    commit();
}

void EditModel::resetCrop() {
    apply([](EditSettings& s) { s.crop = CropSettings(); });
}

}  // namespace k58
