#include "packs/promo.h"

#include "platform/error.h"

namespace k58::Promo {

void sliderVideo(const QImage&, const QImage&, QSize, double, double, const std::optional<std::string>&,
                 const std::filesystem::path&, std::stop_token) {
    throw QuillfernError("This build of K-58 can't make slider videos.");
}

}  // namespace k58::Promo
