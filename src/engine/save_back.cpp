#include "engine/save_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <QString>
#include <QUrl>

#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/icc_match.h"
#include "platform/metadata.h"
#include "platform/metadata_carry.h"
#include "platform/uuid.h"

namespace k58::SaveBack {

namespace fs = std::filesystem;

namespace {

// What names the document and its editing history rather than the pixels: the file stays
// the same document to Lightroom and to other editors, in a new incarnation.
const std::vector<std::string> kDocumentXmp = {"Xmp.xmpMM.", "Xmp.crs.", "Xmp.darktable.", "Xmp.digiKam.ImageHistory",
                                               "Xmp.photoshop.History"};

std::string quoted(const fs::path& file) { return "\u201C" + file.filename().string() + "\u201D"; }

void syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

ColourSpace colourSpaceOf(PixelSpace space) {
    switch (space) {
    case PixelSpace::displayP3: return ColourSpace::displayP3;
    case PixelSpace::adobeRGB: return ColourSpace::adobeRGB;
    case PixelSpace::linear: return ColourSpace::linearSRGB;
    case PixelSpace::sRGB: return ColourSpace::sRGB;
    }
    return ColourSpace::sRGB;
}

// The new file beside the original until it takes its place; gone on every other path.
class Fresh {
public:
    explicit Fresh(const fs::path& target)
        : path_(target.parent_path() /
                ("." + target.filename().string().substr(0, 200) + ".k58tmp-" + Uuid::random().text().substr(0, 8))) {}
    ~Fresh() {
        std::error_code ec;
        if (!placed_) fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void placed() { placed_ = true; }

private:
    fs::path path_;
    bool placed_ = false;
};

}  // namespace

bool canSaveBack(const QUrl& photo) {
    if (!photo.isLocalFile()) return false;
    const QString suffix = QString::fromStdString(fs::path(fileOnly(photo).toLocalFile().toStdString()).extension().string()).toLower();
    return suffix == ".tif" || suffix == ".tiff";
}

ExportOptions options() {
    ExportOptions o;
    o.format = ExportFormat::tiff;
    o.colorSpace = ExportColorSpace::sRGB;
    o.longEdge.reset();
    o.quality = 0.92;
    o.suffix.clear();
    o.videoCodec = VideoCodec::prores422;
    return o;
}

PixelSpace fileColourSpace(const fs::path& file) {
    const std::optional<ImageFileInfo> info = readImageInfo(file);
    if (!info || info->icc.empty()) return PixelSpace::sRGB;
    switch (matchingColourSpace(info->icc).value_or(ColourSpace::adobeRGB)) {
    case ColourSpace::displayP3: return PixelSpace::displayP3;
    case ColourSpace::adobeRGB: return PixelSpace::adobeRGB;
    default: return PixelSpace::sRGB;
    }
}

bool write(const Engine& engine, const QUrl& photo, const EditSettings& settings, const Look* look,
           std::optional<PixelSpace> space, std::stop_token stop) {
    const QUrl source = fileOnly(photo);
    const fs::path path = pathOfUrl(source);
    std::error_code ec;
    // A link is followed: the file it names takes the new pixels, the link stays.
    const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
    if (ec || !fs::is_regular_file(target, ec)) throw QuillfernError("K-58 can't find " + quoted(path) + ".");
    const fs::perms mode = fs::status(target, ec).permissions();
    const bool keepMode = !ec;
    const Metadata original = readMetadata(target);
    const PixelSpace output = space.value_or(fileColourSpace(target));

    Fresh fresh(target);
    if (!engine.exportPhoto(source, settings, look, options(), fresh.path(), output, 0, nullptr, nullptr, stop))
        return false;
    if (!original.empty()) {
        std::vector<std::pair<std::string, std::string>> texts;
        if (original.text("Xmp.xmpMM.InstanceID"))
            texts.emplace_back("Xmp.xmpMM.InstanceID", "xmp.iid:" + QString::fromStdString(Uuid::random().text()).toLower().toStdString());
        if (original.text("Xmp.photoshop.ICCProfile"))
            texts.emplace_back("Xmp.photoshop.ICCProfile", iccDescription(iccProfile(colourSpaceOf(output))));
        if (!carryXmp(fresh.path(), original, kDocumentXmp, texts))
            throw QuillfernError("Couldn't keep the metadata of " + quoted(path) + ".");
    }
    if (stop.stop_requested()) return false;
    if (keepMode) fs::permissions(fresh.path(), mode, ec);
    syncFile(fresh.path());
    fs::rename(fresh.path(), target, ec);
    if (ec) throw QuillfernError("Couldn't save into " + quoted(path) + ": " + ec.message() + ".");
    fresh.placed();
    syncFile(target.parent_path());
    return true;
}

}  // namespace k58::SaveBack
