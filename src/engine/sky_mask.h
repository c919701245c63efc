#pragma once
// Finding the sky of a photo by its pixels: sky-coloured, smooth pixels near the top seed
// two flood fills on a 320-pixel read-back; the grey mask (white = sky) stays at that size
// and its users scale it to the photo.
#include <functional>
#include <optional>

#include "platform/image.h"

namespace k58 {

// Whether the photo may show sky at all. There is no scene classifier here, so this only
// turns away what cannot be a scene with a sky in it: a featureless frame (one flat colour
// or grey, whose brightness varies by less than 1 % of the range). Everything else is left
// to the pixel analysis.
bool hasSky(const Image& image);

// The sky mask of the photo at the read-back size (long side 320), or none when hasSky says
// no or too little sky is left once each region the pixel analysis found has been checked
// for looking like sky (clear blue from the top of the frame, clouds in it, or an overcast
// expanse along the top that is not warm and changes towards the zenith). `subjects`, when given, is the combined
// mask of the photo's foreground subjects (any size): they are cut out of the sky.
std::optional<Image> skyMask(const Image& image, const Image* subjects = nullptr);

// The people of a photo as the sky test asks for them (a grey mask at any size, white on a
// person), looked for only when a region needs them; none when nobody is found.
using PeopleFinder = std::function<std::optional<Image>(const Image& photo)>;
// The faces of the photo at a long edge of 512, then the people segmentation around them.
std::optional<Image> peopleForSky(const Image& photo);
// skyMask with the people found by `people`: a smooth sky-coloured region whose lower edge is
// mostly a person's outline and meets no horizon or skyline beside them is a studio backdrop.
std::optional<Image> skyMask(const Image& image, const Image* subjects, const PeopleFinder& people);

// The pixel analysis of skyMask alone, without asking hasSky and without the region check.
std::optional<Image> findSky(const Image& image, const Image* subjects = nullptr);

}  // namespace k58
