#include "edit/sidecars.h"

#include "edit/edit_store.h"
#include "edit/keyword_paths.h"
#include "edit/photo_url.h"
#include "edit/prefs.h"
#include "platform/codec.h"
#include "platform/defaults_store.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text_number.h"
#include "platform/xmp.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include <sys/stat.h>

#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {
namespace {

fs::path localFile(const QUrl& photo) { return pathOfUrl(photo); }

std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// darktable's own tags ("darktable|format|nef", "darktable|changed") ride in the same list.
bool darktablesOwn(const std::string& tag) { return tag.rfind("darktable|", 0) == 0; }

std::optional<XmpMetadata> parsedSidecar(const fs::path& file) {
    if (auto bytes = readFile(file, readLimit::store)) return XmpMetadata::parse(*bytes);
    return std::nullopt;
}

// darktable numbers its colour labels 0 red, 1 yellow, 2 green, 3 blue, 4 purple.
ColourLabel darktableLabel(const std::string& number) {
    const auto n = parseDecimalInteger(number);
    if (!n || *n < 0 || *n > 4) return ColourLabel::none;
    return ColourLabel(int(*n) + 1);
}

// The marks' properties as they stand, in one line: what the digest is taken of.
std::string marksText(const XmpMetadata& xmp) {
    std::string text;
    auto add = [&text](const std::string& s) {
        text += s;
        text.push_back('\x1f');
    };
    for (const char* simple : {"xmp:Rating", "k58:Rating", "xmp:Label"}) add(xmp.text(simple).value_or("-"));
    // Only where it is there, so the digests of sidecars without it stay as they were.
    if (auto pick = xmp.text("digiKam:PickLabel")) add("digiKam:PickLabel=" + *pick);
    for (const char* list : {"dc:subject", "lr:hierarchicalSubject", "darktable:colorlabels"}) {
        const auto items = xmp.textItems(list);
        add(items ? std::to_string(items->size()) : "-");
        if (items)
            for (const std::string& item : *items) add(item);
    }
    return text;
}

// FNV-1a over the marks, in hexadecimal: the same on every machine and run.
std::string marksDigest(const XmpMetadata& xmp) {
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : marksText(xmp)) h = (h ^ c) * 1099511628211ull;
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[std::size_t(i)] = digits[h & 0xF];
    return out;
}

PhotoMeta marksOf(const XmpMetadata& source) {
    PhotoMeta meta;
    if (auto rating = parseDecimalInteger(source.text("xmp:Rating").value_or(""))) {
        if (*rating < 0) {
            meta.flag = -1;
            auto stars = parseDecimalInteger(source.text("k58:Rating").value_or(""));
            if (stars && *stars > 0) meta.rating = int(std::min<std::int64_t>(*stars, 5));
        } else
            meta.rating = int(std::min<std::int64_t>(*rating, 5));
    }
    // digiKam keeps a reject as its pick label 1 (0 none, 2 pending, 3 accepted) and the
    // stars apart.
    if (source.text("digiKam:PickLabel") == std::optional<std::string>("1")) meta.flag = -1;
    ColourLabel label = colourLabelFromXmp(source.text("xmp:Label").value_or(""));
    // darktable keeps its labels in a list of its own, which wins over xmp:Label as darktable
    // reads them; the catalogue keeps one label: the first.
    if (const auto labels = source.textItems("darktable:colorlabels")) {
        label = ColourLabel::none;
        for (const std::string& n : *labels)
            if ((label = darktableLabel(n)) != ColourLabel::none) break;
    }
    meta.label = std::string(rawValue(label));
    // A keyword with levels stands for its last level in dc:subject too, and Lightroom puts
    // the levels above it there as well.
    std::vector<std::string> hierarchy;
    std::set<std::string> levels;
    for (std::string& h : source.textItems("lr:hierarchicalSubject").value_or(std::vector<std::string>{}))
        if (!darktablesOwn(h)) {
            for (std::string& level : keywordLevels(h)) levels.insert(std::move(level));
            hierarchy.push_back(std::move(h));
        }
    for (const std::string& k : source.textItems("dc:subject").value_or(std::vector<std::string>{}))
        if (!levels.count(k) && !darktablesOwn(k)) meta.keywords.push_back(k);
    for (const std::string& h : hierarchy)
        if (std::find(meta.keywords.begin(), meta.keywords.end(), h) == meta.keywords.end()) meta.keywords.push_back(h);
    return meta;
}

bool marksAnything(const PhotoMeta& meta) {
    return meta.rating != 0 || meta.flag == -1 || !meta.keywords.empty() || !meta.label.empty();
}

// The marks written into a sidecar's properties, leaving the rest; in darktable's sidecar its
// own colour-label list and tags too.
void setMarks(XmpMetadata& xmp, const PhotoMeta& meta, bool darktables) {
    // Other raw editors read a reject as the rating -1; the stars it keeps in the catalogue go
    // in a property of our own, so reading the sidecar back loses nothing.
    xmp.setText("xmp:Rating", std::to_string(meta.flag == -1 ? -1 : meta.rating));
    if (meta.flag == -1 && meta.rating != 0)
        xmp.setText("k58:Rating", std::to_string(meta.rating));
    else
        xmp.remove("k58:Rating");
    const auto label = fromRawValue<ColourLabel>(meta.label).value_or(ColourLabel::none);
    if (label != ColourLabel::none)
        xmp.setText("xmp:Label", title(label));
    else
        xmp.remove("xmp:Label");
    if (darktables) {
        // darktable reads its list over xmp:Label: it must say the same. Its further labels stay
        // while the first is ours.
        std::vector<std::string> labels = xmp.textItems("darktable:colorlabels").value_or(std::vector<std::string>{});
        const bool same = !labels.empty() && darktableLabel(labels.front()) == label;
        if (label == ColourLabel::none)
            xmp.remove("darktable:colorlabels");
        else if (!same)
            xmp.setSeq("darktable:colorlabels", {std::to_string(int(label) - 1)});
    }
    // Every keyword goes whole into lr:hierarchicalSubject (a flat one as a path of one level)
    // and by its last level into dc:subject, as Lightroom, darktable and digiKam write them:
    // darktable reads only the hierarchy when there is one. darktable's own tags stay.
    const KeywordLists lists = keywordLists(meta.keywords);
    std::vector<std::string> hierarchy = lists.paths;
    if (darktables)
        for (std::string& h : xmp.textItems("lr:hierarchicalSubject").value_or(std::vector<std::string>{}))
            if (darktablesOwn(h)) hierarchy.push_back(std::move(h));
    if (!lists.leaves.empty())
        xmp.setBag("dc:subject", lists.leaves);
    else
        xmp.remove("dc:subject");
    if (!hierarchy.empty())
        xmp.setBag("lr:hierarchicalSubject", hierarchy);
    else
        xmp.remove("lr:hierarchicalSubject");
    // digiKam reads a reject from its own pick label only: where it keeps one, it says ours.
    if (const auto pick = xmp.text("digiKam:PickLabel")) {
        if (meta.flag == -1)
            xmp.setText("digiKam:PickLabel", "1");
        else if (*pick == "1")
            xmp.setText("digiKam:PickLabel", "0");
    }
    // digiKam reads its own list over the others: where it keeps one, it must say the same.
    if (xmp.textItems("digiKam:TagsList")) {
        if (!lists.slashed.empty())
            xmp.setSeq("digiKam:TagsList", lists.slashed);
        else
            xmp.remove("digiKam:TagsList");
    }
    xmp.setText("k58:MarksDigest", marksDigest(xmp));
}

// Updates one sidecar with the marks. `create`: write it when it is not there.
void writeSidecar(const fs::path& sidecar, const PhotoMeta& meta, bool darktables) {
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
    setMarks(xmp, meta, darktables);
    auto packet = xmp.serialise();
    if (!packet) return;
    try {
        writeFileAtomically(sidecar, *packet);
    } catch (const std::exception& e) {
        logLine(std::string("couldn't write the sidecar: ") + e.what());
    }
}

std::optional<Sidecars::Stamp> stampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Sidecars::Stamp{file, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, std::int64_t(st.st_size)};
}

// The sidecars of a photo, ours first.
std::vector<fs::path> sidecarsOf(const QUrl& photo) {
    std::vector<fs::path> out;
    if (Sidecars::applies(photo)) out.push_back(Sidecars::file(photo));
    if (auto other = Sidecars::longFile(photo)) out.push_back(*other);
    return out;
}

}  // namespace

bool Sidecars::enabled() { return Prefs::shared().boolean("writeSidecars").value_or(true); }

bool Sidecars::applies(const QUrl& photo) {
    if (!photo.isLocalFile()) return false;
    fs::path file = localFile(photo);
    return isRawFileName(file) && lowerExtension(file) != "dng" && copyNumber(photo) == 0;
}

fs::path Sidecars::file(const QUrl& photo) { return localFile(photo).replace_extension("xmp"); }

std::optional<fs::path> Sidecars::longFile(const QUrl& photo) {
    if (!photo.isLocalFile() || copyNumber(photo) != 0) return std::nullopt;
    fs::path file = localFile(photo);
    if (file.filename().empty()) return std::nullopt;
    return file += ".xmp";
}

std::optional<fs::path> Sidecars::kept(const QUrl& photo) {
    // darktable makes its sidecar for every photo it imports and reads it back; digiKam keeps
    // the same name. Without one, the name Lightroom and Camera Raw read, for raw files.
    std::error_code ec;
    if (auto other = longFile(photo); other && fs::is_regular_file(*other, ec)) return other;
    if (applies(photo)) return file(photo);
    return std::nullopt;
}

void Sidecars::write(const QUrl& photo, const PhotoMeta& meta) {
    if (!enabled()) return;
    // A photo that is not there (a drive not connected) gets no sidecar, and no folders are
    // made for one.
    std::error_code ec;
    if (!photo.isLocalFile() || !fs::exists(localFile(photo), ec)) return;
    // One sidecar a photo: a second one would go stale beside it.
    if (auto sidecar = kept(photo)) writeSidecar(*sidecar, meta, *sidecar != file(photo));
}

std::optional<Sidecars::Stamp> Sidecars::stamp(const QUrl& photo) {
    if (auto sidecar = kept(photo)) return stampOf(*sidecar);
    return std::nullopt;
}

std::optional<Sidecars::Marks> Sidecars::marksIn(const fs::path& sidecar) {
    const auto xmp = parsedSidecar(sidecar);
    if (!xmp) return std::nullopt;
    const auto digest = xmp->text("k58:MarksDigest");
    return Marks{marksOf(*xmp), digest && *digest == marksDigest(*xmp)};
}

std::optional<PhotoMeta> Sidecars::read(const QUrl& photo) {
    std::optional<XmpMetadata> source;
    // The newest of ours and darktable's and digiKam's, then the other; ours on a tie.
    std::vector<std::pair<std::int64_t, fs::path>> found;
    for (const fs::path& f : sidecarsOf(photo))
        if (auto s = stampOf(f)) found.emplace_back(s->modified, f);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [when, f] : found)
        if ((source = parsedSidecar(f))) break;
    if (!source && photo.isLocalFile()) source = XmpMetadata::fromImageFile(localFile(photo), true);
    if (!source) return std::nullopt;
    PhotoMeta meta = marksOf(*source);
    if (marksAnything(meta)) return meta;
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
