#include "edit/sidecars.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "edit/prefs.h"
#include "platform/codec.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text_number.h"
#include "platform/xmp.h"

#include <algorithm>
#include <set>

#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {
namespace {

fs::path localFile(const QUrl& photo) { return fs::path(fileOnly(photo).toLocalFile().toStdString()); }

std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The sidecar darktable and digiKam write: the photo's whole file name plus ".xmp".
fs::path longSidecar(const QUrl& photo) {
    fs::path file = localFile(photo);
    return file += ".xmp";
}

// Lightroom's form of a keyword with a hierarchy: its levels joined by "|", as the catalogue
// keeps it; the last level is the keyword other programs show.
constexpr char levelMark = '|';

std::string leafOf(const std::string& keyword) { return keyword.substr(keyword.rfind(levelMark) + 1); }

std::optional<XmpMetadata> parsedSidecar(const fs::path& file) {
    if (auto bytes = readFile(file, readLimit::store)) return XmpMetadata::parse(*bytes);
    return std::nullopt;
}

}  // namespace

bool Sidecars::enabled() { return Prefs::shared().boolean("writeSidecars").value_or(true); }

bool Sidecars::applies(const QUrl& photo) {
    if (!photo.isLocalFile()) return false;
    fs::path file = localFile(photo);
    return isRawFileName(file) && lowerExtension(file) != "dng" && copyNumber(photo) == 0;
}

fs::path Sidecars::file(const QUrl& photo) { return localFile(photo).replace_extension("xmp"); }

void Sidecars::write(const QUrl& photo, const PhotoMeta& meta) {
    if (!enabled() || !applies(photo)) return;
    // A photo that is not there (a drive not connected) gets no sidecar, and no folders are
    // made for one.
    std::error_code ec;
    if (!fs::exists(localFile(photo), ec)) return;
    fs::path sidecar = file(photo);
    XmpMetadata xmp;
    auto bytes = readFile(sidecar, readLimit::store);
    if (bytes.unreadableFile() && !setAsideDamaged(sidecar)) return;
    if (bytes) {
        if (auto parsed = XmpMetadata::parse(*bytes)) {
            xmp = std::move(*parsed);
        } else if (bytes->find_first_not_of(" \t\r\n") != std::string::npos) {
            // Another program's sidecar we cannot read may still hold its work: keep it aside
            // rather than write over it. If it cannot be moved, leave it and write nothing.
            if (!setAsideDamaged(sidecar)) return;
        }
    }
    // Other raw editors read a reject as the rating -1; the stars it keeps in the catalogue go
    // in a property of our own, so reading the sidecar back loses nothing.
    xmp.setText("xmp:Rating", std::to_string(meta.flag == -1 ? -1 : meta.rating));
    if (meta.flag == -1 && meta.rating != 0)
        xmp.setText("k58:Rating", std::to_string(meta.rating));
    else
        xmp.remove("k58:Rating");
    auto label = fromRawValue<ColourLabel>(meta.label);
    if (label && *label != ColourLabel::none)
        xmp.setText("xmp:Label", title(*label));
    else
        xmp.remove("xmp:Label");
    // Keywords with levels go whole into lr:hierarchicalSubject and by their last level into
    // dc:subject, as Lightroom, darktable and digiKam write them.
    std::vector<std::string> subjects, hierarchy;
    for (const std::string& k : meta.keywords) {
        if (k.find(levelMark) != std::string::npos) hierarchy.push_back(k);
        const std::string shown = leafOf(k);
        if (std::find(subjects.begin(), subjects.end(), shown) == subjects.end()) subjects.push_back(shown);
    }
    if (!subjects.empty())
        xmp.setBag("dc:subject", subjects);
    else
        xmp.remove("dc:subject");
    if (!hierarchy.empty())
        xmp.setBag("lr:hierarchicalSubject", hierarchy);
    else
        xmp.remove("lr:hierarchicalSubject");
    auto packet = xmp.serialise();
    if (!packet) return;
    try {
        writeFileAtomically(sidecar, *packet);
    } catch (const std::exception& e) {
        logLine(std::string("couldn't write the sidecar: ") + e.what());
    }
}

std::optional<PhotoMeta> Sidecars::read(const QUrl& photo) {
    std::optional<XmpMetadata> source;
    // Ours first, then the one darktable and digiKam keep beside it.
    if (applies(photo)) source = parsedSidecar(file(photo));
    if (!source && applies(photo)) source = parsedSidecar(longSidecar(photo));
    if (!source && photo.isLocalFile()) source = XmpMetadata::fromImageFile(localFile(photo));
    if (!source) return std::nullopt;

    PhotoMeta meta;
    if (auto rating = parseDecimalInteger(source->text("xmp:Rating").value_or(""))) {
        if (*rating < 0) {
            meta.flag = -1;
            auto stars = parseDecimalInteger(source->text("k58:Rating").value_or(""));
            if (stars && *stars > 0) meta.rating = int(std::min<std::int64_t>(*stars, 5));
        } else
            meta.rating = int(std::min<std::int64_t>(*rating, 5));
    }
    meta.label = std::string(rawValue(colourLabelFromXmp(source->text("xmp:Label").value_or(""))));
    // A keyword with levels stands for its last level in dc:subject too.
    const std::vector<std::string> hierarchy = source->textItems("lr:hierarchicalSubject").value_or(std::vector<std::string>{});
    for (const std::string& k : source->textItems("dc:subject").value_or(std::vector<std::string>{})) {
        const bool implied = std::any_of(hierarchy.begin(), hierarchy.end(), [&](const std::string& h) { return leafOf(h) == k; });
        if (!implied) meta.keywords.push_back(k);
    }
    for (const std::string& h : hierarchy)
        if (std::find(meta.keywords.begin(), meta.keywords.end(), h) == meta.keywords.end()) meta.keywords.push_back(h);

    if (meta.rating != 0 || meta.flag == -1 || !meta.keywords.empty() || !meta.label.empty()) return meta;
    return std::nullopt;
}

std::vector<std::pair<std::string, PhotoMeta>> Sidecars::importable(
    const std::vector<QUrl>& photos, const std::function<bool(const std::string& key)>& known) {
    std::vector<std::pair<std::string, PhotoMeta>> out;
    std::set<std::string> taken;
    for (const QUrl& photo : photos) {
        std::string key = LibraryStore::key(photo);
        if (taken.count(key) || known(key)) continue;
        if (auto meta = read(photo)) {
            taken.insert(key);
            out.emplace_back(std::move(key), std::move(*meta));
        }
    }
    return out;
}

}  // namespace k58
