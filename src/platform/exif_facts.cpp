/*
 * Walks the directories of a TIFF structure for a handful of tags, reading through a callback so
 * that one walk serves both an open file and a block in memory. A JPEG is first searched for its
 * EXIF segment, which is copied out and walked in memory; a TIFF-structured file is walked by
 * positioned reads. The header has to be read first, as it settles the byte order that later
 * numbers are decoded with. A value that cannot be read leaves its fact unset, and the walk goes
 * on.
 */
#include "platform/exif_facts.h"

#include "platform/name_text.h"

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k58 {
namespace {

// Reads n bytes at an offset into buf; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t n, std::uint8_t* buf)>;

// Holds a directory's buffer to 1024 * 12 = 12288 bytes, where its two-byte count could claim
// 65535 entries.
constexpr std::size_t kMaxEntries = 1024;        // a real IFD has a few dozen
constexpr std::size_t kMaxText = 64 * 1024;      // longer than any make, model or lens
constexpr std::size_t kMaxIsoValues = 16;

class TiffExifFacts {
public:
    explicit TiffExifFacts(ReadAt read) : read_(std::move(read)) {}

    bool header(std::uint32_t& ifd0) {
        std::uint8_t h[8];
        if (!read_(0, 8, h)) return false;
        if (h[0] == 'I' && h[1] == 'I') little_ = true;
        else if (h[0] == 'M' && h[1] == 'M') little_ = false;
        else return false;
        const std::uint16_t magic = u16(h + 2);
        // TIFF, and the TIFF-structured raw variants that only change the magic (ORF, RW2).
        if (magic != 42 && magic != 0x4F52 && magic != 0x5352 && magic != 0x0055) return false;
        ifd0 = u32(h + 4);
        return true;
    }

    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        // Kept undecoded: the four bytes are either the value itself or an offset to it, which
        // bytes() settles from the count and item size.
        std::uint8_t value[4];
        std::uint64_t at;  // where the entry's value field lies
    };

    // Empty when the offset is 0, the count is out of range or the entries are not all there. Only
    // this one directory is read; a link to a next one is not followed.
    std::vector<Entry> ifd(std::uint32_t offset) {
        std::vector<Entry> out;
        std::uint8_t c[2];
        if (offset == 0 || !read_(offset, 2, c)) return out;
        const std::size_t count = u16(c);
        if (count == 0 || count > kMaxEntries) return out;
        std::vector<std::uint8_t> raw(count * 12);
        if (!read_(std::uint64_t(offset) + 2, raw.size(), raw.data())) return out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = raw.data() + i * 12;
            Entry entry{u16(e), u16(e + 2), u32(e + 4), {e[8], e[9], e[10], e[11]}, std::uint64_t(offset) + 2 + i * 12 + 8};
            out.push_back(entry);
        }
        return out;
    }

    // The value bytes of an entry whose items are `size` bytes each; none when out of reach.
    std::optional<std::vector<std::uint8_t>> bytes(const Entry& e, std::size_t size, std::size_t maxCount) {
        // The count comes from the file, so it is checked before it sizes the buffer. Too many
        // items give none, not the first maxCount.
        if (e.count == 0 || e.count > maxCount) return std::nullopt;
        const std::size_t n = std::size_t(e.count) * size;
        std::vector<std::uint8_t> out(n);
        // Two 16-bit numbers fill the entry's own four bytes; three need six, so the field then
        // holds their offset.
        if (n <= 4) {
            std::memcpy(out.data(), e.value, n);
            return out;
        }
        if (!read_(u32(e.value), n, out.data())) return std::nullopt;
        return out;
    }

    std::optional<std::string> ascii(const Entry& e) {
        if (e.type != 2) return std::nullopt;
        auto b = bytes(e, 1, kMaxText);
        if (!b) return std::nullopt;
        std::string s(b->begin(), b->end());
        // The count takes in the closing NUL: "R03" is stored as four bytes, and the cut leaves
        // the three characters that saysAdobeRGB compares.
        if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
        // No character set of its own: Windows tools and cameras wrote Windows-1252.
        return westernText(s);
    }

    std::vector<std::int64_t> integers(const Entry& e) {
        std::vector<std::int64_t> out;
        const std::size_t size = e.type == 3 || e.type == 8 ? 2 : e.type == 4 || e.type == 9 ? 4 : 0;
        if (size == 0) return out;
        auto b = bytes(e, size, kMaxIsoValues);
        if (!b) return out;
        for (std::size_t i = 0; i < e.count; ++i) {
            const std::uint8_t* p = b->data() + i * size;
            // Signedness follows the type: the bytes FF FF give 65535 as type 3, which the colour
            // space test relies on, but -1 as type 8.
            if (e.type == 3) out.push_back(u16(p));
            else if (e.type == 8) out.push_back(std::int16_t(u16(p)));
            else if (e.type == 4) out.push_back(u32(p));
            else out.push_back(std::int32_t(u32(p)));
        }
        return out;
    }

    // 0 stands for no directory, which factsOf tests for before it follows a pointer.
    std::uint32_t pointer(const Entry& e) {
        if ((e.type != 4 && e.type != 13) || e.count != 1) return 0;
        return u32(e.value);
    }

private:
    std::uint16_t u16(const std::uint8_t* p) const {
        return little_ ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
    }
    std::uint32_t u32(const std::uint8_t* p) const {
        // Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not
        // fit a signed int.
        return little_ ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                       : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    }

    ReadAt read_;
    bool little_ = true;
};

std::optional<ExifFacts> factsOf(const ReadAt& read) {
    TiffExifFacts tiff(read);
    std::uint32_t ifd0 = 0;
    if (!tiff.header(ifd0)) return std::nullopt;
    ExifFacts facts;
    std::uint32_t exif = 0, interop = 0;
    // TIFF/EP, and darktable's TIFFs, keep the capture time and ISO in the first directory.
    std::optional<std::string> firstTaken;
    std::vector<std::int64_t> firstIso;
    // When a tag is repeated, its last entry decides, even if that one cannot be read.
    for (const auto& e : tiff.ifd(ifd0)) {
        if (e.tag == 0x010F) facts.make = tiff.ascii(e);
        else if (e.tag == 0x0110) facts.model = tiff.ascii(e);
        else if (e.tag == 0x8769) exif = tiff.pointer(e);
        else if (e.tag == 0x9003) firstTaken = tiff.ascii(e);
        else if (e.tag == 0x8827) firstIso = tiff.integers(e);
    }
    if (exif != 0 && exif != ifd0) {
        for (const auto& e : tiff.ifd(exif)) {
            if (e.tag == 0x8827) facts.iso = tiff.integers(e);
            else if (e.tag == 0x9003) facts.taken = tiff.ascii(e);
            else if (e.tag == 0x9291) facts.takenSubSeconds = tiff.ascii(e);
            else if (e.tag == 0xA434) facts.lens = tiff.ascii(e);
            else if (e.tag == 0xA001) {
                if (auto v = tiff.integers(e); v.size() == 1) facts.colourSpace = v[0];
            } else if (e.tag == 0xA005) interop = tiff.pointer(e);
        }
    }
    // The EXIF directory's own values win; the first directory's stand in where the tag was absent
    // or unreadable.
    if (!facts.taken) facts.taken = firstTaken;
    if (facts.iso.empty()) facts.iso = firstIso;
    if (interop != 0 && interop != ifd0 && interop != exif)
        for (const auto& e : tiff.ifd(interop))
            if (e.tag == 0x0001) facts.interopIndex = tiff.ascii(e);
    return facts;
}

bool readAll(int fd, std::uint64_t offset, std::size_t n, std::uint8_t* buf) {
    while (n > 0) {
        // pread may return fewer bytes than asked, so the loop carries on from there. The end of
        // the file counts as a failure, since callers need the whole buffer filled.
        const ssize_t got = ::pread(fd, buf, n, off_t(offset));
        if (got <= 0) return false;
        buf += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

// The EXIF block of a JPEG: the payload of the first APP1 segment that begins "Exif\0\0".
std::optional<std::vector<std::uint8_t>> jpegExif(int fd) {
    std::uint64_t at = 2;
    // Fill bytes use up turns of this limit too.
    for (int segments = 0; segments < 64; ++segments) {
        std::uint8_t m[4];
        if (!readAll(fd, at, 4, m) || m[0] != 0xFF) return std::nullopt;
        const std::uint8_t marker = m[1];
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the picture begins: no EXIF before it
        if (marker == 0xFF) {  // fill byte
            // In FF FF E1, one step makes the second FF the start of the marker.
            ++at;
            continue;
        }
        const std::size_t length = std::size_t(m[2]) << 8 | m[3];
        if (length < 2) return std::nullopt;
        // The length counts its own two bytes, so 8 is the least that leaves the six compared
        // below.
        if (marker == 0xE1 && length >= 8) {
            std::vector<std::uint8_t> payload(length - 2);
            if (!readAll(fd, at + 4, payload.size(), payload.data())) return std::nullopt;
            if (std::memcmp(payload.data(), "Exif\0\0", 6) == 0) {
                // Offsets in the block count from the byte after this prefix, so the TIFF header
                // has to land at index 0.
                payload.erase(payload.begin(), payload.begin() + 6);
                return payload;
            }
        }
        // The length leaves out the two marker bytes: a segment at 2 with length 16 puts the next
        // at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

bool saysAdobeRGB(const ExifFacts& facts) {
    // An unset optional equals no number or text, so missing facts give false.
    return facts.colourSpace == 2 || (facts.colourSpace == 0xFFFF && facts.interopIndex == "R03");
}

ExifFacts exifFactsOfTiff(const std::uint8_t* data, std::size_t size) {
    auto facts = factsOf([data, size](std::uint64_t offset, std::size_t n, std::uint8_t* buf) {
        // Testing the offset first keeps size - offset from wrapping below zero, and offset + n,
        // which could overflow, is never formed.
        if (offset > size || n > size - offset) return false;
        std::memcpy(buf, data + offset, n);
        return true;
    });
    return facts.value_or(ExifFacts{});
}

std::optional<ExifFacts> readExifFacts(const std::filesystem::path& path) {
    // Never waits on a FIFO; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // The type is asked of the open descriptor, so it belongs to the file that is read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<ExifFacts> out;
    std::uint8_t head[4];
    if (readAll(fd, 0, 4, head)) {
        if (head[0] == 0xFF && head[1] == 0xD8) {
            auto block = jpegExif(fd);
            // A JPEG without EXIF, or with a bad header in its block, still gives empty facts,
            // while a bad TIFF header in the branch below gives none.
            out = block ? exifFactsOfTiff(block->data(), block->size()) : ExifFacts{};
        } else if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')) {
            out = factsOf([fd](std::uint64_t offset, std::size_t n, std::uint8_t* buf) { return readAll(fd, offset, n, buf); });
        }
    }
    ::close(fd);
    return out;
}

}  // namespace k58
