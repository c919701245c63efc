// The model's requests to the render side and to neighbouring features. Each entry counts
// itself in requests(); the features that own the work (preview and zoom renders, decodes,
// thumbnails, the palette, masks of mask layers, the colour volume, snapshots, playback,
// the library session) fill in its body.
#include "model/app_model.h"

#include <cmath>

namespace k58 {

void AppModel::requestRender() { ++requests_.render; }

void AppModel::requestZoomRender() { ++requests_.zoomRender; }

void AppModel::scheduleRedecode() { ++requests_.redecode; }

void AppModel::refreshLookThumbs(double delaySeconds) {
    ++requests_.lookThumbs;
    requests_.lookThumbsDelay = delaySeconds;
}

void AppModel::refreshPalette(double delaySeconds) {
    ++requests_.palette;
    requests_.paletteDelay = delaySeconds;
}

void AppModel::ensureLayerMasks() { ++requests_.layerMasks; }

void AppModel::ensureFullBase(std::function<void()>) { ++requests_.fullBase; }

void AppModel::clampZoomCenter() {
    Size frame = frameSize();
    double W = std::round(frame.width * settings().crop.rect.size.width);
    double H = std::round(frame.height * settings().crop.rect.size.height);
    if (!(W > 0) || !(H > 0)) return;
    // A viewport larger than the frame centres it at 0.5.
    double hx = std::min(zoomViewport().width * 0.5 / zoomScale() / W, 0.5);
    double hy = std::min(zoomViewport().height * 0.5 / zoomScale() / H, 0.5);
    Point c = zoomCenter();
    c.x = std::min(std::max(c.x, hx), 1 - hx);
    setZoomCenter(c);
    c.y = std::min(std::max(c.y, hy), 1 - hy);
    setZoomCenter(c);
}

void AppModel::refreshStripThumbs(const std::vector<QUrl>&) { ++requests_.stripThumbs; }

void AppModel::refreshDisplay() { ++requests_.refreshDisplay; }

void AppModel::requestVolumeRender() { ++requests_.volumeRender; }

void AppModel::refreshSnapshotThumbs() { ++requests_.snapshotThumbs; }

void AppModel::autoSnapshot(const std::string& before) { requests_.lastAutoSnapshot = "Before " + before; }

void AppModel::loadVideoFrame() { ++requests_.videoFrame; }

void AppModel::play() {}

void AppModel::pausePlayback() {}

void AppModel::stopPlayback() {
    if (isPlaying()) setIsPlaying(false);
}

void AppModel::saveSession() { ++requests_.sessionSaves; }

void AppModel::rememberFolder(const std::string&) {}

void AppModel::resetThumbs() {
    setStripThumbs({});
    setThumbGeneration(thumbGeneration() + 1);
}

void AppModel::loadStripThumbnails(const std::vector<QUrl>&) { ++requests_.stripThumbs; }

void AppModel::indexPhotos(const std::vector<QUrl>&) {}

void AppModel::stopWatching() { setWatchedFolder(std::nullopt); }

void AppModel::leaveLookEditing() {}

void AppModel::leaveMatch() {}

void AppModel::resetColourState(const QUrl&) {}

ImageRef AppModel::instantStandIn(const QUrl&, const EditSettings&) const { return nullptr; }

void AppModel::prefetchNeighbours() {}

bool AppModel::storeStripThumbFromDisplay(const QUrl&) { return false; }


bool AppModel::displayIsCurrent() const { return false; }

void AppModel::dropDisplayBase() { setBaseGeneration(baseGeneration() + 1); }

}  // namespace k58
