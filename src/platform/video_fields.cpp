#include "platform/video_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace k58::videofields {
namespace {

template <class Sample>
const Sample* rowAt(const Sample* base, std::ptrdiff_t stride, int y) {
    return reinterpret_cast<const Sample*>(reinterpret_cast<const std::uint8_t*>(base) + stride * y);
}
template <class Sample>
Sample* rowAt(Sample* base, std::ptrdiff_t stride, int y) {
    return reinterpret_cast<Sample*>(reinterpret_cast<std::uint8_t*>(base) + stride * y);
}

// The sample between rows a and b at x along the edge the three directions agree on best
// (edge-based line averaging), held between a[x] and b[x] so that noise cannot make it
// brighter or darker than both. Inside the row: x − 1 and x + 1 exist.
template <class Sample>
int between(const Sample* a, const Sample* b, int x) {
    const int up = a[x], down = b[x];
    const int dv = std::abs(up - down), dl = std::abs(int(a[x - 1]) - int(b[x + 1])),
              dr = std::abs(int(a[x + 1]) - int(b[x - 1]));
    int value = (up + down + 1) >> 1;
    value = dl < dv && dl <= dr ? (int(a[x - 1]) + int(b[x + 1]) + 1) >> 1 : value;
    value = dr < dv && dr < dl ? (int(a[x + 1]) + int(b[x - 1]) + 1) >> 1 : value;
    return std::clamp(value, std::min(up, down), std::max(up, down));
}

// One later-field row: `out` from the row `p` between rows `a` and `b` of the earlier field.
template <class Sample>
void unweaveRow(const Sample* p, const Sample* a, const Sample* b, Sample* out, int width, long long limit2,
                unsigned char* combed) {
    for (int x = 0; x < width; ++x) {
        const long long up = int(p[x]) - int(a[x]), down = int(p[x]) - int(b[x]);
        combed[x + 1] = up * down > limit2;
    }
    combed[0] = combed[width + 1] = 0;
    // A comb's edge pixel may sit just under the limit: its neighbours' decision counts.
    for (int x = 0; x < width; ++x) {
        const bool redo = (combed[x] | combed[x + 1] | combed[x + 2]) != 0;
        if (!redo)
            out[x] = p[x];
        else if (x == 0 || x + 1 == width)
            out[x] = Sample((int(a[x]) + int(b[x]) + 1) >> 1);
        else
            out[x] = Sample(between(a, b, x));
    }
}

template <class Sample>
void unweaveOf(const Sample* src, std::ptrdiff_t srcStride, Sample* dst, std::ptrdiff_t dstStride, int width,
               int height, int laterRow, int bits, int y0, int y1) {
    if (width <= 0 || height <= 0) return;
    // A later-field sample combs when it lies beyond both its neighbours by more than noise:
    // ten codes at 8 bits, as many at any depth.
    const long long limit = 10LL << std::max(bits - 8, 0);
    const long long limit2 = limit * limit;
    std::vector<unsigned char> combed(std::size_t(width) + 2, 0);
    for (int y = std::max(y0, 0), end = std::min(y1, height); y < end; ++y) {
        const Sample* p = rowAt(src, srcStride, y);
        Sample* out = rowAt(dst, dstStride, y);
        if ((y & 1) != laterRow || height < 2) {
            std::memcpy(out, p, std::size_t(width) * sizeof(Sample));
            continue;
        }
        const Sample* a = rowAt(src, srcStride, y > 0 ? y - 1 : y + 1);
        const Sample* b = rowAt(src, srcStride, y + 1 < height ? y + 1 : y - 1);
        unweaveRow(p, a, b, out, width, limit2, combed.data());
    }
}

}  // namespace

void unweave(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride,
             int width, int height, int laterRow, int y0, int y1) {
    unweaveOf(src, srcStride, dst, dstStride, width, height, laterRow & 1, 8, y0, y1);
}

void unweave(const std::uint16_t* src, std::ptrdiff_t srcStride, std::uint16_t* dst, std::ptrdiff_t dstStride,
             int width, int height, int laterRow, int bits, int y0, int y1) {
    unweaveOf(src, srcStride, dst, dstStride, width, height, laterRow & 1, std::clamp(bits, 8, 16), y0, y1);
}

}  // namespace k58::videofields
