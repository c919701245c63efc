#pragma once
// The photo of a developer mode that draws what the window shows beside a photo: the run's
// edit and its look, the photo's facts and its 1200-pixel proxy.
#include <optional>
#include <string>

#include "colour/look.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/image.h"

namespace k58::cli {

struct PhotoRun {
    EditSettings edit;
    std::optional<Look> look;          // none without one, or when the looks cannot be read
    SourceInfo info;
    std::optional<Image> proxy;        // none when the photo cannot be opened
    std::optional<DecodeKey> decoded;  // the decode key, for raw photos only
};

PhotoRun openPhotoRun(const std::string& photo);

// The photo decoded as a default edit would and made `longEdge` pixels on its long side,
// rendered once, with its facts and decode key; a photo that cannot be read ends the run
// with "error: decode".
struct DecodedPhoto {
    Image picture;
    SourceInfo info;
    DecodeKey key;
};
DecodedPhoto decodedPhoto(const std::string& photo, int longEdge);

}  // namespace k58::cli
