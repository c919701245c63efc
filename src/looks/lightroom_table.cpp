#include "looks/lightroom_table.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <QByteArray>
#include <QCryptographicHash>

#include "platform/deflate.h"

namespace k58::Lightroom {

namespace {

void appendU32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((v >> shift) & 0xFF));
}

void appendU16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void appendF64(std::string& out, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8) out.push_back(char((bits >> shift) & 0xFF));
}

QByteArray digest(std::string_view bytes, QCryptographicHash::Algorithm algorithm) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), algorithm);
}

std::string upperHex(const QByteArray& bytes) { return bytes.toHex().toUpper().toStdString(); }

}  // namespace

const std::string& alphabet() {
    static const std::string digits =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?`'|()[]{}@%$#";
    return digits;
}

std::vector<std::uint32_t> ramp(int n) {
    std::vector<std::uint32_t> out(std::size_t(std::max(n, 0)));
    if (n < 2) return out;
    const std::uint64_t top = std::uint64_t(n - 1), half = std::uint64_t(n / 2);
    for (int i = 0; i < n; ++i) out[std::size_t(i)] = std::uint32_t((std::uint64_t(i) * 65535 + half) / top);
    return out;
}

std::uint16_t quantised(double v) {
    if (!(v > 0)) return 0;  // NaN too
    return std::uint16_t(std::floor(std::min(v, 1.0) * 65535.0 + 0.5));
}

std::string packTable(const std::vector<Vec3>& table, int n) {
    if (n < 2) throw std::invalid_argument("a profile table needs two points an axis");
    const std::size_t side = std::size_t(n), entries = side * side * side;
    if (table.size() != entries) throw std::invalid_argument("a profile table needs n³ entries");
    std::string out;
    out.reserve(44 + 6 * entries);
    for (std::uint32_t word : {1u, 1u, 3u, std::uint32_t(n)}) appendU32(out, word);
    const std::vector<std::uint32_t> r = ramp(n);
    std::size_t index = 0;
    for (std::size_t i = 0; i < side; ++i)
        for (std::size_t j = 0; j < side; ++j)
            for (std::size_t k = 0; k < side; ++k, ++index) {
                const Vec3& e = table[index];
                appendU16(out, std::uint16_t((quantised(e[0]) - r[i]) & 0xFFFF));
                appendU16(out, std::uint16_t((quantised(e[1]) - r[j]) & 0xFFFF));
                appendU16(out, std::uint16_t((quantised(e[2]) - r[k]) & 0xFFFF));
            }
    appendU32(out, 1);  // Adobe RGB primaries
    appendU32(out, 3);  // gamma 2.2
    appendU32(out, 0);  // gamut
    appendF64(out, 0.0);
    appendF64(out, 2.0);
    return out;
}

std::string zlib(std::string_view bytes) { return zlibStream(bytes); }

std::string base85(std::string_view bytes) {
    const std::string& digits = alphabet();
    std::string out;
    out.reserve(5 * (bytes.size() / 4) + 5);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::size_t k = std::min<std::size_t>(4, bytes.size() - at);
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < k; ++b) value |= std::uint32_t(p[at + b]) << (8 * b);
        const std::size_t count = k == 4 ? 5 : k + 1;
        for (std::size_t d = 0; d < count; ++d) {
            out.push_back(digits[value % 85]);
            value /= 85;
        }
    }
    return out;
}

std::string md5Hex(std::string_view bytes) { return upperHex(digest(bytes, QCryptographicHash::Md5)); }

EncodedTable encodeTable(std::string_view packed) {
    std::string blob;
    const std::string stream = zlib(packed);
    blob.reserve(4 + stream.size());
    appendU32(blob, std::uint32_t(packed.size()));
    blob += stream;
    return {md5Hex(packed), base85(blob)};
}

std::string stableUUID(const std::vector<std::string>& parts) {
    std::string name = "quillfern:";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) name += '/';
        name += parts[i];
    }
    static constexpr unsigned char urlNamespace[16] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    std::string input(reinterpret_cast<const char*>(urlNamespace), sizeof urlNamespace);
    input += name;
    QByteArray hash = digest(input, QCryptographicHash::Sha1).left(16);
    hash[6] = char((std::uint8_t(hash[6]) & 0x0F) | 0x50);
    hash[8] = char((std::uint8_t(hash[8]) & 0x3F) | 0x80);
    return upperHex(hash);
}

}  // namespace k58::Lightroom
