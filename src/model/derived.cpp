// The small computed members many features lean on, the derived flags that menus and the
// Looks tab observe, the edited-sections command and the toast.
#include "library/photo_item.h"
#include "model/model_state.h"
#include "model/looks_model.h"
#include "model/model_parts.h"

#include "model/engine_calls.h"
#include "model/video_calls.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace k58 {

std::optional<QUrl> ModelState::currentURL() const {
    if (!currentIndex()) return std::nullopt;
    int i = *currentIndex();
    // The index is checked against the list as it is now, so one that is out of range gives no URL
    // rather than a read past the end.
    if (i < 0 || i >= int(photos().size())) return std::nullopt;
    return photos()[std::size_t(i)].url;
}

std::optional<Look> ModelState::look(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    const LooksModel& looks = looksModel();
    // The look being edited comes before the list, so its edited form is returned even if the list
    // has a look with the same id.
    if (looks.editingBase() && looks.editingBase()->id == *id) return looks.editingBase();
    for (const auto& l : looks.looks())
        if (l.id == *id) return l;
    return looksModel().editBaseAfterEditing(*id);
}

std::optional<SourceInfo> ModelState::frameInfo() const {
    if (!info()) return std::nullopt;
    return info()->at(video_calls::videoTime(*this));
}

std::optional<DecodeKey> ModelState::proxyDecoded() const {
    if (info() && info()->isRAW) return proxyKey();
    return std::nullopt;
}

// The size of the whole frame after turning, perspective and straightening, in that order, each
// step working on the size the one before it left. The crop rectangle is not applied here;
// croppedPixelSize() takes the full crop settings.
Size ModelState::frameSize() const {
    if (!info()) return {};
    Size size = info()->pixelSize;
    const CropSettings& crop = settings().crop;
    // Only an odd number of quarter turns swaps the sides: 6000 × 4000 becomes 4000 × 6000 after
    // one turn and is unchanged after two.
    if (crop.quarterTurns > 0 && crop.quarterTurns % 2 == 1) std::swap(size.width, size.height);
    size = engine_calls::perspectiveFrame(size, crop.vertical, crop.horizontal).size;
    return engine_calls::straightenedFrame(size, crop.angle).size;
}

Size ModelState::croppedPixelSize() const {
    if (!info()) return {};
    return engine_calls::geometryPixels(info()->pixelSize, settings().crop);
}

std::string ModelState::temperatureLabel() const {
    if (!info()) return "";
    double temp = settings().temp;
    if (info()->isRAW) {
        // The slider is logarithmic, 100 to a doubling. From 5000 K as shot, 100 gives 10000 K; 50
        // gives about 7071 K, which the rounding to steps of 50 shows as 7050 K.
        double kelvin = info()->asShotKelvin * std::exp2(temp / 100);
        double steps = std::round(kelvin / 50);  // halves away from zero
        // A value beyond a 64-bit integer (or not a number) has no label of its own.
        if (!std::isfinite(steps) || std::fabs(steps * 50) >= 9.2e18) return "– K";
        return std::to_string(static_cast<long long>(steps) * 50) + " K";
    }
    // Handled apart because the signed format below would print +0.
    if (temp == 0) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%+.0f", temp);
    return text;
}

bool ModelState::lookIsShaped() const {
    const EditSettings& s = settings();
    if (s.strength != EditSettings::defaults().strength) return true;
    if (s.warmth != 0 || s.fade != 0 || s.skin != 0 || s.vibrance != 0 || s.saturation != 0) return true;
    if (!s.curve.isNeutral()) return true;
    // Only saturation counts for the grades; a hue set with no saturation does not make the look
    // shaped.
    if (s.gradeShadows.sat != 0 || s.gradeMidtones.sat != 0 || s.gradeHighlights.sat != 0) return true;
    for (const auto& band : s.mixer)
        if (band.hue != 0 || band.sat != 0 || band.lum != 0) return true;
    return !s.colour.isNeutral();
}

// Each derived value is written only when it changed, so its readers hear only of real
// changes however often an edit is written.
void ModelState::refreshMenuFlags() {
    const EditSettings& s = settings();
    auto named = look(s.lookID);
    MenuFlags flags;
    flags.colourIsDefault = s.colour == ColorEdit();
    // An edit whose look is found can always be exported; without one, it must have shaped
    // something itself.
    flags.lookExportable = named ? true : lookIsShaped();
    flags.lookIsMine = named && named->isMine;
    if (!(flags == menuFlags())) setMenuFlags(flags);

    // The last field folds three sliders into one flag, so moving one of them between two nonzero
    // values leaves the pick equal and writes nothing.
    LookPick pick{s.lookID, s.strength, s.warmth != 0 || s.fade != 0 || s.skin != 0};
    if (!(pick == lookPick())) setLookPick(std::move(pick));

    SectionSet changed;
    for (const auto& id : sectionKeys())
        if (s.isChanged(id)) changed.insert(id);
    if (changed != changedSections()) setChangedSections(std::move(changed));

    if (filmIsOn() != s.filmOn) setFilmIsOn(s.filmOn);
}

void ModelState::openEditedSections() {
    const std::set<std::string>& keys = tab() == PanelTab::film ? EditSettings::filmSections() : adjustSectionKeys();
    SectionSet changed;
    for (const auto& k : keys)
        if (settings().isChanged(k)) changed.insert(k);
    // Starts from all open sections and removes only this tab's, so the other tab's stay as they
    // were. With a and x open, a and b in this tab and only b changed, the first write leaves x
    // and the second gives b and x.
    SectionSet open = editSections();
    for (const auto& k : keys) open.erase(k);
    setEditSections(open);
    open.insert(changed.begin(), changed.end());
    setEditSections(std::move(open));
    if (changed.empty())
        showToast(tab() == PanelTab::film ? "Nothing changed in Film yet" : "Nothing changed in Adjust yet");
}

void ModelState::showToast(const std::string& message) {
    // Clears the folder of an earlier toast, which would otherwise stay beside a message it does
    // not belong to.
    if (toastFolder()) setToastFolder(std::nullopt);
    setToast(message);
    parts_->toast.start();
}

void ModelState::showToast(const std::string& message, const std::filesystem::path& folder) {
    // Set before the message, so whoever reacts to the new message already finds its folder.
    setToastFolder(folder.string());
    setToast(message);
    parts_->toast.start();
}

}  // namespace k58
