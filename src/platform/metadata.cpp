#include "platform/metadata.h"

#include "platform/metadata_internal.h"
#include "platform/xmp.h"

#include <algorithm>
#include <fstream>
#include <cmath>
#include <mutex>

namespace k58 {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void detail::initialiseExiv2() {
    initXmpToolkit();
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::enableBMFF(true); });
}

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
    return withDatum(*d_, key, [](const Exiv2::Metadatum& m) -> std::optional<std::string> {
        if (m.count() == 0) return std::nullopt;
        return m.toString();
    });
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

void embedMetadata(const std::filesystem::path& path, const Metadata& metadata) {
    const ExivGuard guard;
    auto image = Exiv2::ImageFactory::open(path.string());
    if (!image.get()) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, path.string());
    image->readMetadata();
    image->setExifData(metadata.data().exif);
    image->setIptcData(metadata.data().iptc);
    image->setXmpData(metadata.data().xmp);
    image->writeMetadata();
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

Metadata forWriting(const Metadata& source, Extent size) {
    Metadata out = source;
    try {
        const ExivGuard guard;
        Exiv2::ExifData& exif = out.data().exif;
        // The written pixels are upright and new: the old thumbnail and sizes would lie.
        Exiv2::ExifThumb(exif).erase();
        for (const char* key : {"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension"}) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end()) exif.erase(it);
        }
        if (!exif.empty()) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width);
            exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height);
        }
        out.erase("Exif.Image.Orientation");
        exif["Exif.Image.Orientation"] = uint16_t(1);
        out.erase("Xmp.tiff.Orientation");
    } catch (const std::exception&) {
    }
    return out;
}

}  // namespace detail

}  // namespace k58
