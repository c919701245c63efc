#pragma once
// What the tolerance tests of a live frame's cheaper paths share: the sample photo at
// preview size, the film recipes they run, and how far two pictures drawn to 8-bit codes are
// apart (the largest and the mean difference over the colour channels, alpha left out).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "colour/look.h"
#include "platform/image.h"

namespace k58::test {

// The sample photo at the window's 1600-pixel preview size.
struct SamplePreview {
    SourceInfo info;
    Image preview;
};
inline SamplePreview samplePreview() {
    const QUrl url = QUrl::fromLocalFile(K58_SOURCE_DIR "/samples/sample.jpg");
    return {SourceInfo::read(url),
            Offscreen::bake(Decoding::scaledOpaque(Decoding::makeProxy(url, 2400, EditSettings().decodeKey(false), 0), 1600))};
}

struct FilmRecipe {
    std::string name;
    EditSettings edit;
    const Look* look = nullptr;
};

// Film on with a stock, bloom and dust.
inline EditSettings filmOnRecipe() {
    EditSettings film;
    film.filmOn = true;
    film.stock = FilmStock::portrait400;
    film.bloom = 20;
    film.dust = 30;
    return film;
}

// Each of `looks` that has a film, with its film on; the recipes point into `looks`. Under
// AddressSanitizer, which makes each render many times slower, only the looks that bring a
// film setting no look before them has (a glow stage on or off, the dye, the grain's kind, the
// backing, the subject kept from the glow): the same kernels and paths in a fraction of the time.
inline void addLooksWithTheirFilm(std::vector<FilmRecipe>& recipes, const std::vector<Look>& looks) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool onlyNewKinds = true;
#else
    constexpr bool onlyNewKinds = false;
#endif
    std::set<std::pair<int, int>> kinds;
    for (const Look& look : looks) {
        if (!look.film) continue;
        EditSettings e;
        e.lookID = look.id;
        look.film->apply(e);
        e.filmOn = true;
        const int kind[] = {e.bloom > 0, e.halation > 0, int(e.dye), int(e.grainType), e.halationNoBacking,
                            e.halationProtect};
        bool fresh = false;
        for (int i = 0; i < int(std::size(kind)); ++i) fresh |= kinds.insert({i, kind[i]}).second;
        if (onlyNewKinds && !fresh) continue;
        recipes.push_back({look.id, e, &look});
    }
}

struct Difference {
    int max = 0;
    double mean = 0;
};

inline std::vector<std::uint8_t> drawn(const Image& picture) {
    std::vector<std::uint8_t> bytes(std::size_t(picture.width()) * std::size_t(picture.height()) * 4);
    Offscreen::displayBytes(picture, bytes.data(), picture.width(), picture.height(), std::size_t(picture.width()) * 4,
                            true);
    return bytes;
}

inline Difference between(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    Difference d;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const int delta = std::abs(int(a[i]) - int(b[i]));
        d.max = std::max(d.max, delta);
        sum += delta, ++n;
    }
    d.mean = n ? sum / double(n) : 0;
    return d;
}

}  // namespace k58::test
