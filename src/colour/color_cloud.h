#pragma once
// The photo's colours on a small grid of samples: what enters the grade (encoded Display P3),
// the OKLab colours before the Colour tab's pins, curves and harmony, and after the whole
// grade, with packed display colours. Grid points are normalised picture points (x 0 … 1 from
// the left, y 0 … 1 from the top); the grid is row-major from the top row.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "colour/color_space.h"
#include "edit/sub_records.h"
#include "platform/parallel.h"

namespace k58 {

// One column of a cloud's samples, shared by its copies until one of them changes it: the
// model, a cloud run and the volume's kept drawing hold the same colours without copying
// them, and can tell the very same colours by identity before comparing them value by value.
// Reads as a const std::vector; a write first copies colours another holder still shares.
template <class T>
class CloudColumn {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    CloudColumn() = default;
    CloudColumn(std::vector<T> values) { *this = std::move(values); }
    CloudColumn(std::initializer_list<T> values) : CloudColumn(std::vector<T>(values)) {}
    CloudColumn& operator=(std::vector<T> values) {
        p_ = values.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(values));
        return *this;
    }
    CloudColumn& operator=(std::initializer_list<T> values) { return *this = std::vector<T>(values); }

    const std::vector<T>& values() const { return p_ ? *p_ : none(); }
    operator const std::vector<T>&() const { return values(); }
    std::size_t size() const { return p_ ? p_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T* data() const { return values().data(); }
    const T& operator[](std::size_t i) const { return (*p_)[i]; }
    const_iterator begin() const { return values().begin(); }
    const_iterator end() const { return values().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const T& front() const { return values().front(); }
    const T& back() const { return values().back(); }
    // The same colours, not merely equal ones.
    bool sameAs(const CloudColumn& other) const { return p_ == other.p_; }

    // The colours to write, this column's own (copied first if another holder shares them).
    // Not to be called from several threads at once: take it once before a parallel loop.
    std::vector<T>& edit() {
        if (!p_) p_ = std::make_shared<std::vector<T>>();
        else if (p_.use_count() > 1) p_ = std::make_shared<std::vector<T>>(*p_);
        return *p_;
    }
    T& operator[](std::size_t i) { return edit()[i]; }
    typename std::vector<T>::iterator begin() { return edit().begin(); }
    typename std::vector<T>::iterator end() { return edit().end(); }
    void push_back(const T& value) { edit().push_back(value); }
    void pop_back() { edit().pop_back(); }
    void assign(std::size_t count, const T& value) { *this = std::vector<T>(count, value); }
    void resize(std::size_t count) { edit().resize(count); }
    void clear() { p_.reset(); }

    friend bool operator==(const CloudColumn& a, const CloudColumn& b) { return a.p_ == b.p_ || a.values() == b.values(); }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }
    std::shared_ptr<std::vector<T>> p_;
};

struct ColorCloud {
    int width = 0;
    int height = 0;
    CloudColumn<Vec3> input;
    CloudColumn<Vec3> before;
    CloudColumn<Vec3> after;
    CloudColumn<std::uint32_t> afterRGB;

    // OKLab of a gamma-encoded Display P3 colour; negative components stay negative.
    static Vec3 lab(const Vec3& p3Encoded);
    // The same to within a couple of units in the last place, without the library's power and
    // cube root: for the cloud's many samples.
    static Vec3 labFast(const Vec3& p3Encoded);
    // Red in the lowest byte, opaque; each channel clamped to 0 … 1, NaN as 0.
    static std::uint32_t pack(const Vec3& rgb);
    // The nearest sample; none below 2 × 2 samples or for a point that is not a number.
    std::optional<int> index(Point at) const;
    // The mean input of the up to 3 × 3 samples around the point.
    std::optional<Vec3> inputAround(Point p) const;
    // The picture position of a sample.
    Point point(int index) const;
    // Hue (72 bins, weighted by chroma up to 0.1), lightness (40) and chroma (40 over 0 … 0.3),
    // each normalised by the square root of its share of the fullest bin.
    static std::vector<std::vector<double>> histograms(const std::vector<Vec3>& labs);
    // The colour through an n³ RGBA table (red fastest), trilinear and unclamped; the colour
    // clamped to 0 … 1 without a table.
    static Vec3 lookup(const Vec3& rgb, const std::vector<float>* table, int n = 33);

    friend bool operator==(const ColorCloud&, const ColorCloud&) = default;
};

// `items` through `f` in order; sequential up to 4096 items, else over 8 chunks at once.
// `f` may run on several threads at once and only reads what it captured.
template <class F>
auto parallelMap(const std::vector<Vec3>& items, const F& f) -> std::vector<decltype(f(items[0]))> {
    using T = decltype(f(items[0]));
    std::vector<T> out(items.size());
    if (items.size() <= 4096) {
        for (std::size_t i = 0; i < items.size(); ++i) out[i] = f(items[i]);
        return out;
    }
    const std::size_t chunk = (items.size() + 7) / 8;
    parallelFor(8, [&](std::size_t k) {
        const std::size_t end = std::min(items.size(), (k + 1) * chunk);
        for (std::size_t i = k * chunk; i < end; ++i) out[i] = f(items[i]);
    });
    return out;
}

}  // namespace k58
