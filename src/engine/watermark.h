#pragma once
// The text watermark of an export output.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/image.h"

namespace k58 {

struct Watermark {
    bool enabled = false;
    std::string text = "\u00a9 Your name";
    double size = 2.2;     // font size in percent of the picture's long edge
    int corner = 3;        // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    double opacity = 0.7;  // 0…1, multiplies the text's alpha
    bool operator==(const Watermark&) const = default;
};

nlohmann::json toJson(const Watermark& watermark);
// Strict: all five keys required with their types (throws jsonread::JsonDecodeError).
Watermark watermarkFromJson(const nlohmann::json& value);

// The picture with the watermark's text drawn in white semibold, over a soft dark halo,
// in its corner at a margin of 0.8 × the font size. The picture unchanged when the text
// cannot be drawn (no text, too small a font, no Qt GUI application to draw fonts with).
Image watermarked(const Image& image, const Watermark& watermark);
// Whether this process can draw a watermark's text at all: Qt's fonts need a GUI application.
bool canDrawWatermarks();

}  // namespace k58
