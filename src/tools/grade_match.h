#pragma once
// Matching a photo's grade to a reference picture with ordinary edit controls: both
// pictures reduced to tone quantiles, casts and colour families; a plan of what the photo's
// grade should become; and a closed-loop fit of a master curve, the grading wheels, the
// mixer and the saturation through the real colour pipeline.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include "edit/color_edit.h"
#include "edit/sub_records.h"

namespace k58 {

struct EditSettings;
class Engine;

struct GradeMatch {
    using Lab = std::array<double, 3>;
    using AB = std::array<double, 2>;

    struct Analysis {
        static constexpr std::array<double, 9> quantiles = {0.005, 0.02, 0.1, 0.25, 0.5, 0.75, 0.9, 0.98, 0.995};
        std::array<double, 9> q{};
        std::array<AB, 3> neutral{};
        std::array<double, 3> neutralShare{};
        // Per tone band: the mean (a, b) of its colourful colours (chroma 0.04 and up) and their share.
        std::array<AB, 3> colourMean{};
        std::array<double, 3> colourShare{};
        std::array<double, 8> hue{}, chroma{}, weight{};
        double colourfulChroma = 0;

        Analysis() = default;
        explicit Analysis(const std::vector<Lab>& colours);
        bool operator==(const Analysis&) const = default;
    };

    struct Score {
        double overall = 0, tone = 0, colour = 0, saturation = 0;
        bool operator==(const Score&) const = default;
    };

    struct Strengths {
        double tone = 1, colour = 0.3, saturation = 0.25;  // where a match starts
        bool operator==(const Strengths&) const = default;
    };

    struct Recipe {
        std::vector<Point> curve = CurveSet::line();
        std::array<GradeWheel, 3> wheels{};
        std::array<MixerBand, 8> mixer{};
        double saturation = 0;
        std::vector<ColorPin> pins;
        bool operator==(const Recipe&) const = default;

        // Writes the recipe into the edit's curve, wheels, mixer, saturation and pins.
        void apply(EditSettings& edit, Strengths strengths) const;
    };

    // Tuning shares, process-wide.
    static inline double hueShare = 0.6, chromaShare = 0.7, castShare = 1.0, saturationShare = 0.5;
    static constexpr double minimumSlope = 0.25, maximumSlope = 2.2;

    static std::array<double, 8> hueFamilyWeights(double hue);
    static Score resemblance(const Analysis& a, const Analysis& b);
    // A pin moving the photo's colour toward the reference's.
    static ColorPin pin(const Lab& from, const Lab& to, std::optional<Point> spot = std::nullopt);
    // Segment slopes brought within the bounds (at most 60 passes), y kept in 0…1.
    static std::vector<Point> tame(std::vector<Point> points);

    // Plans and fits the match of the photo's colours to the reference's (OKLab). Runs the
    // colour pipeline seventeen times over up to about 8,000 samples: call it off the main
    // thread. `lossyReference`: the reference was read from a lossy file (a JPEG), whose
    // chroma noise is allowed for when telling a toned print from a scene of faint colour.
    // `referenceWidth`: the reference's samples are its pixels row by row, this many to a row
    // (0: in no known order); a photo of as many samples is read in the same order.
    GradeMatch(const std::vector<Lab>& source, const std::vector<Lab>& reference, bool lossyReference = false,
               std::size_t referenceWidth = 0);

    Analysis source, reference;
    // The reference is black and white, toned or not: its colours lie on the cast of their
    // tone. The match then takes the colour out of the photo and tones it as the reference,
    // at full strength: a partial transfer would leave a colour photo with a tint.
    bool mono = false;
    // How surely the reference shows the photo's own scene, 0…1: 1 for a graded copy of the
    // photo itself. What a grade does to each colour family can only be read from the same
    // scene; from another photo the match takes only what a grade changes everywhere (the ends
    // of the tone range, the casts of near-neutral colours, overall saturation), held to what a
    // look does, so that the reference's subject never recolours the photo; a band's cast only as
    // far as the two scenes hold alike shares of near-grey colours in it.
    double sameScene = 0;
    // The reference is a scene without colour under a colour look: its colours lie on one per
    // tone, as a print's do, but on the colour a built-in colour look gives greys and not on any
    // print's toning. Its greys are then the look's cast as it stands, and the photo keeps its colour.
    bool greyScene = false;
    Recipe recipe;
    std::array<double, 9> wantQ{};
    std::array<AB, 3> wantNeutral{};
    std::array<std::optional<double>, 8> wantHue{}, wantChroma{};

    // The strengths the match starts at: tone 1, colour 0.3, saturation 0.25; all 1 for a
    // black-and-white reference.
    Strengths start() const;
    // Whether OKLab colours are black and white: 97 in 100 lie within 0.01 of the median colour
    // of their narrow band of lightness and 99 in 100 within 0.025 of it, 98 in 100 have a chroma
    // of 0.07 or less, and 90 in 100 are warm or have a chroma of 0.04 or less and lie in a band
    // whose colour, where its chroma passes 0.02, is no greener than a sepia's (a ≥ −0.25 C);
    // and half of them lie within 0.0012 (from a lossy file 0.003) of their tone's colour, read
    // between the bands' medians; and 90 in 100 lie in bands whose colour, where its chroma passes
    // 0.001, is warm (hue outside 130°…320°). Given as rows of `width` pixels from a lossless
    // file, their departures from their tone's colour must also mostly cancel over 5 × 5 neighbours.
    static bool monochrome(const std::vector<Lab>& colours, const Analysis& analysis, bool lossy = false,
                           std::size_t width = 0);
    // Whether a file's format loses detail to compression (JPEG, HEIF, AVIF, WebP), by its name.
    static bool lossyFile(const std::filesystem::path& file);
    // Whether two sample lists are one scene: the same number of pixels, in the same order,
    // whose lightnesses rank alike (a rank correlation from 0.7 up to 0.9 grows from 0 to 1).
    // Given as rows of `width` pixels, their fine detail must also lie in the same places.
    static double sameSceneOf(const std::vector<Lab>& source, const std::vector<Lab>& reference,
                              std::size_t width = 0);

    Analysis target() const;
    Score score(Strengths strengths, const std::vector<ColorPin>& pins) const;
    std::vector<Lab> output(const Recipe& recipe, Strengths strengths) const;
    // One gamma-encoded sRGB colour through the recipe (with its own pins) at the strengths, in OKLab.
    Lab graded(const std::array<double, 3>& encoded, Strengths strengths) const;
    // A gamma-encoded sRGB colour (sign kept through the transfer function) in OKLab.
    static Lab labOf(const std::array<double, 3>& encoded);
    // OKLab colours through a recipe at the strengths: encoded to sRGB and clamped, graded, back to OKLab.
    static std::vector<Lab> evaluate(const std::vector<Lab>& colours, const Recipe& recipe, Strengths strengths);
    // The steepest segment of a curve given as points; 1 with fewer than two points.
    static double steepest(const std::vector<Point>& points);

    // One case of the benchmark over ground-truth pairs: a photo matched to another photo
    // graded with the same look, against its own graded version. Distances are OKLab × 100.
    struct BenchRow {
        std::string name;
        double before = 0, old = 0, now = 0;  // mean distance: unmatched, colour transfer, grade match
        double worstBefore = 0, worstNew = 0;
        double clipBefore = 0, clipNew = 0, clipTruth = 0;
        Recipe recipe;
        bool mono = false;  // the reference is black and white
        struct { double photo = 0, matched = 0, truth = 0; } scores;
    };
    // The rows of a folder of "NAME-original.jpg" photos and "NAME-LOOK.jpg" gradings: the
    // first two names, every look they share, each matched to the other. Never throws. With
    // QUILLFERN_MATCH_GRID in the environment it first prints the best strengths of a grid,
    // with QUILLFERN_MATCH_DEBUG thirteen lines of diagnostics after each row; lines go to
    // `print` (none: standard output).
    static std::vector<BenchRow> benchmark(const std::filesystem::path& folder, const Engine& engine,
                                           const std::function<void(const std::string&)>& print = {});

private:
    void plan();
    void fit();
    std::vector<Point> curveFor(const std::array<double, 9>& aim) const;
    // The samples' greys per band (their weight and mean colour) and colour families (weight,
    // hue and mean chroma), read off the fit's output for them.
    struct Measured {
        std::array<double, 3> greys{};
        std::array<AB, 3> neutral{};
        std::array<double, 8> count{}, hue{}, chroma{};
    };
    Measured measured(const std::vector<Lab>& out) const;

    std::vector<Lab> samples_;  // gamma-encoded sRGB, clamped to 0…1
    std::vector<std::array<double, 3>> greyWeight_;
    std::vector<std::vector<double>> familyWeight_;
    std::array<AB, 3> sceneCast_{};  // per band, the reference less the photo at the photo's greys
};

}  // namespace k58
