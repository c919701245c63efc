#pragma once
// The built-in lens correction of raw development: lensfun's database of cameras and
// lenses, keyed by the photo's camera and lens, correcting distortion, lateral chromatic
// aberration and vignetting.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/image.h"

struct lfDatabase;

namespace k58 {

// What the photo says of its camera and lens.
struct LensIdentity {
    std::string make;
    std::string model;
    std::string lens;
    double focal = 0;     // mm; 0 = not recorded (the lens's shortest is taken)
    double aperture = 0;  // f-number; 0 = not recorded (vignetting is then left)
    bool operator==(const LensIdentity&) const = default;
};

class LensDatabase {
public:
    // The installed database, loaded once on first use; empty when lensfun finds none.
    static const LensDatabase& installed();
    // A database of the given lensfun XML text alone; none when it does not load.
    static std::optional<LensDatabase> fromXml(std::string_view xml);

    // Whether the database holds the camera and a lens of it matching the identity.
    bool knows(const LensIdentity& identity) const;

    // The image (linear light, any size: the model is normalised) corrected for what the
    // database knows of the lens at this focal length and aperture, the frame scaled so no
    // edge is left empty. None when the camera or lens is unknown or has no corrections.
    std::optional<Image> corrected(const Image& image, const LensIdentity& identity) const;

private:
    std::shared_ptr<lfDatabase> db_;
};

}  // namespace k58
