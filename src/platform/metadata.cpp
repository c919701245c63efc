#include "platform/metadata.h"

#include "platform/metadata_internal.h"
#include "platform/name_text.h"
#include "platform/xmp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k58 {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void detail::initialiseExiv2() { initXmpToolkit(); }

detail::ExivGuard::ExivGuard() : lock(xmpToolkitLock()) { initialiseExiv2(); }

Metadata::Metadata() : d_(std::make_unique<Data>()) {}
Metadata::~Metadata() = default;
Metadata::Metadata(const Metadata& other) : d_(std::make_unique<Data>(*other.d_)) {}
Metadata& Metadata::operator=(const Metadata& other) {
    if (this != &other) *d_ = *other.d_;
    return *this;
}
Metadata::Metadata(Metadata&& other) noexcept : d_(std::move(other.d_)) { other.d_ = std::make_unique<Data>(); }
Metadata& Metadata::operator=(Metadata&& other) noexcept {
    std::swap(d_, other.d_);
    return *this;
}

bool Metadata::empty() const { return d_->exif.empty() && d_->iptc.empty() && d_->xmp.empty(); }

bool Metadata::has(MetadataFamily family) const {
    switch (family) {
    case MetadataFamily::exif: return !d_->exif.empty();
    case MetadataFamily::iptc: return !d_->iptc.empty();
    case MetadataFamily::xmp: return !d_->xmp.empty();
    }
    return false;
}

std::vector<std::string> Metadata::keys() const {
    std::vector<std::string> out;
    const detail::ExivGuard guard;
    try {
        for (const auto& d : d_->exif) out.push_back(d.key());
        for (const auto& d : d_->iptc) out.push_back(d.key());
        for (const auto& d : d_->xmp) out.push_back(d.key());
    } catch (const std::exception&) {
    }
    return out;
}

namespace {

// Finds the datum of a key in whichever family its prefix names; calls `fn` with it.
template <typename Fn>
auto withDatum(const Metadata::Data& d, const std::string& key, Fn fn) -> decltype(fn(*d.exif.begin())) {
    using Result = decltype(fn(*d.exif.begin()));
    try {
        const detail::ExivGuard guard;
        if (startsWith(key, "Exif.")) {
            auto it = d.exif.findKey(Exiv2::ExifKey(key));
            if (it != d.exif.end()) return fn(*it);
        } else if (startsWith(key, "Iptc.")) {
            auto it = d.iptc.findKey(Exiv2::IptcKey(key));
            if (it != d.iptc.end()) return fn(*it);
        } else if (startsWith(key, "Xmp.")) {
            auto it = d.xmp.findKey(Exiv2::XmpKey(key));
            if (it != d.xmp.end()) return fn(*it);
        }
    } catch (const std::exception&) {
    }
    return Result{};
}

}  // namespace

std::optional<std::string> Metadata::text(const std::string& key) const {
    // EXIF text names no character set: what is not UTF-8 was written by a Windows tool or a
    // camera in Windows-1252, and is read so rather than shown as replacement characters.
    const bool exif = startsWith(key, "Exif.");
    return withDatum(*d_, key, [exif](const Exiv2::Metadatum& m) -> std::optional<std::string> {
        if (m.count() == 0) return std::nullopt;
        return exif ? westernText(m.toString()) : m.toString();
    });
}

std::optional<std::string> Metadata::lensName() const {
    auto usable = [](std::string s) -> std::optional<std::string> {
        const auto first = s.find_first_not_of(" \t");
        if (first == std::string::npos) return std::nullopt;
        s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
        // A lens number the maker note's table does not know prints as "(123)" or the like.
        if (s.empty() || s.front() == '(' || s == "Unknown" || s == "n/a") return std::nullopt;
        return s;
    };
    if (auto model = text("Exif.Photo.LensModel"); model && usable(*model)) return usable(*model);
    try {
        const detail::ExivGuard guard;
        const Exiv2::ExifData& exif = d_->exif;
        const auto it = Exiv2::lensName(exif);
        if (it != exif.end()) return usable(it->print(&exif));
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<double> Metadata::number(const std::string& key) const {
    return withDatum(*d_, key, [](const Exiv2::Metadatum& m) -> std::optional<double> {
        if (m.count() == 0) return std::nullopt;
        const Exiv2::TypeId t = m.typeId();
        const bool numeric = t == Exiv2::unsignedByte || t == Exiv2::unsignedShort || t == Exiv2::unsignedLong ||
                             t == Exiv2::unsignedRational || t == Exiv2::signedByte || t == Exiv2::signedShort ||
                             t == Exiv2::signedLong || t == Exiv2::signedRational || t == Exiv2::tiffFloat ||
                             t == Exiv2::tiffDouble || t == Exiv2::xmpText;
        if (!numeric) return std::nullopt;
        if (t == Exiv2::unsignedRational || t == Exiv2::signedRational) {
            const Exiv2::Rational r = m.toRational(0);
            if (r.second == 0) return std::nullopt;
            return double(r.first) / double(r.second);
        }
        const double v = double(m.toFloat(0));
        if (!std::isfinite(v)) return std::nullopt;
        if (t == Exiv2::xmpText && !m.value().ok()) return std::nullopt;
        return v;
    });
}

std::vector<long> Metadata::integers(const std::string& key) const {
    return withDatum(*d_, key, [](const Exiv2::Metadatum& m) {
        std::vector<long> out;
        for (long i = 0; i < m.count(); ++i) out.push_back(m.toLong(i));
        return out;
    });
}

bool Metadata::setText(const std::string& key, const std::string& value) {
    try {
        const detail::ExivGuard guard;
        if (startsWith(key, "Exif.")) {
            d_->exif[key] = value;
            return true;
        }
        if (startsWith(key, "Iptc.")) {
            d_->iptc[key] = value;
            return true;
        }
        if (startsWith(key, "Xmp.")) {
            d_->xmp[key] = value;
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool Metadata::appendText(const std::string& key, const std::string& value) {
    try {
        const detail::ExivGuard guard;
        if (startsWith(key, "Iptc.")) {
            Exiv2::IptcKey k(key);
            Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(k.tag(), k.record()));
            if (v->read(value) != 0) return false;
            return d_->iptc.add(k, v.get()) == 0;
        }
        if (startsWith(key, "Xmp.")) {
            Exiv2::XmpKey k(key);
            auto it = d_->xmp.findKey(k);
            if (it == d_->xmp.end()) {
                // The array kind the schema gives the property (dc:creator is ordered), else a bag.
                const Exiv2::TypeId type = Exiv2::XmpProperties::propertyType(k);
                if (type == Exiv2::xmpSeq || type == Exiv2::xmpBag || type == Exiv2::xmpAlt) {
                    Exiv2::Value::AutoPtr array = Exiv2::Value::create(type);
                    if (array->read(value) != 0) return false;
                    return d_->xmp.add(k, array.get()) == 0;
                }
                Exiv2::XmpTextValue bag;
                bag.setXmpArrayType(Exiv2::XmpValue::xaBag);
                bag.read(value);
                return d_->xmp.add(k, &bag) == 0;
            }
            Exiv2::Value::AutoPtr v = it->getValue();
            if (v->read(value) != 0) return false;
            it->setValue(v.get());
            return true;
        }
        return setText(key, value);
    } catch (const std::exception&) {
        return false;
    }
}

void Metadata::erase(const std::string& key) {
    const detail::ExivGuard guard;
    try {
        for (auto it = d_->exif.begin(); it != d_->exif.end();) it = it->key() == key ? d_->exif.erase(it) : std::next(it);
        for (auto it = d_->iptc.begin(); it != d_->iptc.end();) it = it->key() == key ? d_->iptc.erase(it) : std::next(it);
        for (auto it = d_->xmp.begin(); it != d_->xmp.end();) it = it->key() == key ? d_->xmp.erase(it) : std::next(it);
    } catch (const std::exception&) {
    }
}

void Metadata::eraseWithPrefix(const std::string& prefix) {
    const detail::ExivGuard guard;
    try {
        for (auto it = d_->exif.begin(); it != d_->exif.end();)
            it = startsWith(it->key(), prefix.c_str()) ? d_->exif.erase(it) : std::next(it);
        for (auto it = d_->iptc.begin(); it != d_->iptc.end();)
            it = startsWith(it->key(), prefix.c_str()) ? d_->iptc.erase(it) : std::next(it);
        for (auto it = d_->xmp.begin(); it != d_->xmp.end();)
            it = startsWith(it->key(), prefix.c_str()) ? d_->xmp.erase(it) : std::next(it);
    } catch (const std::exception&) {
    }
}

void Metadata::erase(MetadataFamily family) {
    switch (family) {
    case MetadataFamily::exif: d_->exif.clear(); break;
    case MetadataFamily::iptc: d_->iptc.clear(); break;
    case MetadataFamily::xmp: d_->xmp.clear(); break;
    }
}

int Metadata::orientation() const {
    const std::vector<long> v = integers("Exif.Image.Orientation");
    if (v.empty() || v[0] < 1 || v[0] > 8) return 1;
    return int(v[0]);
}

Metadata readMetadata(const std::filesystem::path& path) {
    Metadata out;
    try {
        const detail::ExivGuard guard;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return out;
        if (detail::readHeifMetadata(path, out)) return out;
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) return out;
        image->readMetadata();
        out.data().exif = image->exifData();
        out.data().iptc = image->iptcData();
        out.data().xmp = image->xmpData();
    } catch (const std::exception&) {
        return Metadata();
    }
    return out;
}

namespace detail {

namespace {

// Where a JPEG's first scan starts (its SOS marker), read from the segments before it;
// none when the file is not a JPEG laid out so.
std::optional<std::size_t> jpegScanStart(std::FILE* file, std::string& header) {
    header.clear();
    auto take = [&](std::size_t n) {
        const std::size_t at = header.size();
        header.resize(at + n);
        return std::fread(header.data() + at, 1, n, file) == n;
    };
    if (!take(2) || header[0] != '\xFF' || header[1] != '\xD8') return std::nullopt;
    for (;;) {
        if (!take(2) || header[header.size() - 2] != '\xFF') return std::nullopt;
        const auto marker = static_cast<unsigned char>(header.back());
        if (marker == 0xDA) return header.size() - 2;
        // Only segments with a length come before the scan.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            return std::nullopt;
        if (!take(2)) return std::nullopt;
        const std::size_t length = std::size_t(static_cast<unsigned char>(header[header.size() - 2])) << 8 |
                                   static_cast<unsigned char>(header.back());
        if (length < 2 || !take(length - 2)) return std::nullopt;
    }
}

struct FileCloserMetadata {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Exiv2 copies a JPEG's scan unchanged after the header segments it rewrites, so a file
// made of the header alone is enough for it; the scan then moves within the file by the
// change in the header's size instead of being read and written back whole. False (nothing
// written) when the file is not such a JPEG.
bool embedInJpegHeader(const std::filesystem::path& path, const Metadata& metadata) {
    std::unique_ptr<std::FILE, FileCloserMetadata> file(std::fopen(path.c_str(), "r+b"));
    if (!file) return false;
    std::string header;
    const std::optional<std::size_t> scan = jpegScanStart(file.get(), header);
    const int fd = fileno(file.get());
    struct stat st {};
    if (!scan || fstat(fd, &st) != 0 || std::size_t(st.st_size) < *scan + 2) return false;
    header.resize(*scan + 2);  // up to and with the scan's marker

    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(header.data()), long(header.size()));
    if (!image.get() || image->imageType() != Exiv2::ImageType::jpeg) return false;
    replaceMetadata(*image, metadata);
    Exiv2::BasicIo& io = image->io();
    const long written = io.size();
    if (written < 2 || io.seek(0, Exiv2::BasicIo::beg) != 0) return false;
    const Exiv2::DataBuf head = io.read(written);
    if (head.size_ != written || head.pData_[written - 2] != 0xFF || head.pData_[written - 1] != 0xDA) return false;

    // The scan moved in pieces, from its far end when it moves down the file so that no
    // piece overwrites one still to move.
    const off_t from = off_t(*scan), size = st.st_size, shift = off_t(written - 2) - from;
    std::vector<char> piece(std::size_t(std::min<off_t>(size - from, off_t(1) << 19)));
    const off_t n = off_t(piece.size());
    bool ok = true;
    auto move = [&](off_t at, off_t count) {
        ok = ok && ::pread(fd, piece.data(), std::size_t(count), at) == count &&
             ::pwrite(fd, piece.data(), std::size_t(count), at + shift) == count;
    };
    if (shift > 0)
        for (off_t end = size; ok && end > from; end -= n) move(std::max(from, end - n), std::min(n, end - from));
    else if (shift < 0)
        for (off_t at = from; ok && at < size; at += n) move(at, std::min(n, size - at));
    ok = ok && ::pwrite(fd, head.pData_, std::size_t(written - 2), 0) == written - 2;
    if (ok && shift < 0) ok = ::ftruncate(fd, size + shift) == 0;
    if (!ok) throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
    return true;
}

}  // namespace

void replaceMetadata(Exiv2::Image& image, const Metadata& metadata) {
    image.readMetadata();
    image.setExifData(metadata.data().exif);
    image.setIptcData(metadata.data().iptc);
    image.setXmpData(metadata.data().xmp);
    image.writeMetadata();
}

void embedMetadata(const std::filesystem::path& path, const Metadata& metadata) {
    const ExivGuard guard;
    if (embedInJpegHeader(path, metadata)) return;
    auto image = Exiv2::ImageFactory::open(path.string());
    if (!image.get()) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, path.string());
    replaceMetadata(*image, metadata);
}

std::string exifBlob(const Metadata& metadata) {
    const ExivGuard guard;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, metadata.data().exif);
    return std::string(blob.begin(), blob.end());
}

std::string xmpPacket(const Metadata& metadata) {
    const ExivGuard guard;
    std::string packet;
    if (metadata.data().xmp.empty()) return packet;
    if (Exiv2::XmpParser::encode(packet, metadata.data().xmp) != 0) return {};
    return packet;
}

bool isHeif(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    return in.gcount() == 12 && std::string(head + 4, 4) == "ftyp";
}

namespace {

// Tags of the first directory that describe how a file's own pixels are stored (strips,
// tiles, samples, compression, a raw sensor's layout, colour matrices and levels, and
// every DNG tag) or their colour encoding, which the written file states for itself.
bool storageTag(std::uint16_t tag) {
    switch (tag) {
    case 0x00FE: case 0x00FF: case 0x0100: case 0x0101: case 0x0102: case 0x0103: case 0x0106: case 0x0107:
    case 0x0108: case 0x0109: case 0x010A: case 0x0111: case 0x0115: case 0x0116: case 0x0117: case 0x0118:
    case 0x0119: case 0x011C: case 0x0122: case 0x0123: case 0x0124: case 0x0125: case 0x012D: case 0x013D:
    case 0x013E: case 0x013F: case 0x0140: case 0x0142: case 0x0143: case 0x0144: case 0x0145: case 0x014A:
    case 0x0152: case 0x0153: case 0x0154: case 0x0155: case 0x015B: case 0x0211: case 0x0212: case 0x0214:
    case 0x828D: case 0x828E: case 0x8773: case 0x9216: case 0x9217:
        return true;
    default:
        return (tag >= 0x0200 && tag <= 0x0209) || (tag >= 0xC612 && tag <= 0xCFFF);  // old JPEG; DNG
    }
}

// The directories of other images inside the source (a raw file's previews and sensor
// data, its thumbnail): the written file has none of them.
bool otherImageGroup(const std::string& group) {
    return group == "Thumbnail" || startsWith(group, "SubImage") || startsWith(group, "SubThumb") ||
           (startsWith(group, "Image") && group != "Image");
}

// Whether a tag is one of the EXIF directory's. TIFF/EP, and darktable's TIFFs, put some of
// them (the capture time, exposure, ISO) in the first directory, where EXIF readers do not
// look for them.
bool exifDirectoryTag(std::uint16_t tag) {
    static const std::vector<std::uint16_t> tags = [] {
        std::vector<std::uint16_t> out;
        for (const Exiv2::TagInfo* t = Exiv2::ExifTags::tagList("Photo"); t && t->tag_ != 0xFFFF; ++t)
            out.push_back(t->tag_);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return std::binary_search(tags.begin(), tags.end(), tag);
}

// A directory holds each tag once. A file whose directories another program linked into a
// loop (libvips's PNG of a camera JPEG: its first directory and maker note read twice over)
// gives their entries twice, which Exiv2 cannot write again and readers flag: the first of
// each is kept.
void keepFirstOfEachTag(Exiv2::ExifData& exif) {
    std::set<std::string> seen;
    for (auto it = exif.begin(); it != exif.end();) it = seen.insert(it->key()).second ? std::next(it) : exif.erase(it);
}

// Each such tag moves to the EXIF directory, where a value already there wins.
void moveToExifDirectory(Exiv2::ExifData& exif) {
    std::vector<Exiv2::Exifdatum> moved;
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "Image" && exifDirectoryTag(it->tag())) {
            moved.push_back(*it);
            it = exif.erase(it);
        } else {
            ++it;
        }
    }
    for (const Exiv2::Exifdatum& d : moved) {
        const Exiv2::ExifKey key(d.tag(), "Photo");
        if (exif.findKey(key) == exif.end()) exif.add(key, &d.value());
    }
}

void eraseExif(Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end()) exif.erase(it);
}

void setIfMissing(Exiv2::ExifData& exif, const char* key, const char* value) {
    if (exif.findKey(Exiv2::ExifKey(key)) == exif.end()) exif[key] = std::string(value);
}

bool sane(double v) { return std::isfinite(v) && v >= 1 && v <= 65535; }

Exiv2::URational rational(double v) {
    const double whole = std::round(v);
    if (std::abs(v - whole) < 1e-9) return {std::uint32_t(whole), 1};
    return {std::uint32_t(std::lround(v * 1000)), 1000};
}

// Whether every text of the IPTC datasets is well-formed UTF-8 (plain ASCII included); the
// character-set mark itself, an escape sequence, is not text.
bool iptcIsUtf8(const Exiv2::IptcData& iptc) {
    for (const Exiv2::Iptcdatum& d : iptc) {
        if (d.key() == "Iptc.Envelope.CharacterSet" || d.typeId() != Exiv2::string) continue;
        const std::string v = d.toString();
        for (std::size_t i = 0; i < v.size();) {
            const auto c = static_cast<unsigned char>(v[i]);
            const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                                : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 4 : 0;
            if (n == 0 || i + n > v.size()) return false;
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
    }
    return true;
}

}  // namespace

Resolution resolutionOf(const Metadata& metadata) {
    Resolution r;
    const std::optional<double> x = metadata.number("Exif.Image.XResolution");
    const std::optional<double> y = metadata.number("Exif.Image.YResolution");
    const std::vector<long> unit = metadata.integers("Exif.Image.ResolutionUnit");
    const int u = unit.empty() ? 2 : int(unit[0]);
    if (x && y && sane(*x) && sane(*y) && (u == 2 || u == 3)) r = {u, *x, *y};
    return r;
}

Metadata forWriting(const Metadata& source, Extent size, ImageFormat format, ColourSpace space) {
    Metadata out = source;
    try {
        const ExivGuard guard;
        Exiv2::ExifData& exif = out.data().exif;
        // The written pixels are upright and new: the old thumbnail and sizes would lie.
        Exiv2::ExifThumb(exif).erase();
        for (auto it = exif.begin(); it != exif.end();) {
            const std::string group = it->groupName();
            const bool stale = otherImageGroup(group) || (group == "Image" && storageTag(it->tag())) || group == "Iop";
            it = stale ? exif.erase(it) : std::next(it);
        }
        moveToExifDirectory(exif);
        keepFirstOfEachTag(exif);
        for (const char* key : {"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension",
                                "Exif.Photo.CompressedBitsPerPixel", "Exif.Image.Orientation"})
            eraseExif(exif, key);
        const bool ycbcr = format == ImageFormat::jpeg || format == ImageFormat::heic;
        if (!ycbcr) {
            eraseExif(exif, "Exif.Photo.ComponentsConfiguration");
            eraseExif(exif, "Exif.Image.YCbCrPositioning");
        }
        const Resolution resolution = resolutionOf(source);
        for (const char* key : {"Exif.Image.XResolution", "Exif.Image.YResolution", "Exif.Image.ResolutionUnit"})
            eraseExif(exif, key);
        exif["Exif.Image.Orientation"] = uint16_t(1);
        {
            // The orientation makes an EXIF block of every file: it holds what readers
            // require of the format.
            exif["Exif.Image.XResolution"] = rational(resolution.x);
            exif["Exif.Image.YResolution"] = rational(resolution.y);
            exif["Exif.Image.ResolutionUnit"] = uint16_t(resolution.unit);
            setIfMissing(exif, "Exif.Photo.ExifVersion", "48 50 51 50");
            setIfMissing(exif, "Exif.Photo.FlashpixVersion", "48 49 48 48");
            exif["Exif.Photo.ColorSpace"] = uint16_t(space == ColourSpace::sRGB ? 1 : 0xFFFF);
            // The interop index says which rules the file keeps: R98 is sRGB's; an
            // uncalibrated space has none, and TIFF has no place for one.
            if (space == ColourSpace::sRGB && format != ImageFormat::tiff) {
                exif["Exif.Iop.InteroperabilityIndex"] = std::string("R98");
                exif["Exif.Iop.InteroperabilityVersion"] = Exiv2::DataValue(
                    reinterpret_cast<const Exiv2::byte*>("0100"), 4, Exiv2::invalidByteOrder, Exiv2::undefined);
            }
            if (ycbcr) {
                setIfMissing(exif, "Exif.Photo.ComponentsConfiguration", "1 2 3 0");
                setIfMissing(exif, "Exif.Image.YCbCrPositioning", "1");
            }
            if (format != ImageFormat::tiff) {
                exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width);
                exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height);
            }
        }
        // XMP that describes the source's pixels or its own edits.
        for (const char* prefix : {"Xmp.tiff.Orientation", "Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength",
                                   "Xmp.tiff.BitsPerSample", "Xmp.tiff.Compression", "Xmp.tiff.PhotometricInterpretation",
                                   "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration", "Xmp.exif.PixelXDimension",
                                   "Xmp.exif.PixelYDimension", "Xmp.exif.ColorSpace", "Xmp.photoshop.ColorMode",
                                   "Xmp.photoshop.ICCProfile", "Xmp.crs.", "Xmp.darktable.", "Xmp.digiKam.ImageHistory",
                                   "Xmp.xmpMM.History", "Xmp.xmpMM.InstanceID", "Xmp.xmpMM.DocumentID",
                                   "Xmp.xmpMM.OriginalDocumentID", "Xmp.xmpMM.DerivedFrom", "Xmp.xmpMM.Pantry"})
            out.eraseWithPrefix(prefix);
        // IPTC text has no encoding of its own: readers take it as Latin-1 unless the
        // envelope names UTF-8 (1:90, ESC % G), so "Café" would read back as "CafÃ©".
        if (!out.data().iptc.empty() && iptcIsUtf8(out.data().iptc)) {
            Exiv2::IptcData& iptc = out.data().iptc;
            for (auto it = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet")); it != iptc.end();
                 it = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet")))
                iptc.erase(it);
            iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
        }
        // IPTC's own datasets have a standard place only in JPEG and TIFF; elsewhere the
        // same facts travel in XMP.
        if (format == ImageFormat::png || format == ImageFormat::heic) {
            Exiv2::XmpData mirrored;
            Exiv2::copyIptcToXmp(out.data().iptc, mirrored);
            for (const Exiv2::Xmpdatum& d : mirrored)
                if (out.data().xmp.findKey(Exiv2::XmpKey(d.key())) == out.data().xmp.end()) out.data().xmp.add(d);
            out.erase(MetadataFamily::iptc);
        }
    } catch (const std::exception&) {
    }
    return out;
}

}  // namespace detail

}  // namespace k58
