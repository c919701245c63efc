/*
 * Turns view settings, brush sizes and camera names into the text and numbers that the photo views
 * show. The brush scale is exponential, so equal slider steps multiply the size by equal factors,
 * and size() and position() undo each other within the range.
 */
#include "ui/controls/vocabularies.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace k58 {

std::string_view surroundTitle(Surround s) {
    switch (s) {
        case Surround::dark: return "Follow Appearance";
        case Surround::black: return "Black";
        case Surround::grey: return "Middle Grey (18%)";
    }
    return {};
}

std::string_view matTitle(PhotoMat m) {
    switch (m) {
        case PhotoMat::none: return "No Mat";
        case PhotoMat::white: return "White Mat";
        case PhotoMat::black: return "Black Mat";
        case PhotoMat::grey: return "Grey Mat";
    }
    return {};
}

double BrushScale::size(double p) {
    // A position that is not finite counts as 0 and so gives the smallest size. Halfway, t is 0.5
    // and the size is 0.1 × √300, about 1.73, which label() shows as "1.7%".
    double t = (std::isfinite(p) ? std::clamp(p, 0.0, 100.0) : 0.0) / 100;
    return std::clamp(lo * std::pow(hi / lo, t), lo, hi);
}

std::string BrushScale::label(double p) {
    double s = size(p);
    char buf[32];
    if (s < 10) std::snprintf(buf, sizeof buf, "%.1f%%", s);
    else std::snprintf(buf, sizeof buf, "%.0f%%", std::round(s));
    return buf;
}

double BrushScale::position(double s) {
    double c = std::isfinite(s) ? std::clamp(s, lo, hi) : lo;
    return 100 * std::log(c / lo) / std::log(hi / lo);
}

std::string cameraLabel(const std::string& camera) {
    // Fragments must be lowercase, because the camera line is lowered before the search. A match
    // anywhere in the line counts, and the label keeps the camera's own spelling.
    static constexpr std::array<std::string_view, 15> scanners{
        "ez controller", "frontier", "noritsu",   "fdi",     "silverfast",   "vuescan",      "epson scan", "nikon scan",
        "flexcolor",     "imacon",   "pakon",     "coolscan", "hasselblad x", "plustek",      "negative lab"};
    const std::string lower = QString::fromStdString(camera).toLower().toStdString();
    for (auto fragment : scanners)
        if (lower.find(fragment) != std::string::npos) return "Film scan \u00b7 " + camera;
    return camera;
}

}  // namespace k58
