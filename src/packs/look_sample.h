#pragma once
// A photo prepared once for showing looks on it: decoded small, baked into memory, with its
// own saved edit and the masks that edit needs. Every look is then rendered from it; and the
// choice of sample photos from what the library shows.
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

#include <QUrl>

#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "edit/photo_meta.h"
#include "engine/source_info.h"
#include "engine/vision_masks.h"
#include "platform/image.h"

namespace k58 {

class Engine;
struct Look;

struct LookSample {
    QUrl url;
    SourceInfo info;
    DecodeKey key;
    Image image;        // scaled to the long edge asked for and baked
    EditSettings base;  // the photo's own edit, or the default one
    FoundMasks masks;   // what `base` needs, found once on `image`

    // Decodes the photo at 1.2 × `longEdge` with its own edit's options, scales it to
    // `longEdge` (never larger) and bakes it; a bake that fails keeps the decoded picture.
    // None when the photo cannot be decoded.
    static std::optional<LookSample> load(const QUrl& url, int longEdge, const Engine& engine);

    // The photo's edit showing `look` (none: no look): its own look adjustments and film
    // emulation reset, the look's id, strength 100, the look's film preset with film on.
    // Exposure, white balance, tone, geometry and retouching stay as the photographer left them.
    EditSettings settings(const Look* look) const;

    // The photo rendered with every stage, with `settings` when given, else settings(look).
    // None when the render is stopped or fails.
    std::optional<Image> render(const Look* look, const Engine& engine, const EditSettings* settings = nullptr,
                                std::stop_token stop = {}) const;
};

// One photo of the library's list as the choice of samples sees it.
struct SampleCandidate {
    QUrl url;  // a virtual copy carries the fragment "copy-N"
    std::optional<PhotoMeta> meta;
};

// Whether a URL names a virtual copy: its fragment "copy-" and a whole non-zero number.
bool isVirtualCopy(const QUrl& url);

// The sample photos for packs and promo pictures: with two or more selected, the selected
// stills in list order (at most 8); otherwise the stills that are not virtual copies, picks
// and stars first (stable), at most 6, with the open still photo first.
std::vector<QUrl> packSamples(const std::vector<SampleCandidate>& photos, const std::set<QUrl>& selection,
                              std::optional<std::size_t> currentIndex);

}  // namespace k58
