#pragma once
// The open photo as a finished load leaves the window's model: a 24-megapixel photo's facts
// and the given proxy (the file itself is never read).
#include <filesystem>
#include <memory>

#include <QUrl>

#include "engine/source_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "platform/image.h"

namespace k58::bench {

inline void openWithProxy(ModelState& model, const std::filesystem::path& file, std::shared_ptr<const Image> proxy) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    core_calls::setPhotos(model, {PhotoItem{url}});
    core_calls::setCurrentIndex(model, 0);
    SourceInfo info;
    info.url = url;
    info.pixelSize = {6000, 4000};
    core_calls::setInfo(model, info);
    core_calls::setProxy(model, std::move(proxy));
}

}  // namespace k58::bench
