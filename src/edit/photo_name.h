#pragma once
// A photo's file name as messages name it, for code that holds a photo URL but no Qt.
#include <string>

class QUrl;

namespace k58 {

// "IMG_0001.ARW"; a virtual copy names its file.
std::string photoFileName(const QUrl& url);

}  // namespace k58
