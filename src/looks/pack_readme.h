#pragma once
// The texts a look pack carries for its buyers, and the names its files are given.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "looks/capture_one_style.h"
#include "looks/look_change.h"

namespace k58 {

struct CameraMatch;
struct Look;
struct PackOptions;

namespace LookPack {

// The title line that opens every read-me of a pack: NAME — version VERSION.
std::string titleLine(const PackOptions& options);

// A name made a file or folder name: each "/" and then each ":" becomes "-", and spaces and
// tabs go from both ends (line breaks stay). A name left empty or of dots alone (".", "..")
// becomes "Untitled", so it can never name the folder it stands in or the one above.
std::string safeName(std::string_view name);

// A date in the user's locale's abbreviated style, without a time ("Mar 1, 2025").
std::string abbreviatedDate(LookDate date);

using DateText = std::function<std::string(LookDate)>;

// "Read me.txt": the title, the looks, how to install each format the pack holds, the
// Capture One paragraph whenever style fits are given (each style's error, "%.1f"; a
// black-and-white style's tone and toning), what changed
// in the user's own looks with two or more versions (newest first), and the licence line.
// `matches` are the camera matches the pack carries (none unless camera-matched versions
// are on).
std::string readme(const std::vector<Look>& looks, const PackOptions& options,
                   const std::map<std::string, CaptureOneStyle::Fit>& captureOne,
                   const std::vector<CameraMatch>& matches,
                   const DateText& date = abbreviatedDate);

}  // namespace LookPack
}  // namespace k58
