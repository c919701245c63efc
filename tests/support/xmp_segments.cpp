#include "support/xmp_segments.h"

#include <stdexcept>

namespace k58::test {

std::vector<std::uint8_t> jpegSegment(std::uint8_t marker, const std::string& body) {
    std::vector<std::uint8_t> s;
    s.reserve(4 + body.size());
    for (std::uint8_t b : {std::uint8_t(0xFF), marker, std::uint8_t((body.size() + 2) >> 8), std::uint8_t((body.size() + 2) & 0xFF)})
        s.push_back(b);
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

std::vector<std::uint8_t> jpegWithXmp(const std::vector<std::uint8_t>& jpeg, const std::string& standard,
                                      const std::string& extended, const std::string& guid) {
    if (jpeg.size() < 2) throw std::runtime_error("no JPEG to put XMP in");
    std::vector<std::uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
    const auto add = [&](const std::vector<std::uint8_t>& s) { file.insert(file.end(), s.begin(), s.end()); };
    add(jpegSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + standard));
    if (!extended.empty()) {
        const std::string extId("http://ns.adobe.com/xmp/extension/\0", 35);
        const std::size_t half = extended.size() / 2;
        for (std::size_t offset : {half, std::size_t(0)}) {
            const std::size_t n = offset == 0 ? half : extended.size() - half;
            std::string head = extId + guid;
            for (std::uint32_t v : {std::uint32_t(extended.size()), std::uint32_t(offset)})
                for (int b = 3; b >= 0; --b) head += char(v >> (8 * b) & 0xFF);
            add(jpegSegment(0xE1, head + extended.substr(offset, n)));
        }
    }
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    return file;
}

}  // namespace k58::test
