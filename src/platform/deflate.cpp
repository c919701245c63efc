#include "platform/deflate.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace k58 {

std::uint32_t adler32(std::string_view bytes) {
    // Modular sums over the bytes, as RFC 1950 gives them (zlib's adler32 in chunks its
    // uInt length can hold).
    uLong sum = ::adler32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const uInt chunk = uInt(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        sum = ::adler32(sum, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return std::uint32_t(sum);
}

std::string zlibStream(std::string_view bytes) {
    // The raw deflate body at zlib's default level between our own header and trailer, so
    // the header is 0x78 0x9C whatever level zlib's own wrapper would announce.
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    out.resize(2 + bytes.size() + bytes.size() / 10 + 1024 + 4);
    out[0] = char(0x78);
    out[1] = char(0x9C);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + 2);
    std::size_t inLeft = bytes.size();
    std::size_t written = 2;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const uInt in = uInt(std::min<std::size_t>(inLeft, std::numeric_limits<uInt>::max()));
        z.avail_in = in;
        if (out.size() - written < 1024) out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        const uInt room = uInt(std::min<std::size_t>(out.size() - written - 4, std::numeric_limits<uInt>::max()));
        z.avail_out = room;
        const int flush = in == inLeft ? Z_FINISH : Z_NO_FLUSH;
        status = deflate(&z, flush);
        written += room - z.avail_out;
        inLeft -= in - z.avail_in;
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&z);
            return {};
        }
    }
    deflateEnd(&z);
    out.resize(written);
    const std::uint32_t sum = adler32(bytes);
    for (int shift : {24, 16, 8, 0}) out.push_back(char((sum >> shift) & 0xFF));
    return out;
}

bool inflateRawInPieces(std::string_view deflated, std::size_t length, const std::function<bool(std::string_view)>& sink) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    constexpr std::size_t kPiece = 64 << 10;
    std::string piece(std::min(length, kPiece), '\0');
    const auto* data = reinterpret_cast<const Bytef*>(deflated.data());
    std::size_t inLeft = deflated.size(), outLeft = length;
    int status = Z_OK;
    bool stopped = false;
    while (outLeft > 0 && status == Z_OK) {
        const uInt room = uInt(std::min(outLeft, kPiece));
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = room;
        const uInt in = uInt(std::min<std::size_t>(inLeft, std::numeric_limits<uInt>::max()));
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = in;
        status = inflate(&z, Z_NO_FLUSH);
        const uInt used = in - z.avail_in;
        data += used;
        inLeft -= used;
        const std::size_t made = room - z.avail_out;
        outLeft -= made;
        if (made > 0 && !sink(std::string_view(piece.data(), made))) {
            stopped = true;
            break;
        }
        if (status == Z_BUF_ERROR && inLeft == 0) break;  // the input ran out
    }
    inflateEnd(&z);
    if (stopped || outLeft != 0) return false;
    return status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
}

std::optional<std::string> inflateRaw(std::string_view deflated, std::size_t length) {
    std::string out;
    out.reserve(length);
    if (!inflateRawInPieces(deflated, length, [&](std::string_view piece) {
            out.append(piece);
            return true;
        }))
        return std::nullopt;
    return out;
}

}  // namespace k58
