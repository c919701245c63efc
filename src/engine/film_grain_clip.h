#pragma once
// Grain of a clip's frames: one particle field made per clip and read by each frame at an
// offset of its own, instead of a field made for every frame. The field is made over the
// clip's frame and a margin, for a flat picture at each of a few tones; a pixel's grain is
// the field at its tone, interpolated between the two nearest. Every render of a clip's frame
// (the export's, a still of the frame, playback) grains it so, so they agree; photos keep the
// grain made for their own picture.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// What a clip's field depends on: the frame's extent as the grain stage takes it, the grain's
// size, softness and response, and the clip's seed.
struct ClipGrainKey {
    Extent frame;
    double size = 0;
    double softness = 0;
    bool slide = false;
    double seed = 0;
    bool operator==(const ClipGrainKey&) const = default;
};

// The fields of one clip: kLevels planes of 16-bit values a row over the frame and the margin.
struct ClipGrainField {
    static constexpr int kLevels = 8;
    static constexpr int kMargin = 128;  // columns and rows beyond the frame a frame's offset reaches
    Extent area;                          // the frame and the margin
    // Row y's level l at values[(y · kLevels + l) · area.width]: (field − 0.5) · kQuantum + 32768.
    std::vector<std::uint16_t> values;
};

// The clip fields an engine keeps: the last two asked for (a clip's frames and its thumbnails,
// say), each made once however many frames ask for it at once (the frames waiting take part
// in making it).
class ClipGrainCache {
public:
    ClipGrainCache();
    ~ClipGrainCache();
    ClipGrainCache(const ClipGrainCache&) = delete;
    ClipGrainCache& operator=(const ClipGrainCache&) = delete;
    // The field for the key: the one kept, or the one `make` makes (once, however many ask at
    // once), which then replaces the one kept. An error of `make` reaches every caller waiting
    // and leaves nothing kept.
    using Make = std::function<std::shared_ptr<const ClipGrainField>()>;
    std::shared_ptr<const ClipGrainField> field(const ClipGrainKey& key, const Make& make);
    // The field kept for the key, or null where none is finished.
    std::shared_ptr<const ClipGrainField> ready(const ClipGrainKey& key) const;
    void clear();
    // How many fields were made (each clip's once).
    int made() const;

private:
    struct Entry;
    static constexpr std::size_t kCapacity = 2;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Entry>> kept_;
    int made_ = 0;
};

// The key of a clip frame's grain where it is grained from its clip's field: a frame of a clip
// (the context's source facts), particle grain, one grain for all channels, plain (no
// dissolve, density or layers), no focus; none otherwise, and none for a live frame whose clip
// field is not made yet (its grain then takes the live path).
std::optional<ClipGrainKey> clipGrainKey(const Image& image, const EditSettings& settings, const StageContext& context);

// The frame grained from the field (made or found in the context's cache); the picture as it
// came, unfinished, once the context's stop is set.
Image clipGrained(Image image, const EditSettings& settings, const StageContext& context, const ClipGrainKey& key);

// Where frame `frame` reads the field: its top-left corner, each within [0, kMargin).
std::pair<int, int> clipGrainOffset(std::int64_t frame);

// The field's value one a pixel for n RGBA pixels from the level planes (`pitch` values
// apart) starting at their first pixel, with each channel's log(max(v, 1e-30)) in `logs`
// (three planes n apart) for the grain kernel; `tp` the particle cover's power of the tone,
// `scratch` 2n floats.
void clipFieldRow(const float* px, const std::uint16_t* levels, std::size_t pitch, float tp, float* field, float* logs,
                  float* scratch, std::size_t n);

}  // namespace k58
