// Sequential JPEG encoding spread over the cores. Strips of whole MCU rows go through
// libjpeg's colour conversion, downsampling, DCT and quantisation each on its own thread,
// and their coefficient blocks are gathered into one set for the whole picture; a single
// compressor then codes that set with Huffman tables optimised over the whole picture.
// A block depends on its own 8 × 8 (or 16 × 16) pixels alone, so the file is the one a
// single compressor would write from the same rows, byte for byte. The Huffman coding is
// split by the same strips, each started from the DC its predecessor ends on, and the
// strips' bits joined into the one scan libjpeg would code.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <type_traits>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>

#include "platform/image.h"
#include "platform/jpeg_internal.h"

#include <jerror.h>
#include "platform/log.h"
#include "platform/zigzag_lanes.h"

// libjpeg's entropy coder interface (its private jpegint.h, unchanged since release 6b):
// the strip compressors' coder is replaced by one that keeps the blocks and counts the
// Huffman symbols they will need.
struct jpeg_entropy_encoder {
    void (*start_pass)(j_compress_ptr cinfo, boolean gather_statistics);
    boolean (*encode_mcu)(j_compress_ptr cinfo, JBLOCKROW* MCU_data);
    void (*finish_pass)(j_compress_ptr cinfo);
};

// Exported by libjpeg, declared in its private header: the table builder its optimising
// pass uses, and the zigzag order of a block's coefficients.
extern "C" {
void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);
extern const int jpeg_natural_order[];
}

namespace k58::detail {
namespace {

void logMessageJpegEncode(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    debugLine(std::string("libjpeg: ") + text);
}

void prepare(jpeg_compress_struct& info, JpegErrorManager& err) {
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorThrow;
    err.pub.output_message = logMessageJpegEncode;
}

// The settings every compressor of one picture shares, `rows` tall.
void setUp(jpeg_compress_struct& info, const JpegSource& source, int rows, double quality) {
    info.image_width = JDIMENSION(source.size.width);
    info.image_height = JDIMENSION(rows);
    info.input_components = source.components;
    info.in_color_space = source.components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;  // the fourth byte is skipped
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(int(std::lround(quality * 100)), 1, 100), TRUE);
    // The JFIF header states the resolution the EXIF states.
    if (const auto& r = source.resolution) {
        info.density_unit = UINT8(r->unit == 3 ? 2 : 1);
        info.X_density = UINT16(std::clamp(std::lround(r->x), 1L, 65535L));
        info.Y_density = UINT16(std::clamp(std::lround(r->y), 1L, 65535L));
    }
}

int divideRoundingUp(long a, long b) { return int((a + b - 1) / b); }

// Each component's blocks for the whole picture, rows of blocks top first, padded to
// whole MCUs as libjpeg pads them.
struct LayoutJpegEncode {
    int components = 0;
    int mcuRows = 0;  // pixel rows of one row of MCUs
    std::array<int, MAX_COMPONENTS> across{}, down{}, rowsPerMcu{};
    std::array<int, MAX_COMPONENTS> wide{}, tall{};  // the picture's own blocks, short of the padding
};

LayoutJpegEncode layoutOf(const jpeg_compress_struct& info) {
    LayoutJpegEncode l;
    l.components = info.num_components;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < l.components; ++c) {
        maxH = std::max(maxH, info.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, info.comp_info[c].v_samp_factor);
    }
    l.mcuRows = DCTSIZE * maxV;
    for (int c = 0; c < l.components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const int wide = divideRoundingUp(long(info.image_width) * comp.h_samp_factor, long(maxH) * DCTSIZE);
        const int tall = divideRoundingUp(long(info.image_height) * comp.v_samp_factor, long(maxV) * DCTSIZE);
        l.across[c] = divideRoundingUp(wide, comp.h_samp_factor) * comp.h_samp_factor;
        l.down[c] = divideRoundingUp(tall, comp.v_samp_factor) * comp.v_samp_factor;
        l.rowsPerMcu[c] = comp.v_samp_factor;
        l.wide[c] = wide;
        l.tall[c] = tall;
    }
    return l;
}

// How often each Huffman symbol occurs, per table, as libjpeg's optimising pass counts them
// (257 entries: the table builder reserves the last).
struct SymbolCounts {
    std::array<std::array<long, 257>, NUM_HUFF_TBLS> dc{}, ac{};

    void add(const SymbolCounts& other) {
        for (int t = 0; t < NUM_HUFF_TBLS; ++t)
            for (int k = 0; k < 257; ++k) {
                dc[std::size_t(t)][std::size_t(k)] += other.dc[std::size_t(t)][std::size_t(k)];
                ac[std::size_t(t)][std::size_t(k)] += other.ac[std::size_t(t)][std::size_t(k)];
            }
    }
};

int bitsOf(int value) {
    const unsigned v = unsigned(value < 0 ? -value : value);
    return v ? 32 - __builtin_clz(v) : 0;
}

// Where each zigzag position's coefficient lies in the block, as 16-bit lane numbers.
const std::array<std::uint16_t, DCTSIZE2> zigzagLanes = [] {
    std::array<std::uint16_t, DCTSIZE2> lanes{};
    for (int k = 0; k < DCTSIZE2; ++k) lanes[std::size_t(k)] = std::uint16_t(jpeg_natural_order[k]);
    return lanes;
}();

// A block's coefficients in zigzag order into `zigzag`, and its AC positions that are not
// zero as bits 1 to 63.
std::uint64_t zigzagOf(const JCOEF* block, JCOEF* zigzag) {
    static_assert(std::is_same_v<JCOEF, std::int16_t>);
    return detail::wordsInOrderLanes()(block, zigzagLanes.data(), zigzag) & ~std::uint64_t(1);
}

// The AC symbols of one block: runs of zeros (16 at a time as ZRL) before each nonzero
// coefficient in zigzag order, then an end of block unless the last is nonzero. `fn(run,
// value)` for each nonzero coefficient, then once with 0 for the zeros left at the end.
// `valueAt(k)` is the coefficient at zigzag position k, asked for in rising order of k.
template <typename ValueAt, typename Fn>
void eachAcOf(std::uint64_t nonzero, ValueAt valueAt, Fn fn) {
    int previous = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        fn(k - previous - 1, valueAt(k));
        previous = k;
    }
    fn(DCTSIZE2 - 1 - previous, 0);
}

// Those of a block in zigzag order, with its AC positions that are not zero.
template <typename Fn>
void eachAc(const JCOEF* zigzag, std::uint64_t nonzero, Fn fn) {
    eachAcOf(nonzero, [zigzag](int k) { return int(zigzag[k]); }, fn);
}

void countAc(const JCOEF* zigzag, std::uint64_t nonzero, std::array<long, 257>& counts) {
    eachAc(zigzag, nonzero, [&](int run, int value) {
        if (value == 0) {
            if (run > 0) ++counts[0];
            return;
        }
        for (; run > 15; run -= 16) ++counts[0xF0];
        ++counts[std::size_t((run << 4) + bitsOf(value))];
    });
}

// Those of a block in the compressor's natural order.
void countAc(const JCOEF* block, std::array<long, 257>& counts) {
    JCOEF zigzag[DCTSIZE2];
    const std::uint64_t nonzero = zigzagOf(block, zigzag);
    countAc(zigzag, nonzero, counts);
}

// A block's AC counts as countAc makes them, and the block packed at `at` for the coder: its
// AC positions that are not zero (8 bytes), its DC, then those coefficients in zigzag order,
// 2 bytes each. Where the packing ends.
std::uint8_t* countAndPack(const JCOEF* zigzag, std::uint64_t nonzero, std::array<long, 257>& counts, std::uint8_t* at) {
    std::memcpy(at, &nonzero, 8);
    std::memcpy(at + 8, zigzag, 2);
    at += 10;
    eachAc(zigzag, nonzero, [&](int run, int value) {
        if (value == 0) {
            if (run > 0) ++counts[0];
            return;
        }
        const auto v = JCOEF(value);
        std::memcpy(at, &v, 2);
        at += 2;
        for (; run > 15; run -= 16) ++counts[0xF0];
        ++counts[std::size_t((run << 4) + bitsOf(value))];
    });
    return at;
}

// Where a strip's MCUs go (the whole picture's block rows, from the strip's first) and what
// its blocks need coded. A component's DC is coded as the change from its previous block,
// which for a strip's first block lies in the strip before: that one is left to the caller.
struct Capture {
    std::array<JBLOCKARRAY, MAX_COMPONENTS> blocks{};
    std::array<int, MAX_COMPONENTS> firstRow{};
    long mcus = 0;
    SymbolCounts counts;
    std::array<int, MAX_COMPONENTS> firstDc{}, lastDc{};
    // With `packed` the blocks go instead into `stream` as countAndPack packs them, in the
    // order the coder reads them, and only the picture's own: the blocks of the padding are
    // the coder's to make. A few bytes a block where a whole block takes 128: far less memory
    // to fill, fault in and read back.
    bool packed = false;
    std::array<int, MAX_COMPONENTS> wide{}, tall{};
    std::uint8_t* stream = nullptr;  // room for every block of the strip packed whole
    std::size_t streamUsed = 0;
};

// The most a block takes packed: every coefficient not zero.
constexpr std::size_t kMostPacked = 10 + 2 * (DCTSIZE2 - 1);

boolean keepMcu(j_compress_ptr info, JBLOCKROW* mcu) {
    auto* capture = static_cast<Capture*>(info->client_data);
    const long row = capture->mcus / long(info->MCUs_per_row), column = capture->mcus % long(info->MCUs_per_row);
    const bool first = capture->mcus == 0;
    ++capture->mcus;
    int block = 0;
    for (int i = 0; i < info->comps_in_scan; ++i) {
        const jpeg_component_info* comp = info->cur_comp_info[i];
        const std::size_t c = std::size_t(comp->component_index);
        auto& dc = capture->counts.dc[std::size_t(comp->dc_tbl_no)];
        auto& ac = capture->counts.ac[std::size_t(comp->ac_tbl_no)];
        for (int y = 0; y < comp->MCU_height; ++y) {
            const long blockRow = capture->firstRow[c] + row * comp->MCU_height + y;
            JBLOCKROW out = capture->packed ? nullptr : capture->blocks[c][blockRow];
            for (int x = 0; x < comp->MCU_width; ++x, ++block) {
                const JCOEF* coefficients = mcu[block][0];
                const long blockColumn = column * comp->MCU_width + x;
                if (first && y == 0 && x == 0)
                    capture->firstDc[c] = coefficients[0];
                else
                    ++dc[std::size_t(bitsOf(coefficients[0] - capture->lastDc[c]))];
                capture->lastDc[c] = coefficients[0];
                if (!capture->packed) {
                    std::memcpy(out[blockColumn], coefficients, sizeof(JBLOCK));
                    countAc(coefficients, ac);
                    continue;
                }
                JCOEF zigzag[DCTSIZE2];
                const std::uint64_t nonzero = zigzagOf(coefficients, zigzag);
                if (blockRow >= capture->tall[c] || blockColumn >= capture->wide[c]) {
                    countAc(zigzag, nonzero, ac);
                    continue;
                }
                std::uint8_t* const at = capture->stream + capture->streamUsed;
                capture->streamUsed = std::size_t(countAndPack(zigzag, nonzero, ac, at) - capture->stream);
            }
        }
    }
    return TRUE;
}

// A destination that drops what the strip compressors would write.
struct Discard {
    jpeg_destination_mgr pub{};
    JOCTET bytes[4096];
};

void discardStart(j_compress_ptr info) {
    auto* d = reinterpret_cast<Discard*>(info->dest);
    d->pub.next_output_byte = d->bytes;
    d->pub.free_in_buffer = sizeof d->bytes;
}
boolean discardFull(j_compress_ptr info) {
    discardStart(info);
    return TRUE;
}
void discardEnd(j_compress_ptr) {}

// Rows [y0, y1) through a compressor of their own, their blocks into `capture`.
bool codeStrip(const JpegSource& source, double quality, int y0, int y1, const LayoutJpegEncode& layout, Capture& capture) {
    const int width = source.size.width;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(source.components);
    std::vector<std::uint8_t> samples(std::size_t(layout.mcuRows) * rowBytes);
    std::vector<JSAMPROW> rows(std::size_t(layout.mcuRows));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = samples.data() + i * rowBytes;
    for (int c = 0; c < layout.components; ++c)
        capture.firstRow[std::size_t(c)] = y0 / layout.mcuRows * layout.rowsPerMcu[std::size_t(c)];

    jpeg_compress_struct info{};
    JpegErrorManager err{};
    prepare(info, err);
    Discard discard;
    discard.pub.init_destination = discardStart;
    discard.pub.empty_output_buffer = discardFull;
    discard.pub.term_destination = discardEnd;
    bool ok = false;
    try {
        jpeg_create_compress(&info);
        info.dest = &discard.pub;
        setUp(info, source, y1 - y0, quality);
        jpeg_start_compress(&info, FALSE);
        info.client_data = &capture;
        info.entropy->encode_mcu = keepMcu;
        bool filled = true;
        for (int y = y0; y < y1 && filled; y += layout.mcuRows) {
            const int n = std::min(layout.mcuRows, y1 - y);
            try {
                source.rows(y, y + n, samples.data());
            } catch (const std::exception&) {
                filled = false;
                break;
            }
            jpeg_write_scanlines(&info, rows.data(), JDIMENSION(n));
        }
        if (filled) {
            jpeg_finish_compress(&info);
            ok = capture.mcus == long(info.MCUs_per_row) * long(info.MCU_rows_in_scan);
        }
    } catch (const JpegError& e) {
        debugLine(std::string("libjpeg: ") + e.what());
        ok = false;
    }
    jpeg_destroy_compress(&info);
    return ok;
}

// Strips of whole MCU rows, about half a million pixels each, so every core has several.
int stripHeight(const JpegSource& source, const LayoutJpegEncode& layout, int asked) {
    const int unit = layout.mcuRows;
    const int rows = asked > 0 ? asked : int((std::size_t(1) << 19) / std::size_t(source.size.width));
    return std::max(unit, rows / unit * unit);
}

// A Huffman table as codes and their lengths by symbol, as libjpeg derives it.
struct HuffCodes {
    std::array<std::uint32_t, 256> code{};
    std::array<std::uint8_t, 256> size{};
};

HuffCodes huffCodes(const JHUFF_TBL& table) {
    std::array<std::uint8_t, 257> sizes{};
    int p = 0;
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < table.bits[length] && p < 256; ++i) sizes[std::size_t(p++)] = std::uint8_t(length);
    const int count = p;
    HuffCodes out;
    std::uint32_t code = 0;
    int length = sizes[0];
    for (p = 0; p < count;) {
        while (p < count && sizes[std::size_t(p)] == length) {
            out.code[table.huffval[p]] = code++;
            out.size[table.huffval[p]] = std::uint8_t(length);
            ++p;
        }
        code <<= 1;
        ++length;
    }
    return out;
}

// Bits gathered most significant first, in whole 64-bit words and a last partial one.
struct BitRun {
    std::vector<std::uint64_t> words;
    std::uint64_t last = 0;
    int used = 0;  // bits of `last`

    // The top `n` bits of `top` (the rest zero), 1 ≤ n ≤ 64.
    void put(std::uint64_t top, int n, std::vector<std::uint64_t>& full) {
        last |= top >> used;
        if (used + n >= 64) {
            full.push_back(last);
            last = used ? top << (64 - used) : 0;
            used += n - 64;
        } else {
            used += n;
        }
    }
    void put(std::uint32_t value, int n) {
        if (n > 0) put(std::uint64_t(value) << (64 - n), n, words);
    }
};

// One scan's components as the transcoder's coefficient pass hands their blocks to the
// coder, MCU by MCU.
struct ScanComponent {
    int h, v, across, down;  // blocks per MCU; the component's blocks
    const HuffCodes *dc, *ac;
};

// The MCUs of rows [r0, r1) coded into `out` from their blocks as the strip's capture packed
// them (`in`), the DC predictions from `lastDc`, left as the last blocks' DCs. Blocks past
// the component's edge within an MCU are the transcoder's dummies: no AC, the DC of the
// block before.
void codeMcuRows(const std::vector<ScanComponent>& scan, int mcusAcross, int r0, int r1,
                 std::array<int, MAX_COMPONENTS>& lastDc, const std::uint8_t* in, BitRun& out) {
    for (int r = r0; r < r1; ++r)
        for (int m = 0; m < mcusAcross; ++m)
            for (std::size_t c = 0; c < scan.size(); ++c) {
                const ScanComponent& comp = scan[c];
                int dc = 0;
                for (int y = 0; y < comp.v; ++y) {
                    const int row = r * comp.v + y;
                    const int real = row < comp.down ? std::min(comp.h, comp.across - m * comp.h) : 0;
                    for (int x = 0; x < comp.h; ++x) {
                        std::uint64_t nonzero = 0;
                        if (x < real) {
                            JCOEF kept;
                            std::memcpy(&nonzero, in, 8);
                            std::memcpy(&kept, in + 8, 2);
                            in += 10;
                            dc = kept;
                        }
                        const int diff = dc - lastDc[c];
                        lastDc[c] = dc;
                        const int nbits = bitsOf(diff);
                        out.put(comp.dc->code[std::size_t(nbits)] << nbits |
                                    (std::uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << nbits) - 1)),
                                comp.dc->size[std::size_t(nbits)] + nbits);
                        if (x >= real) {
                            out.put(comp.ac->code[0], comp.ac->size[0]);
                            continue;
                        }
                        auto valueAt = [&in](int) {
                            JCOEF v;
                            std::memcpy(&v, in, 2);
                            in += 2;
                            return int(v);
                        };
                        eachAcOf(nonzero, valueAt, [&](int run, int value) {
                            if (value == 0) {
                                if (run > 0) out.put(comp.ac->code[0], comp.ac->size[0]);
                                return;
                            }
                            for (; run > 15; run -= 16) out.put(comp.ac->code[0xF0], comp.ac->size[0xF0]);
                            const int bits = bitsOf(value);
                            const std::size_t symbol = std::size_t((run << 4) + bits);
                            out.put(comp.ac->code[symbol] << bits |
                                        (std::uint32_t(value < 0 ? value - 1 : value) & ((1u << bits) - 1)),
                                    comp.ac->size[symbol] + bits);
                        });
                    }
                }
            }
}

// The coded scan, strips joined bit to bit, each 0xFF byte followed by a 0 and the last
// byte filled with ones, as libjpeg's coder writes it.
struct CodedScan {
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;

    void emit(std::uint64_t word) {
        if (bytes.size() - length < 16) bytes.resize(bytes.size() * 2 + 16);
        std::uint8_t* at = bytes.data() + length;
        // A byte of all ones is rare: most words go out whole.
        const std::uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
            const std::uint64_t big = __builtin_bswap64(word);
            std::memcpy(at, &big, 8);
            length += 8;
            return;
        }
        for (int shift = 56; shift >= 0; shift -= 8) {
            const auto byte = std::uint8_t(word >> shift);
            *at++ = byte;
            if (byte == 0xFF) *at++ = 0;
        }
        length = std::size_t(at - bytes.data());
    }

    explicit CodedScan(const std::vector<BitRun>& runs) {
        std::size_t words = 0;
        for (const BitRun& r : runs) words += r.words.size() + 1;
        bytes.resize(words * 8 + words / 8 + 16);
        BitRun joined;
        std::vector<std::uint64_t> full;
        full.reserve(2);
        auto drain = [&] {
            for (const std::uint64_t w : full) emit(w);
            full.clear();
        };
        for (const BitRun& r : runs) {
            for (const std::uint64_t w : r.words) {
                joined.put(w, 64, full);
                drain();
            }
            if (r.used > 0) joined.put(r.last, r.used, full);
            drain();
        }
        if (joined.used % 8) joined.put(~std::uint64_t(0), 8 - joined.used % 8, full);
        drain();
        bytes.resize(length);
        for (int shift = 56; shift > 56 - joined.used; shift -= 8) {
            const auto byte = std::uint8_t(joined.last >> shift);
            bytes.push_back(byte);
            if (byte == 0xFF) bytes.push_back(0);
        }
    }
};

// The final compressor's coder swapped for one that writes the scan coded beforehand.
struct PrecodedScan {
    void (*start_pass)(j_compress_ptr, boolean);
    const CodedScan* scan;
};
PrecodedScan& precodedOf(j_compress_ptr info) { return *static_cast<PrecodedScan*>(info->client_data); }

boolean skipMcu(j_compress_ptr, JBLOCKROW*) { return TRUE; }

void writePrecoded(j_compress_ptr info) {
    const std::vector<std::uint8_t>& bytes = precodedOf(info).scan->bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (info->dest->free_in_buffer == 0 && !info->dest->empty_output_buffer(info)) ERREXIT(info, JERR_CANT_SUSPEND);
        const std::size_t n = std::min(info->dest->free_in_buffer, bytes.size() - done);
        std::memcpy(info->dest->next_output_byte, bytes.data() + done, n);
        info->dest->next_output_byte += n;
        info->dest->free_in_buffer -= n;
        done += n;
    }
}

void startPrecoded(j_compress_ptr info, boolean gather) {
    precodedOf(info).start_pass(info, gather);
    info->entropy->encode_mcu = skipMcu;
    info->entropy->finish_pass = writePrecoded;
}

}  // namespace

bool encodeJpeg(const JpegSource& source, double quality, const std::function<void(jpeg_compress_struct&)>& attach,
                int stripRows) {
    const Extent size = source.size;
    if (size.empty() || size.width > 65500 || size.height > 65500 || (source.components != 1 && source.components != 4) ||
        !source.rows)
        return false;
    jpeg_compress_struct info{};
    JpegErrorManager err{};
    prepare(info, err);
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> arrays{};
    LayoutJpegEncode layout;
    Capture capture;
    bool ok = false;
    try {
        jpeg_create_compress(&info);
        attach(info);
        setUp(info, source, size.height, quality);
        info.optimize_coding = TRUE;
        info.mem->max_memory_to_use = 0;  // every block in memory: the strips write them at once
        layout = layoutOf(info);
        for (int c = 0; c < layout.components; ++c)
            arrays[std::size_t(c)] = info.mem->request_virt_barray(
                reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, FALSE, JDIMENSION(layout.across[std::size_t(c)]),
                JDIMENSION(layout.down[std::size_t(c)]), JDIMENSION(layout.down[std::size_t(c)]));
        info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
        // The scan is coded here from the blocks, not by the compressor, when it is one
        // plain scan: then its arrays are never read, and each strip packs its blocks for
        // the coder instead.
        const bool precodable = info.scan_info == nullptr && info.restart_interval == 0 && info.restart_in_rows == 0 &&
                                info.num_components <= MAX_COMPS_IN_SCAN;
        if (precodable) {
            capture.packed = true;
            capture.wide = layout.wide;
            capture.tall = layout.tall;
        }
        for (int c = 0; c < layout.components; ++c) {
            const std::size_t i = std::size_t(c);
            // Asked for writing, so that the compressor takes every row as written.
            const JBLOCKARRAY own = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[i], 0,
                                                                 JDIMENSION(layout.down[i]), TRUE);
            if (precodable) continue;
            capture.blocks[i] = own;
            // One allocation for all rows but in pictures of over a gigabyte of blocks.
            const std::size_t across = std::size_t(layout.across[i]), down = std::size_t(layout.down[i]);
            if (capture.blocks[i][down - 1] == capture.blocks[i][0] + (down - 1) * across)
                adviseLargePages(capture.blocks[i][0], across * down * sizeof(JBLOCK));
        }

        const int strip = stripHeight(source, layout, stripRows);
        const int strips = divideRoundingUp(size.height, strip);
        std::atomic<bool> coded{true};
        std::vector<Capture> captures;
        Image packedStore;
        try {
            captures.assign(std::size_t(strips), capture);
            if (precodable) {
                // Each strip's room for its blocks packed, in a pixel buffer: a batch hands it
                // on to the next photo, and only the pages the blocks fill are ever touched.
                std::size_t stripBlocks = 0;
                for (int c = 0; c < layout.components; ++c)
                    stripBlocks += std::size_t(layout.across[std::size_t(c)]) *
                                   std::size_t(strip / layout.mcuRows * layout.rowsPerMcu[std::size_t(c)]);
                const std::size_t room = stripBlocks * kMostPacked;
                packedStore = Image::uninitialised({int((room * std::size_t(strips) + 15) / 16), 1});
                auto* base = reinterpret_cast<std::uint8_t*>(packedStore.mutableData());
                for (std::size_t s = 0; s < captures.size(); ++s) captures[s].stream = base + s * room;
            }
            const auto codeStrips = [&](const JpegSource& from, int first, int last) {
                tbb::parallel_for(first, last, [&](int s) {
                    const int y0 = s * strip, y1 = std::min(size.height, y0 + strip);
                    if (coded && !codeStrip(from, quality, y0, y1, layout, captures[std::size_t(s)])) coded = false;
                });
            };
            if (source.band <= 0) {
                codeStrips(source, 0, strips);
            } else {
                // Bands in order, a few at a time: the band's rows made once (the maker may use
                // every core), then its strips coded from them while the next band is made.
                const int perBand = divideRoundingUp(source.band, strip);
                const int bands = divideRoundingUp(strips, perBand);
                const std::size_t rowBytes = std::size_t(size.width) * std::size_t(source.components);
                int next = 0;
                tbb::parallel_pipeline(
                    std::size_t(std::max(1, source.bandsAtOnce)),
                    tbb::make_filter<void, int>(tbb::filter_mode::serial_in_order,
                                                [&](tbb::flow_control& fc) {
                                                    if (next >= bands || !coded) {
                                                        fc.stop();
                                                        return 0;
                                                    }
                                                    return next++;
                                                }) &
                        tbb::make_filter<int, void>(tbb::filter_mode::parallel, [&](int b) {
                            const int first = b * perBand, last = std::min(strips, first + perBand);
                            const int y0 = first * strip, y1 = std::min(size.height, last * strip);
                            std::vector<std::uint8_t> samples(std::size_t(y1 - y0) * rowBytes);
                            source.rows(y0, y1, samples.data());
                            JpegSource part = source;
                            part.rows = [&](int a, int z, std::uint8_t* dst) {
                                std::memcpy(dst, samples.data() + std::size_t(a - y0) * rowBytes, std::size_t(z - a) * rowBytes);
                            };
                            codeStrips(part, first, last);
                        }));
            }
        } catch (const std::exception&) {
            coded = false;
        }
        if (source.read) source.read();
        if (coded) {
            // The tables the optimising pass would build, from every strip's counts and the
            // DC changes across strip boundaries; then one pass codes with them.
            SymbolCounts counts;
            std::array<int, MAX_COMPONENTS> lastDc{};
            for (const Capture& c : captures) {
                counts.add(c.counts);
                for (int i = 0; i < layout.components; ++i) {
                    const std::size_t k = std::size_t(i);
                    ++counts.dc[std::size_t(info.comp_info[i].dc_tbl_no)][std::size_t(bitsOf(c.firstDc[k] - lastDc[k]))];
                    lastDc[k] = c.lastDc[k];
                }
            }
            std::array<std::array<bool, NUM_HUFF_TBLS>, 2> built{};  // Cb and Cr share theirs
            for (int i = 0; i < layout.components; ++i) {
                const jpeg_component_info& comp = info.comp_info[i];
                for (const bool isDc : {true, false}) {
                    const int t = isDc ? comp.dc_tbl_no : comp.ac_tbl_no;
                    if (built[isDc][std::size_t(t)]) continue;
                    built[isDc][std::size_t(t)] = true;
                    JHUFF_TBL*& table = isDc ? info.dc_huff_tbl_ptrs[t] : info.ac_huff_tbl_ptrs[t];
                    if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
                    // The builder uses up the counts.
                    jpeg_gen_optimal_table(&info, table, (isDc ? counts.dc : counts.ac)[std::size_t(t)].data());
                }
            }
            info.optimize_coding = FALSE;
            jpeg_write_coefficients(&info, arrays.data());
            if (source.icc && !source.icc->empty())
                jpeg_write_icc_profile(&info, source.icc->data(), unsigned(source.icc->size()));
            // The scan coded strip by strip on the cores, then handed to the compressor whole.
            std::optional<CodedScan> coded;
            PrecodedScan precoded{};
            if (precodable) {
                std::array<HuffCodes, NUM_HUFF_TBLS> dcCodes, acCodes;
                for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
                    if (info.dc_huff_tbl_ptrs[t]) dcCodes[std::size_t(t)] = huffCodes(*info.dc_huff_tbl_ptrs[t]);
                    if (info.ac_huff_tbl_ptrs[t]) acCodes[std::size_t(t)] = huffCodes(*info.ac_huff_tbl_ptrs[t]);
                }
                const bool single = info.num_components == 1;
                int maxH = 1, maxV = 1;
                std::vector<ScanComponent> scan;
                for (int i = 0; i < info.num_components; ++i) {
                    const jpeg_component_info& comp = info.comp_info[i];
                    maxH = std::max(maxH, comp.h_samp_factor), maxV = std::max(maxV, comp.v_samp_factor);
                    scan.push_back({single ? 1 : comp.h_samp_factor,
                                    single ? 1 : comp.v_samp_factor, int(comp.width_in_blocks),
                                    int(comp.height_in_blocks), &dcCodes[std::size_t(comp.dc_tbl_no)],
                                    &acCodes[std::size_t(comp.ac_tbl_no)]});
                }
                const int across = single ? scan[0].across : divideRoundingUp(size.width, long(maxH) * DCTSIZE);
                const int mcuRows = single ? scan[0].down : divideRoundingUp(size.height, long(maxV) * DCTSIZE);
                const int perStrip = strip / layout.mcuRows;
                // The strips' own MCU rows, each started from the DCs its predecessor ends on
                // (the last real block's, which a dummy after it repeats).
                std::vector<BitRun> runs(captures.size());
                tbb::parallel_for(0, int(runs.size()), [&](int s) {
                    const int r0 = s * perStrip;
                    std::array<int, MAX_COMPONENTS> lastDc =
                        s > 0 ? captures[std::size_t(s) - 1].lastDc : std::array<int, MAX_COMPONENTS>{};
                    codeMcuRows(scan, across, r0, std::min(mcuRows, r0 + perStrip), lastDc,
                                captures[std::size_t(s)].stream, runs[std::size_t(s)]);
                });
                coded.emplace(runs);
                precoded = {info.entropy->start_pass, &*coded};
                info.client_data = &precoded;
                info.entropy->start_pass = startPrecoded;
            }
            jpeg_finish_compress(&info);
            ok = true;
        }
    } catch (const JpegError& e) {
        debugLine(std::string("libjpeg: ") + e.what());
        ok = false;
    }
    jpeg_destroy_compress(&info);
    return ok;
}

}  // namespace k58::detail
