#include "library/photo_item.h"

#include "edit/photo_url.h"

namespace k58 {

std::string PhotoItem::name() const {
    std::string name = fileOnly(url).fileName().toStdString();
    if (long long n = copyNumber(url); n >= 1) name += " (" + std::to_string(n + 1) + ")";
    return name;
}

}  // namespace k58
