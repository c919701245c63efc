#pragma once
// A screen's colour profile as the desktop publishes it: the X11 root window's "_ICC_PROFILE"
// property for the first screen, "_ICC_PROFILE_1", "_ICC_PROFILE_2"… for the others (as colord's
// session helper, Argyll's dispwin and the desktops' colour settings set them); else (a Wayland
// desktop) the default profile colord keeps for the screen's output. Empty when neither has
// one: the screen is then taken to be sRGB.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QScreen;

namespace k58 {

// The profile of `screen` (the primary screen when null), read from the display server on
// each call (a profile can be loaded while the program runs); main thread, after the
// application object exists.
std::vector<std::uint8_t> screenProfile(const QScreen* screen = nullptr);

// The default profile colord keeps for the display output named `output` (its connector, as
// Qt's QScreen::name() and the desktops' colour settings give it: "eDP-1"), read from the
// profile's file, over the system bus. Empty when there is no system bus, colord, such a
// device, profile or readable file. Waits at most `waitMs` for each of colord's answers.
std::vector<std::uint8_t> colordProfile(const std::string& output, int waitMs = 500);

// Converts `height` rows of `width` 8-bit RGBA pixels (`stride` bytes apart) in place from the
// colours of the profile `from` to those of `to` (relative colorimetric; alpha passes
// through; meant for opaque pictures), rows in parallel. False, and nothing changed, when
// either profile is not a readable RGB profile.
bool convertRgba8(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to, std::uint8_t* pixels,
                  int width, int height, std::size_t stride);

// The same conversion from RGBA rows `in` into BGRA rows `out` (the byte order of Qt's
// 32-bit raster formats on a little-endian machine), so a picture lands in the painter's own
// format in one pass.
bool convertRgba8ToBgra8(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to,
                         const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
                         int width, int height);

}  // namespace k58
