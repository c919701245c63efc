#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

// The families of a photo's metadata, by the first part of their keys.
enum class MetadataFamily {
    exif,  // "Exif.*": the TIFF directory ("Exif.Image.*"), Exif ("Exif.Photo.*"), GPS ("Exif.GPSInfo.*")
    iptc,  // "Iptc.*"
    xmp,   // "Xmp.*"
};

// A photo's EXIF, IPTC and XMP, addressed by Exiv2 key ("Exif.Image.Model",
// "Exif.Photo.FNumber", "Iptc.Application2.Keywords", "Xmp.dc.creator"). A value type.
// Nothing here throws: malformed data reads as missing, and a value that cannot be set
// is left out.
class Metadata {
public:
    Metadata();
    ~Metadata();
    Metadata(const Metadata& other);
    Metadata& operator=(const Metadata& other);
    Metadata(Metadata&&) noexcept;
    Metadata& operator=(Metadata&&) noexcept;

    bool empty() const;
    bool has(MetadataFamily family) const;
    std::vector<std::string> keys() const;

    // The value as text, as a number (rationals divided out), or as whole numbers
    // (every component of a list value). None when missing or of the wrong kind.
    std::optional<std::string> text(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::vector<long> integers(const std::string& key) const;

    // Sets the value from text, in the type the key's tag defines ("1/250" for a
    // rational, "5" for a short). For a repeatable IPTC dataset or an XMP bag,
    // appendText adds one more entry. Returns false when the key or value is refused.
    bool setText(const std::string& key, const std::string& value);
    bool appendText(const std::string& key, const std::string& value);
    void erase(const std::string& key);
    // Every key whose name starts with `prefix` ("Exif.GPSInfo." drops the GPS).
    void eraseWithPrefix(const std::string& prefix);
    void erase(MetadataFamily family);

    // EXIF orientation 1…8 ("Exif.Image.Orientation"); 1 when missing or out of range.
    int orientation() const;
    // The lens as the EXIF names it: its LensModel, else the lens a maker note identifies
    // (Nikon's and Canon's lens numbers read as names); none when neither does.
    std::optional<std::string> lensName() const;

    struct Data;
    const Data& data() const { return *d_; }
    Data& data() { return *d_; }

private:
    std::unique_ptr<Data> d_;
};

// The metadata of an image file (JPEG, PNG, TIFF, HEIC, DNG and the raw formats Exiv2
// knows). Empty when the file is missing, unreadable or its metadata malformed.
Metadata readMetadata(const std::filesystem::path& path);

}  // namespace k58
