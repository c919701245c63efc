#pragma once
// Values derived from a recipe that tell when an expensive product can be reused: the colour
// key of a baked colour cube and the options of a raw decode.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_settings.h"

namespace k58 {

// The colour-relevant subset of a recipe: equal keys share one baked colour cube.
struct ColorKey {
    std::optional<std::string> lookID;
    double strength;
    double warmth;
    double fade;
    double skin;
    double contrast;
    double whites;
    double blacks;
    double vibrance;
    double saturation;
    CurveSet curve;
    std::array<GradeWheel, 3> grade;  // shadows, midtones, highlights
    double gradeBalance;
    double gradeBlending;
    std::vector<MixerBand> mixer;
    double colorUnity;
    double density;
    DyeResponse dye;
    double colorSeparation;
    FilmStock stock;
    double stockAmount;
    std::array<double, 3> printer;  // red, green, blue
    Paper paper;
    double rolloff;
    double paperTone;
    double push;
    CrossProcess crossProcess;
    double crossAmount;
    double expired;
    Scanner scanner;
    ColorEdit colour;
    std::optional<std::string> cameraMatch;
    double filmExposure;
    double shadowGrade;
    double highlightGrade;
    Toning toning;
    double toningAmount;
    double toneShadowHue;
    double toneHighlightHue;

    friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

// The raw-decoding options of a recipe; a decoded proxy is reused while the key stays equal.
struct DecodeKey {
    double noiseReduction = 0;
    bool lensCorrection = true;
    double temp = 0;       // 0 for sources that are not raw
    double tint = 0;       // 0 for sources that are not raw
    double exposure = 0;   // EV the decoder applies; a recipe leaves exposure to the engine, so 0
    bool flat = false;     // decode without the raw boost, while converting a negative

    friend bool operator==(const DecodeKey&, const DecodeKey&) = default;
};

}  // namespace k58
