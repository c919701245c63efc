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

// What the photo says of its camera and lens: the EXIF names first (lensfun's database is
// keyed by them: "NIKON CORPORATION", "NIKON D850"), and the raw decoder's shorter ones
// ("Nikon", "D850") tried when those find nothing or are missing.
struct LensIdentity {
    std::string make;
    std::string model;
    std::string lens;
    double focal = 0;     // mm; 0 = not recorded (the lens's shortest is taken)
    double aperture = 0;  // f-number; 0 = not recorded (vignetting is then left)
    std::string rawMake;
    std::string rawModel;
    std::string rawLens;
    bool operator==(const LensIdentity&) const = default;
};

// What the database made of an identity, and, when it found no lens, why.
struct LensLookup {
    enum class Result { found, noDatabase, noCamera, noLensRecorded, noLens };
    Result result = Result::noDatabase;
    std::string camera;  // the database's names of what it matched
    std::string lens;
    bool found() const { return result == Result::found; }
    // One sentence for the user when nothing was found ("K-58 has no lens correction for …");
    // empty when found.
    std::string note(const LensIdentity& identity) const;
    bool operator==(const LensLookup&) const = default;
};

class LensDatabase {
public:
    // The installed database, loaded once on first use; empty when lensfun finds none.
    static const LensDatabase& installed();
    // A database of the given lensfun XML text alone; none when it does not load.
    static std::optional<LensDatabase> fromXml(std::string_view xml);

    // The camera and lens through lensfun's own searches: the EXIF names as its camera lookup
    // takes them, then its looser search, then the raw decoder's names; the lens by lensfun's
    // lens search for that camera, best match first.
    LensLookup lookup(const LensIdentity& identity) const;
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
