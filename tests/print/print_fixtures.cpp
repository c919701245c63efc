#include "print_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QGuiApplication>
#include <QImage>

#include "platform/codec.h"
#include "platform/image.h"

namespace k58::test {

std::filesystem::path pressProfile() {
    const std::filesystem::path p = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    return std::filesystem::exists(p) ? p : std::filesystem::path();
}

void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "test_print";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

std::filesystem::path writePhoto(const std::filesystem::path& file, int w, int h,
                                 const std::function<std::array<float, 3>(int x, int y)>& colour) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = colour(x, y);
            img.setPixelColor(x, y, QColor::fromRgbF(c[0], c[1], c[2]));
        }
    std::filesystem::create_directories(file.parent_path());
    img.save(QString::fromStdString(file.string()), "PNG");
    return file;
}

std::filesystem::path writeFlatPhoto(const std::filesystem::path& file, int w, int h, std::array<float, 3> srgb) {
    return writePhoto(file, w, h, [&](int, int) { return srgb; });
}

std::string toolPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin:/usr/sbin:/sbin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const auto p = std::filesystem::path(dir) / name;
        if (!dir.empty() && std::filesystem::exists(p)) return p.string();
    }
    for (const char* d : {"/usr/sbin", "/usr/bin"})
        if (std::filesystem::exists(std::filesystem::path(d) / name)) return (std::filesystem::path(d) / name).string();
    return {};
}

std::optional<Rgb8> readPPM(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
    in.get();
    Rgb8 out{w, h, std::vector<unsigned char>(std::size_t(w) * std::size_t(h) * 3)};
    in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
    if (!in) return std::nullopt;
    return out;
}

std::optional<Rgb8> readPNG(const std::filesystem::path& file) {
    QImage img(QString::fromStdString(file.string()));
    if (img.isNull()) return std::nullopt;
    img = img.convertToFormat(QImage::Format_RGB888);
    Rgb8 out{img.width(), img.height(), std::vector<unsigned char>(std::size_t(img.width()) * std::size_t(img.height()) * 3)};
    for (int y = 0; y < img.height(); ++y)
        std::copy_n(img.constScanLine(y), std::size_t(img.width()) * 3, out.rgb.data() + std::size_t(y) * std::size_t(img.width()) * 3);
    return out;
}

}  // namespace k58::test
