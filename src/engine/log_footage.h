#pragma once
// Log footage and the frame effects of video: camera log encodings decoded into the
// scene-linear working space with a filmic shoulder (and encoded again, for test clips),
// the gate weave of a film projector, and the smooth per-frame random signal that drives
// the weave and the exposure flicker.
#include <array>
#include <cstdint>
#include <vector>

#include "colour/color_space.h"
#include "edit/enums.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct SourceInfo;
struct StageContext;

// The matrix (row-major) from an RGB space with these primaries and white into XYZ, white
// at Y = 1.
std::array<double, 9> rgbToXYZ(Chromaticity red, Chromaticity green, Chromaticity blue, Chromaticity white);

// The matrix (row-major) from the camera's gamut of the profile into the working space
// (linear sRGB, D65); the identity for `none`.
std::array<double, 9> logGamutMatrix(LogProfile profile);

// The camera maker's published decode of a code value (0…1) into scene-linear light, and
// its inverse; both the identity for `none`.
double logToLinear(double code, LogProfile profile);
double logEncode(double linear, LogProfile profile);

// The shoulder given to decoded footage: a little more contrast below mid grey, values up
// to half a stop above it untouched, a soft approach to 2.47 stops above it. Values at or
// below 0 pass.
double logFilmic(double linear);

// The picture read as log code values (through the sRGB curve) and decoded into the
// working space; unchanged for `none`.
Image logToDisplay(const Image& image, LogProfile profile);

// logToDisplay with the profile's decode and the shoulder read from tables, for a video export's
// frames: the same colours within a few millionths (the tables' steps are fine enough that the
// curves bend little within one), at a fraction of the cost of working the curves out.
// Values outside the tables' range take the curves themselves.
Image logToDisplayByTables(const Image& image, LogProfile profile);
// logToDisplayByTables of the working values of 16-bit sRGB codes, from a picture that holds the
// codes themselves (floats 0…65535, alpha 1): each sample's decode one table read, the same bits.
Image logToDisplayByCodes(const Image& codes, LogProfile profile);

// Whether a frame shown as it is (through the sRGB curve) looks like undecoded log footage:
// no true blacks, no bright whites, little colour, as a camera's log picture looks before
// its log format is chosen.
bool looksLikeLog(const Image& image);

// The plain conversion of the profile's signal to the display over an n-point lattice (4 · n³
// floats, red fastest, sRGB-encoded outputs clamped to 0…1, alpha 1): what a log-to-display
// LUT does with no look, to judge one by. The identity for `none`; empty for n < 2.
std::vector<float> logToDisplayCube(LogProfile profile, int n);

// A smooth random value in −1…1 for a frame: a drift that changes every five frames with a
// little frame-to-frame jitter; the same for the same frame and salt every time.
double wobble(std::int64_t frame, double salt);

// The whole frame shifted and turned slightly as in a projector's gate (amount 1 = full
// weave), edges repeated outwards, in the input's extent.
Image weave(const Image& image, double amount, std::int64_t frame);

// The exposure gain of the flicker effect for a video frame: 1 for photos and with no
// flicker.
double flickerGain(const EditSettings& settings, const SourceInfo& info);

// The render stages: log decoding for photos and videos alike; the weave only for video.
bool logFootageActive(const EditSettings& settings);
Image logFootageStage(const Image& image, const EditSettings& settings, const StageContext& context);
bool gateWeaveActive(const EditSettings& settings);
Image gateWeaveStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
