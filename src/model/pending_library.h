#pragma once
// The library's photo reference, until the library's own lands.
#include <QUrl>

namespace k58 {

struct PhotoItem {
    QUrl url;
    friend bool operator==(const PhotoItem&, const PhotoItem&) = default;
};

}  // namespace k58
