#pragma once
// Film dust, hairs and scratches: a grey pattern drawn once per photo (and per video frame)
// at a fixed size on the CPU, kept in a small cache on the engine, stretched over the
// finished picture and laid on it, darkening or lightening under the pattern.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// What one pattern depends on.
struct DustKey {
    std::int64_t seed = 0;         // the dust and hair stream
    std::int64_t scratchSeed = 0;  // the scratch stream
    std::int64_t dust = 0;         // 0…100
    std::int64_t scratches = 0;    // 0…100
    std::int64_t aspect = 0;       // width / height × 1000, rounded
    bool operator==(const DustKey&) const = default;
};

// The key of a picture of `extent`: with a video frame f the dust changes every frame
// (seed + 7919·f) and the scratches every twelfth (seed + f / 12, truncating). Amounts
// are clamped to 0…100 first (a hand-edited recipe may hold anything), so a negative or
// non-finite amount draws nothing and a huge one no more than 100 does.
DustKey dustKey(double seed, std::optional<int> frame, double dust, double scratches, Extent extent);

// The shapes of one pattern in canvas coordinates (origin at the bottom left, y up).
struct DustPattern {
    struct Point {
        double x = 0, y = 0;
    };
    struct Blob {  // a filled ellipse inscribed in a rectangle
        double x = 0, y = 0, width = 0, height = 0, grey = 0;
    };
    struct Hair {  // a stroked cubic Bézier curve
        Point from, control1, control2, to;
        double grey = 0, lineWidth = 0;
    };
    struct Scratch {  // a broken vertical line: each piece is one stroked polyline
        std::vector<std::vector<Point>> pieces;
        double grey = 0, lineWidth = 0;
    };
    int width = 0, height = 0;  // 0 × 0 when the canvas would be too small
    int specks = 0;
    std::vector<Blob> blobs;
    std::vector<Hair> hairs;
    std::vector<Scratch> scratches;
};

// The pattern of a key, from its SplitMix64 streams; the same key always gives the same
// pattern. The canvas has a long edge of 2400.
DustPattern dustPattern(const DustKey& key);

// A drawn pattern: one byte of grey per pixel, rows top first, black where the picture
// stays untouched.
struct DustMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
};

// The engine's masks, newest first, at most six. Renders on several threads may ask at
// once: the lock guards only the search and the insertion, never the drawing, so two
// renders that miss on one key both draw it (the duplicate is harmless and ages out).
class DustCache {
public:
    static constexpr std::size_t capacity = 6;

    // From the cache, or drawn and stored; none (and nothing stored) when no mask can
    // be drawn. A hit does not move its entry.
    std::shared_ptr<const DustMask> mask(const DustKey& key);
    // Draws a mask without touching any cache; none for a canvas side below 9 pixels.
    static std::shared_ptr<const DustMask> draw(const DustKey& key);

    std::size_t size() const;
    bool contains(const DustKey& key) const;

private:
    mutable std::mutex lock_;
    std::vector<std::pair<DustKey, std::shared_ptr<const DustMask>>> items_;
};

// The picture with the pattern of its seed and frame laid on it: under the mask's grey a
// the colour becomes colour × (1 − 0.88·a), or with `dustLight` moves towards a light grey
// of 0.93. Unchanged for a picture 8 or fewer pixels wide or high, or when no mask can be
// drawn. A null cache draws the mask afresh.
Image filmDust(const Image& image, const EditSettings& settings, double seed, std::optional<int> frame,
               DustCache* cache);

// The kernel alone: `mask` stretched over the picture (bilinearly) and laid on it.
Image dustApplied(const Image& image, std::shared_ptr<const DustMask> mask, bool light);

// The render stage: on while the recipe has dust or scratches above 0; the seed and, for a
// video, the frame come from the source's facts, the mask cache from the context.
bool filmDustActive(const EditSettings& settings);
Image filmDustStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
