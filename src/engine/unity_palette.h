#pragma once
// The palette colour unity matches a look to: the photo's own colours, read from a render
// without the look, cut to the crop. The export and the full-size render both take it.
#include <optional>
#include <stop_token>

#include "colour/palette.h"

namespace k58 {

class Engine;
class Image;
struct DecodeKey;
struct EditSettings;
struct SourceInfo;

struct UnityPalette {
    bool finished = true;  // false: the render for it was stopped
    std::optional<Palette> palette;  // none when the recipe asks for no colour unity
};
UnityPalette unityPalette(const Engine& engine, const Image& decoded, const EditSettings& recipe, const SourceInfo& info,
                          const std::optional<DecodeKey>& decodedKey, std::stop_token stop);

}  // namespace k58
