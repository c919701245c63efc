#pragma once
// The object-removal stage: each painted region of the edit is filled by inpainting a window
// of the picture round its strokes and blended back through a softened stroke mask. Filled
// windows are kept in a small cache shared by every engine, keyed by exactly what was
// inpainted, so a re-render of an unchanged removal costs one window copy and a hash.
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "edit/retouch.h"
#include "platform/filters.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;

// The recently filled windows: at most eight, and at most `byteLimit` bytes (the newest
// entry is always kept), the most recently stored first. Safe from any thread.
class RemoveCache {
public:
    static constexpr std::size_t maxEntries = 8;
    static constexpr std::size_t byteLimit = std::size_t(512) << 20;

    static RemoveCache& shared();

    // A copy of the bitmap stored under `key`, or nothing. Does not change the order.
    std::optional<std::vector<float>> get(std::uint64_t key) const;
    // Stores `value` as the newest entry, replacing any entry of the same key.
    void set(std::uint64_t key, std::vector<float> value);

    std::size_t size() const;
    // How many windows were stored since the process began (one per inpainting).
    std::uint64_t stores() const;
    void clear();

private:
    struct Item {
        std::uint64_t key;
        std::vector<float> value;
    };
    mutable std::mutex lock_;
    std::list<Item> items_;
    std::size_t bytes_ = 0;
    std::uint64_t stores_ = 0;
};

namespace RemoveObjects {

// The longest side of the bitmap handed to the inpainter.
inline constexpr int maxWindow = 2560;
inline constexpr std::uint64_t seed = 24301;

// Where one region is worked on: the window in picture pixels, the bitmap's size and the
// scale from the one to the other. Empty (nothing to do) for a region without drawable
// points, strokes wholly outside the picture or a window of 16 pixels or less.
struct Window {
    RectI rect;
    int width = 0;   // the bitmap's size
    int height = 0;
    double scale = 1;
};
std::optional<Window> window(const RemoveRegion& region, Extent picture);

// The region's non-erase strokes drawn into a W×H grey bitmap of the window, each radius
// grown by `grow` bitmap pixels, antialiased: 0…255 a pixel, rows from the top.
std::vector<std::uint8_t> strokeMask(const RemoveRegion& region, Extent picture, const Window& window, double grow);

// FNV-1a over the bitmap's float bits and the hole's pixel indices, with the size mixed in.
std::uint64_t key(const std::vector<float>& rgba, const std::vector<std::uint8_t>& hole, int w, int h);

}  // namespace RemoveObjects

// Whether the stage has work: a still photo with at least one removal.
bool removeObjectsActive(const EditSettings& settings, bool photo);

// The picture with every region filled, in list order (each works on the result of the ones
// before). Never fails: a region that cannot be worked on leaves the picture as it was.
// Pixels outside the regions' windows are untouched. Stops between regions once `stop` is set.
Image removeObjects(Image picture, const std::vector<RemoveRegion>& regions, std::stop_token stop = {});

}  // namespace k58
