#pragma once
// The open photo as a finished load leaves the window's model: a 24-megapixel photo's facts
// and the given proxy (the file itself is never read).
#include <filesystem>
#include <memory>

#include <QUrl>

#include "model/model_state.h"
#include "platform/image.h"

namespace k58::bench {

inline void openWithProxy(ModelState& model, const std::filesystem::path& file, std::shared_ptr<const Image> proxy) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    model.setPhotos({PhotoItem{url}});
    model.setCurrentIndex(0);
    SourceInfo info;
    info.url = url;
    info.pixelSize = {6000, 4000};
    model.setInfo(info);
    model.setProxy(std::move(proxy));
}

}  // namespace k58::bench
