/*
 * Decides how the shooting panel is arranged and worded, from plain values and without any state.
 * Features in use become cards of their own and idle ones move to the setup list, with a summary
 * naming some of them. The text helpers clean a camera's name for display and format the slider's
 * value.
 */
#include "camera/shoot_panel_rules.h"

#include <cmath>
#include <cwctype>

namespace k58 {

// Live check, shot list and overlay each land in exactly one of the two lists. With nothing
// active, cards holds only the camera, and the summary reads "shot list, overlay, sets"; an idle
// live check is listed in setup but not named there.
ShootPanelLayout shootPanelLayout(bool live, bool hasLiveCheck, bool hasShotList, OverlayKind overlay) {
    ShootPanelLayout out;
    const bool checking = live || hasLiveCheck;
    const bool overlayOn = overlay != OverlayKind::none;
    if (checking) out.cards.push_back(ShootCard::liveCheck);
    out.cards.push_back(ShootCard::camera);
    if (hasShotList) out.cards.push_back(ShootCard::shotList);
    if (overlayOn) out.cards.push_back(ShootCard::overlay);
    if (!hasShotList) out.setup.push_back(ShootCard::shotList);
    if (!checking) out.setup.push_back(ShootCard::liveCheck);
    if (!overlayOn) out.setup.push_back(ShootCard::overlay);
    out.setup.push_back(ShootCard::sets);
    out.setup.push_back(ShootCard::newPhotos);
    std::vector<std::string> idle;
    if (!hasShotList) idle.push_back("shot list");
    if (!overlayOn) idle.push_back("overlay");
    idle.push_back("sets");
    for (std::size_t i = 0; i < idle.size(); ++i) out.summary += (i ? ", " : "") + idle[i];
    return out;
}

namespace {

// The length of the trimmable character (white space, '-', en or em dash) at `at`, else 0;
// `back` reads the one that ends there.
std::size_t trimmable(const std::string& s, std::size_t at, bool back) {
    for (const char* dash : {"\xE2\x80\x93", "\xE2\x80\x94"}) {
        if (!back && s.compare(at, 3, dash) == 0) return 3;
        if (back && at >= 3 && s.compare(at - 3, 3, dash) == 0) return 3;
    }
    // Reading backwards needs an at above 0, and forwards one below the size; the loops in
    // shootCameraName guarantee both.
    const std::size_t i = back ? at - 1 : at;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    if (!back && s.compare(at, 2, "\xC2\xA0") == 0) return 2;  // no-break space
    if (back && at >= 2 && s.compare(at - 2, 2, "\xC2\xA0") == 0) return 2;
    return 0;
}

}  // namespace

// Only the ends are trimmed: " - ILCE-7M4 -" becomes "ILCE-7M4" with its inner hyphen kept. The
// second loop stops at from, so a name made only of trimmable characters ends up empty.
std::string shootCameraName(const std::optional<std::string>& name) {
    const std::string s = name.value_or("");
    std::size_t from = 0, to = s.size();
    while (from < to)
        if (const std::size_t n = trimmable(s, from, false)) from += n;
        else break;
    while (to > from)
        if (const std::size_t n = trimmable(s, to, true)) to -= n;
        else break;
    const std::string trimmed = s.substr(from, to - from);
    return trimmed.empty() ? "Camera" : trimmed;
}

// Takes a value already in percent, unlike strengthTitle, which takes a fraction.
std::string strengthSliderText(double sliderValue) {
    return std::to_string(static_cast<long long>(std::round(sliderValue))) + "%";
}

}  // namespace k58
