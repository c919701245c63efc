#include "platform/xmp.h"

#include "platform/files.h"
#include "platform/jpeg_segments.h"
#include "platform/log.h"
#include "platform/metadata_internal.h"
#include "platform/name_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include <QCryptographicHash>

namespace k58 {
namespace {

void lockUnlock(void* data, bool lock) {
    auto* m = static_cast<std::recursive_mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// Exiv2's warnings and errors about a file come before our own sentence about it, so
// they are only for debugging.
void logExiv2(int, const char* message) {
    if (message) debugLine(std::string("Exiv2: ") + message);
}

// "xmp:Rating" → "Xmp.xmp.Rating"; empty for a path without a prefix.
std::string keyOf(std::string_view path) {
    auto colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == path.size()) return {};
    return "Xmp." + std::string(path.substr(0, colon)) + "." + std::string(path.substr(colon + 1));
}

bool isArray(const Exiv2::Value& v) {
    auto type = v.typeId();
    if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) return true;
    if (const auto* x = dynamic_cast<const Exiv2::XmpValue*>(&v)) return x->xmpArrayType() != Exiv2::XmpValue::xaNone;
    return false;
}

// Items of an array written out by Exiv2 as separate properties: "KEY[n]" for each item.
// Returns the item number for "KEY[n]" exactly, 0 for anything else.
long itemNumber(const std::string& key, const std::string& base) {
    if (key.size() < base.size() + 3 || key.compare(0, base.size(), base) != 0 || key[base.size()] != '[') return 0;
    if (key.back() != ']') return 0;
    std::string digits = key.substr(base.size() + 1, key.size() - base.size() - 2);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Whether `key` is the property `base` itself or one of its items or qualifiers.
bool belongsTo(const std::string& key, const std::string& base) {
    if (key.compare(0, base.size(), base) != 0) return false;
    return key.size() == base.size() || key[base.size()] == '[' || key[base.size()] == '/';
}

// A JPEG's XMP too large for one segment goes on in extended XMP segments, named by the GUID
// its standard packet gives in xmpNote:HasExtendedXMP (Adobe's writers, ExifTool): what was
// moved there (a long keyword list) is read as if it had stayed. Properties the standard
// packet holds are kept as they are.
void addExtendedXmp(const std::filesystem::path& file, Exiv2::XmpData& data) {
    // By the key's text: a key object of a prefix no packet declared would throw.
    const auto has = [](const Exiv2::XmpData& in, const std::string& key) {
        return std::any_of(in.begin(), in.end(), [&](const Exiv2::Xmpdatum& d) { return d.key() == key; });
    };
    const auto note = std::find_if(data.begin(), data.end(),
                                   [](const Exiv2::Xmpdatum& d) { return d.key() == "Xmp.xmpNote.HasExtendedXMP"; });
    if (note == data.end()) return;
    const std::string guid = note->toString();
    if (guid.size() != 32) return;
    const FileRead bytes = readFile(file, readLimit::catalogue);
    if (!bytes) return;
    const JpegSegments segments = jpegSegments(*bytes);
    const auto found = segments.extended.find(guid);
    if (found == segments.extended.end() || found->second.second.empty()) return;
    try {
        Exiv2::XmpData extended;
        if (Exiv2::XmpParser::decode(extended, found->second.second) != 0) return;
        for (const Exiv2::Xmpdatum& d : extended)
            if (!has(data, d.key())) data.add(d);
    } catch (...) {
        // The standard packet stands alone.
    }
}

// Whether the IPTC block changed after the digest of it that XMP-aware writers leave among
// Photoshop's image resources: then a program that knows only IPTC (Photo Mechanic, older
// Photoshop) edited it last, and the XMP is stale. No digest tells nothing. `iptc`: the
// block as a TIFF keeps it in a tag of its own; else the one among the resources.
bool iptcChangedSinceXmp(std::string_view resources, std::optional<std::string_view> iptc) {
    std::optional<std::string_view> digest;
    for (std::size_t p = 0; p + 12 <= resources.size();) {
        const std::string_view signature = resources.substr(p, 4);
        if (signature != "8BIM" && signature != "PHUT" && signature != "DCSR" && signature != "AgHg") break;
        const std::size_t id = std::size_t(bigEndianAt(resources, p + 4, 2));
        // The name: a length byte and its text, padded to an even count.
        std::size_t q = p + 6 + ((std::size_t(bigEndianAt(resources, p + 6, 1)) + 2) & ~std::size_t(1));
        if (q + 4 > resources.size()) break;
        const std::size_t size = std::size_t(bigEndianAt(resources, q, 4));
        q += 4;
        if (size > resources.size() - q) break;
        if (id == 0x0404 && !iptc) iptc = resources.substr(q, size);
        if (id == 0x0425 && size == 16 && !digest) digest = resources.substr(q, size);
        p = q + size + (size & 1);
    }
    if (!iptc || !digest) return false;
    const QByteArray md5 = QCryptographicHash::hash(QByteArrayView(iptc->data(), qsizetype(iptc->size())),
                                                    QCryptographicHash::Md5);
    return std::string_view(md5.constData(), std::size_t(md5.size())) != *digest;
}

bool iptcChangedSinceXmp(Exiv2::Image& image) {
    if (image.mimeType() == "image/jpeg") {
        // The header only, and no more of it than headers hold (a whole photo read again for every
        // Lightroom export would slow indexing): a longer one leaves the XMP standing, as does a
        // file that cannot be read again.
        try {
            Exiv2::BasicIo& io = image.io();
            if (io.open() != 0) return false;
            const Exiv2::DataBuf head = io.read(long(std::min<std::size_t>(io.size(), std::size_t(1) << 20)));
            io.close();
            if (!head.pData_ || head.size_ <= 0) return false;
            const std::string_view bytes(reinterpret_cast<const char*>(head.pData_), std::size_t(head.size_));
            return iptcChangedSinceXmp(jpegSegments(bytes).photoshop, std::nullopt);
        } catch (...) {
            return false;
        }
    }
    // TIFF-based files (DNG among them) keep both in tags, in the file's byte order.
    const auto tagBytes = [&image](const char* key) -> std::optional<std::string> {
        const auto it = image.exifData().findKey(Exiv2::ExifKey(key));
        if (it == image.exifData().end() || it->size() == 0) return std::nullopt;
        std::string out(it->size(), '\0');
        it->copy(reinterpret_cast<Exiv2::byte*>(out.data()), image.byteOrder());
        return out;
    };
    const auto resources = tagBytes("Exif.Image.ImageResources");
    if (!resources) return false;
    const auto iptc = tagBytes("Exif.Image.IPTCNAA");
    return iptcChangedSinceXmp(*resources, iptc ? std::optional<std::string_view>(*iptc) : std::nullopt);
}

}  // namespace

std::recursive_mutex& xmpToolkitLock() {
    // Never destroyed: the toolkit may take the lock until the process ends.
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

void initXmpToolkit() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard guard(xmpToolkitLock());
        Exiv2::LogMsg::setLevel(debugLogging() ? Exiv2::LogMsg::warn : Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(logExiv2);
        try {
            if (!Exiv2::XmpParser::initialize(lockUnlock, &xmpToolkitLock())) logLine("couldn't start the XMP toolkit");
            Exiv2::XmpProperties::registerNs(xmpNamespace, "k58");
            Exiv2::XmpProperties::registerNs(darktableNamespace, "darktable");
            // HEIC and other ISO media files are read only when asked for; every reader of a
            // file's metadata starts here.
            Exiv2::enableBMFF(true);
        } catch (...) {
            logLine("couldn't start the XMP toolkit");
        }
    });
}

struct XmpMetadata::Impl {
    Exiv2::XmpData data;
};

namespace {

// Reads the datum of `path` with `read(datum, key)` under the toolkit's lock (keys look their
// prefixes up in the shared registry): none when the path names no key or nothing is there,
// or when the toolkit throws.
template <class Read>
auto readDatum(Exiv2::XmpData& data, std::string_view path, Read read) -> decltype(read(*data.begin(), std::string())) {
    std::lock_guard guard(xmpToolkitLock());
    try {
        const std::string key = keyOf(path);
        if (key.empty()) return std::nullopt;
        auto it = data.findKey(Exiv2::XmpKey(key));
        if (it == data.end()) return std::nullopt;
        return read(*it, key);
    } catch (...) {
        return std::nullopt;
    }
}

// Runs `write(key)` with the key of `path` under the toolkit's lock; nothing when the path
// names no key. What the toolkit throws changes nothing more.
template <class Write>
void writeKey(std::string_view path, Write write) {
    std::lock_guard guard(xmpToolkitLock());
    try {
        const std::string key = keyOf(path);
        if (!key.empty()) write(key);
    } catch (...) {
    }
}

}  // namespace

// The toolkit is started first, so our own "k58:" properties can be set on a new document.
XmpMetadata::XmpMetadata() : impl_(std::make_unique<Impl>()) { initXmpToolkit(); }
XmpMetadata::~XmpMetadata() = default;
XmpMetadata::XmpMetadata(const XmpMetadata& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
XmpMetadata& XmpMetadata::operator=(const XmpMetadata& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}
XmpMetadata::XmpMetadata(XmpMetadata&&) noexcept = default;
XmpMetadata& XmpMetadata::operator=(XmpMetadata&&) noexcept = default;

std::optional<XmpMetadata> XmpMetadata::parse(std::string_view packet) {
    initXmpToolkit();
    if (packet.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    std::lock_guard guard(xmpToolkitLock());
    try {
        XmpMetadata out;
        if (Exiv2::XmpParser::decode(out.impl_->data, std::string(packet)) == 0) return out;
        // A packet that is not UTF-8 was written by an old Windows tool in Windows-1252;
        // Adobe's toolkit, and so Lightroom, reads it so. Exiv2's gives up on it.
        if (isValidUtf8(packet)) return std::nullopt;
        XmpMetadata again;
        if (Exiv2::XmpParser::decode(again.impl_->data, westernText(packet)) != 0) return std::nullopt;
        return again;
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// Windows' Explorer, and cameras that rate in the body, keep the stars in the EXIF alone:
// Rating (0-5), or only RatingPercent (1, 25, 50, 75, 99 for one to five stars). They stand in
// as xmp:Rating where the XMP has none.
void addExifRating(const Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    if (xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating")) != xmp.end()) return;
    auto number = [&exif](const char* key) -> std::optional<std::int64_t> {
        const auto tag = exif.findKey(Exiv2::ExifKey(key));
        if (tag == exif.end() || tag->count() != 1) return std::nullopt;
        return std::int64_t(tag->toLong(0));
    };
    std::optional<std::int64_t> stars = number("Exif.Image.Rating");
    if (!stars || *stars < 0 || *stars > 5) {
        const auto percent = number("Exif.Image.RatingPercent");
        if (!percent || *percent < 0 || *percent > 100) return;
        // Explorer's own bands: 1-12 one star, 13-37 two, 38-62 three, 63-87 four, 88-100 five.
        stars = *percent == 0 ? 0 : *percent < 13 ? 1 : *percent < 38 ? 2 : *percent < 63 ? 3 : *percent < 88 ? 4 : 5;
    }
    xmp["Xmp.xmp.Rating"] = std::to_string(*stars);
}

}  // namespace

std::optional<XmpMetadata> XmpMetadata::fromImageFile(const std::filesystem::path& file, bool iptcKeywords) {
    initXmpToolkit();
    std::lock_guard guard(xmpToolkitLock());
    try {
        // Exiv2 would wait on a FIFO for ever.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
        // Exiv2 opens a HEIC but reads none of its metadata items: libheif hands them over.
        if (Metadata heif; detail::readHeifMetadata(file, heif)) {
            XmpMetadata out;
            out.impl_->data = heif.data().xmp;
            if (iptcKeywords) addExifRating(heif.data().exif, out.impl_->data);
            return out;
        }
        auto image = Exiv2::ImageFactory::open(file.string());
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        XmpMetadata out;
        out.impl_->data = image->xmpData();
        if (image->mimeType() == "image/jpeg") addExtendedXmp(file, out.impl_->data);
        if (out.impl_->data.empty()) {
            // A packet Exiv2 could not decode, kept by a JPEG as it is and by a TIFF-based
            // file in its XMP tag: another try in Windows-1252.
            std::string packet = image->xmpPacket();
            const auto tag = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
            if (packet.empty() && tag != image->exifData().end() && tag->size() > 0) {
                packet.resize(tag->size());
                tag->copy(reinterpret_cast<Exiv2::byte*>(packet.data()), Exiv2::invalidByteOrder);
            }
            if (!packet.empty())
                if (auto read = parse(packet)) out = std::move(*read);
        }
        const Exiv2::XmpKey subject("Xmp.dc.subject");
        const bool xmpKeywords = out.impl_->data.findKey(subject) != out.impl_->data.end();
        if (iptcKeywords && !image->iptcData().empty() &&
            (!xmpKeywords || iptcChangedSinceXmp(*image))) {
            // Exiv2's own mapping reads the IPTC's character set (UTF-8 or Latin-1) into UTF-8.
            XmpMetadata fromIptc;
            Exiv2::copyIptcToXmp(image->iptcData(), fromIptc.impl_->data);
            std::vector<std::string> keywords = fromIptc.textItems("dc:subject").value_or(std::vector<std::string>{});
            if (xmpKeywords) {
                // IPTC holds a keyword in 64 bytes: one cut there is the XMP's whole one.
                const auto whole = out.textItems("dc:subject").value_or(std::vector<std::string>{});
                for (std::string& k : keywords)
                    if (k.size() == 64)
                        for (const std::string& w : whole)
                            if (w.size() > 64 && w.compare(0, 64, k) == 0) k = w;
                // The hierarchy stays for the keywords the IPTC still holds, by their last level.
                std::vector<std::string> kept;
                for (std::string& h : out.textItems("lr:hierarchicalSubject").value_or(std::vector<std::string>{})) {
                    const std::size_t bar = h.rfind('|');
                    const std::string leaf = bar == std::string::npos ? h : h.substr(bar + 1);
                    if (std::find(keywords.begin(), keywords.end(), leaf) != keywords.end())
                        kept.push_back(std::move(h));
                }
                out.remove("dc:subject");
                if (kept.empty())
                    out.remove("lr:hierarchicalSubject");
                else
                    out.setBag("lr:hierarchicalSubject", kept);
            }
            if (!keywords.empty()) out.setBag("dc:subject", keywords);
        }
        if (iptcKeywords) addExifRating(image->exifData(), out.impl_->data);
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

bool XmpMetadata::empty() const { return impl_->data.empty(); }

std::optional<std::string> XmpMetadata::text(std::string_view path) const {
    return readDatum(impl_->data, path, [](const Exiv2::Xmpdatum& d, const std::string&) -> std::optional<std::string> {
        if (isArray(d.value()) || d.typeId() == Exiv2::langAlt) return std::nullopt;
        return d.toString();
    });
}

std::optional<std::vector<std::string>> XmpMetadata::textItems(std::string_view path) const {
    const Exiv2::XmpData& data = impl_->data;
    return readDatum(impl_->data, path,
                     [&data](const Exiv2::Xmpdatum& d, const std::string& key) -> std::optional<std::vector<std::string>> {
        if (!isArray(d.value())) return std::nullopt;
        std::vector<std::string> items;
        if (d.typeId() != Exiv2::xmpText) {
            // Simple items, held in one array value.
            for (long i = 0; i < d.count(); ++i) items.push_back(d.toString(i));
            return items;
        }
        // Items with structure or qualifiers come as "KEY[n]" beside the array's own entry;
        // "KEY[n]" exists only for an item that has a text value (rdf:value included).
        std::vector<std::pair<long, std::string>> numbered;
        for (const auto& datum : data)
            if (long n = itemNumber(datum.key(), key); n > 0 && !isArray(datum.value()))
                numbered.emplace_back(n, datum.toString());
        std::stable_sort(numbered.begin(), numbered.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [n, text] : numbered) items.push_back(std::move(text));
        return items;
    });
}

std::optional<std::string> XmpMetadata::altText(std::string_view path) const {
    return readDatum(impl_->data, path, [](const Exiv2::Xmpdatum& d, const std::string&) -> std::optional<std::string> {
        if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&d.value())) {
            if (alt->value_.empty()) return std::nullopt;
            const auto preferred = alt->value_.find("x-default");
            return preferred != alt->value_.end() ? preferred->second : alt->value_.begin()->second;
        }
        if (isArray(d.value()) || d.typeId() != Exiv2::xmpText) return std::nullopt;
        const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&d.value());
        if (!text || text->xmpStruct() != Exiv2::XmpValue::xsNone) return std::nullopt;
        return d.toString();
    });
}

std::vector<std::pair<std::string, std::string>> XmpMetadata::simpleTexts(std::string_view prefix) const {
    std::vector<std::pair<std::string, std::string>> out;
    std::lock_guard guard(xmpToolkitLock());  // keys look their prefixes up in the shared registry
    try {
        const std::string start = "Xmp." + std::string(prefix) + ".";
        for (const auto& datum : impl_->data) {
            const std::string key = datum.key();
            if (key.compare(0, start.size(), start) != 0) continue;
            std::string name = key.substr(start.size());
            // Fields of structures ("Look/crs:Name") and items ("X[1]") are not top-level.
            if (name.empty() || name.find_first_of("/[") != std::string::npos) continue;
            if (datum.typeId() != Exiv2::xmpText || isArray(datum.value())) continue;
            const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&datum.value());
            if (!text || text->xmpStruct() != Exiv2::XmpValue::xsNone) continue;
            out.emplace_back(std::move(name), datum.toString());
        }
    } catch (...) {
    }
    return out;
}

void XmpMetadata::remove(std::string_view path) {
    writeKey(path, [&data = impl_->data](const std::string& key) {
        for (auto it = data.begin(); it != data.end();) {
            if (belongsTo(it->key(), key))
                it = data.erase(it);
            else
                ++it;
        }
    });
}

void XmpMetadata::setText(std::string_view path, std::string_view value) {
    writeKey(path, [&](const std::string& key) {
        Exiv2::XmpKey xmpKey(key);  // throws for an unknown prefix, before anything is removed
        remove(path);
        Exiv2::XmpTextValue v(std::string{value});
        impl_->data.add(xmpKey, &v);
    });
}

void XmpMetadata::setBag(std::string_view path, const std::vector<std::string>& items) { setArray(path, items, false); }
void XmpMetadata::setSeq(std::string_view path, const std::vector<std::string>& items) { setArray(path, items, true); }

void XmpMetadata::setArray(std::string_view path, const std::vector<std::string>& items, bool ordered) {
    writeKey(path, [&](const std::string& key) {
        Exiv2::XmpKey xmpKey(key);
        remove(path);
        Exiv2::XmpArrayValue v(ordered ? Exiv2::xmpSeq : Exiv2::xmpBag);
        for (const auto& item : items) v.read(item);
        impl_->data.add(xmpKey, &v);
    });
}

std::optional<std::string> XmpMetadata::serialise() const {
    initXmpToolkit();
    std::lock_guard guard(xmpToolkitLock());
    try {
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, impl_->data, Exiv2::XmpParser::omitPacketWrapper) != 0) return std::nullopt;
        return packet;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace k58
