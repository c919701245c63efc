#pragma once
// One photo of the photo list, strip and grid: its file URL, which for virtual copy N
// carries the fragment "copy-N". A photo and each of its copies are distinct items.
#include <cstddef>
#include <functional>
#include <string>

#include <QHash>
#include <QUrl>

namespace k58 {

struct PhotoItem {
    QUrl url;

    // The file name; for virtual copy N, followed by " (N + 1)": IMG_0042.CR3 (2).
    std::string name() const;

    friend bool operator==(const PhotoItem& a, const PhotoItem& b) { return a.url == b.url; }
};

}  // namespace k58

template <>
struct std::hash<k58::PhotoItem> {
    std::size_t operator()(const k58::PhotoItem& item) const noexcept { return qHash(item.url); }
};
