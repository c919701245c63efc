#pragma once
// Values derived from a recipe that tell when an expensive product can be reused: the colour
// key of a baked colour cube and the options of a raw decode, each made of the fields that
// the field table (edit/field_table.h) marks as feeding it.
#include "edit/edit_settings.h"
#include "edit/field_feeds.h"

namespace k58 {

// The colour-relevant subset of a recipe, the fields of the table that feed the colour
// cubes: equal keys share one baked colour cube.
struct ColorKey {
    K58_EDIT_SETTINGS_ROWS(K58_KEY_MEMBER, cubes)
    friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

// The decoding options of a recipe, the fields of the table that feed the decode, then
// those that feed a raw decode only (at their defaults for other sources), then the
// decoder's own; a decoded proxy is reused while the key stays equal.
struct DecodeKey {
    K58_EDIT_SETTINGS_ROWS(K58_KEY_MEMBER, decode)
    K58_EDIT_SETTINGS_ROWS(K58_KEY_MEMBER, raw)
    double exposure = 0;   // EV the decoder applies; a recipe leaves exposure to the engine, so 0
    bool flat = false;     // decode without the raw boost: the negative's switch, or while converting one

    friend bool operator==(const DecodeKey&, const DecodeKey&) = default;
};

// What the look thumbnails and the palette are rendered from (light, white balance, crop):
// while it stays equal they are not rendered again.
struct LookThumbKey {
    K58_EDIT_SETTINGS_ROWS(K58_KEY_MEMBER, lookThumbs)
    friend bool operator==(const LookThumbKey&, const LookThumbKey&) = default;
};
LookThumbKey lookThumbKey(const EditSettings& from);

}  // namespace k58
