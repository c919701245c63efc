// The write path of the current edit: every view, menu and operation changes the photo's
// edit by writing `settings`, and a changed value sets off the reactions here.
#include "model/app_model.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/masks_calls.h"
#include "model/colour_calls.h"
#include "model/looks_calls.h"
#include "model/video_model.h"

#include "model/clip_player.h"

#include "edit/edit_keys.h"

namespace k58 {

namespace {

// The decode options a raw photo is developed with.
bool rawDecodeFieldsDiffer(const EditSettings& a, const EditSettings& b) {
    // Plain inequality: a NaN on either side counts as a change.
    return !(a.decodeKey(true) == b.decodeKey(true));
}

// What the look thumbnails and the palette are rendered from: the fields the table marks.
bool thumbnailInputsDiffer(const EditSettings& a, const EditSettings& b) {
    // Plain inequality: a NaN on either side counts as a change.
    return !(lookThumbKey(a) == lookThumbKey(b));
}

}  // namespace

// Observers hear of every write; the reactions run only when the recipe changed.
void AppModel::settingsWritten(const EditSettings& old) {
    if (settings() == old) return;
    settingsDidChange(old);
    editModel().refreshUndoFlags();
    refreshMenuFlags();
}

void AppModel::settingsDidChange(const EditSettings& old) {
    const EditSettings& now = settings();
    if (!applyingHistory()) editModel().scheduleCommit();
    // Moving or resizing the crop rectangle in crop mode only needs the commit: the
    // overlay draws the rectangle, and the picture under it stays uncropped.
    if (cropMode()) {
        EditSettings moved = old;
        moved.crop.rect = now.crop.rect;
        if (moved == now) return;
    }
    renderModel().requestRender();
    if (info() && info()->isRAW && rawDecodeFieldsDiffer(old, now)) renderModel().scheduleRedecode();
    if (videoModel().player_) {
        EditSettings shown = renderModel().renderSettings();
        videoModel().player_->setGrade(shown, look(shown.lookID));
    }
    bool video = info() && info()->isVideo;
    if (now.needsMask() && !masks_calls::subjectMask(*this) && !video) masks_calls::ensureMask(*this);
    if (now.needsSky() && !masks_calls::skyMask(*this) && !video) masks_calls::ensureSky(*this);
    masks_calls::ensureLayerMasks(*this);
    if (zoom() == ZoomMode::actual) renderModel().requestZoomRender();
    if (thumbnailInputsDiffer(old, now)) {
        looks_calls::refreshLookThumbs(*this, 0.6);
        colour_calls::refreshPalette(*this, 0.6);
    }
}

}  // namespace k58
