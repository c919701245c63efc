/*
 * Makes file URLs that tell a photo's virtual copies apart, and small files on disk.
 */
#include "support/file_url.h"

#include <fstream>

#include <QString>

namespace k58::test {

QUrl urlOf(const std::filesystem::path& file, long long copy) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    // Copy 3 ends in #copy-3; 0 leaves the URL without a fragment.
    if (copy) url.setFragment(QString("copy-%1").arg(copy));
    return url;
}

void touch(const std::filesystem::path& file, const std::string& text) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace k58::test
