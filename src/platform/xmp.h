#pragma once
// XMP metadata through Exiv2: parse a packet, read and change properties by their prefixed
// path ("xmp:Rating", "dc:subject"), write a packet, read what an image file carries.
// Nothing here throws: Exiv2 throws on malformed packets and files, and every call into it
// is caught, so a damaged sidecar or photo only reads as absent.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k58 {

// The namespace of the program's own XMP properties, under the prefix "k58".
inline constexpr const char* xmpNamespace = "http://k58-vela.invalid/xmp/1.0/";
// darktable's, under the prefix "darktable" (its colour labels, darktable:colorlabels).
inline constexpr const char* darktableNamespace = "http://darktable.sf.net/";

// Initialises Exiv2's XMP toolkit once per process, safely from any thread, with a lock for
// its namespace registry. Call before any thread uses Exiv2's XMP side (every function here
// does so itself). Also routes Exiv2's error messages to "K-58: " log lines.
void initXmpToolkit();

// Exiv2's bundled XMP toolkit keeps one namespace registry that parsing and serialising both
// change, and it races when packets are read on two threads at once. Every function here
// holds this lock around its Exiv2 work; other code that reads or writes metadata through
// Exiv2 (which parses the XMP inside image files) should hold it too.
std::recursive_mutex& xmpToolkitLock();

class XmpMetadata {
public:
    XmpMetadata();  // no properties
    ~XmpMetadata();
    XmpMetadata(const XmpMetadata&);
    XmpMetadata& operator=(const XmpMetadata&);
    XmpMetadata(XmpMetadata&&) noexcept;
    XmpMetadata& operator=(XmpMetadata&&) noexcept;

    // The properties of an XMP packet; none when the text is empty or is not XMP.
    static std::optional<XmpMetadata> parse(std::string_view packet);
    // The XMP embedded in an image file (the first image); none when the file cannot be
    // opened as an image. A file without XMP gives an empty set. With `iptcKeywords`, keywords
    // the file holds only as IPTC (as older Photoshop and Photo Mechanic write them) stand in
    // as dc:subject where its XMP has none, and replace the XMP's where the IPTC changed
    // after the digest an XMP-aware writer left of it; and a rating the file holds only in its
    // EXIF (as Windows and some cameras write it) stands in as xmp:Rating.
    static std::optional<XmpMetadata> fromImageFile(const std::filesystem::path& file, bool iptcKeywords = false);

    bool empty() const;

    // A simple text property; none when absent or not simple text.
    std::optional<std::string> text(std::string_view path) const;
    // The text items of an array property (a bag, sequence or alternative), in order; an item
    // that is a structure with an rdf:value gives that value, other structured items are left
    // out. None when the property is absent or is not an array.
    std::optional<std::vector<std::string>> textItems(std::string_view path) const;
    // The text of a language alternative: its "x-default" item, else its first; a simple
    // text property gives its text. None when absent or of another kind.
    std::optional<std::string> altText(std::string_view path) const;
    // The simple text properties at the top level of one prefix's namespace ("crs"), whether
    // the packet wrote them as attributes or as elements and in however many descriptions:
    // each property's name without the prefix, and its text, in the packet's order. Arrays,
    // structures, language alternatives and what they hold are left out.
    std::vector<std::pair<std::string, std::string>> simpleTexts(std::string_view prefix) const;

    // Each replaces the whole property, qualifiers and items included.
    void setText(std::string_view path, std::string_view value);
    void setBag(std::string_view path, const std::vector<std::string>& items);
    void setSeq(std::string_view path, const std::vector<std::string>& items);
    void remove(std::string_view path);

    // The properties as an XMP packet (without the packet wrapper); none when it fails.
    std::optional<std::string> serialise() const;

private:
    void setArray(std::string_view path, const std::vector<std::string>& items, bool ordered);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace k58
