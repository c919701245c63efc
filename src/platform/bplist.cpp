/*
 * Turns a Plist tree into bplist00 bytes and back. Writer walks the tree recursively, gives
 * objects their indexes and records where their bytes land; finish() then appends the table of
 * those offsets and a 32-byte trailer that tells where the table starts. Reader goes the other
 * way: read() checks the trailer first, because the later bounds tests rely on the table position
 * and widths it stores, and object() then follows references down from the top. One failed check
 * makes the whole read return nothing.
 */
#include "platform/bplist.h"

#include <bit>
#include <cstring>
#include <unordered_map>

#include <QString>

namespace k58 {

std::optional<double> Plist::number() const {
    if (auto d = std::get_if<double>(&value)) return *d;
    if (auto i = std::get_if<std::int64_t>(&value)) return double(*i);
    return std::nullopt;
}

// Scans in stored order, so with duplicate keys the first one wins. The pointer leads into this
// tree and is lost by any change that moves the dictionary's entries.
const Plist* Plist::find(std::string_view key) const {
    const PlistDict* d = dict();
    if (!d) return nullptr;
    for (const auto& [k, v] : *d)
        if (k == key) return &v;
    return nullptr;
}

namespace {

// ---- writing ----

std::size_t countObjects(const Plist& p) {
    // A dictionary entry counts its key as well as its value, so {"a": 1} gives 3. Repeated
    // strings are counted each time though Writer stores them once, which makes this an upper
    // bound on the indexes.
    std::size_t n = 1;
    if (auto a = p.array())
        for (const auto& v : *a) n += countObjects(v);
    if (auto d = p.dict())
        for (const auto& [k, v] : *d) n += 1 + countObjects(v);
    return n;
}

int bytesFor(std::uint64_t v) { return v < (1u << 8) ? 1 : v < (1u << 16) ? 2 : v < (1ull << 32) ? 4 : 8; }

class Writer {
public:
    // The reference width is fixed before any object is written, so `objects` must be no smaller
    // than the number of indexes add() will hand out; an index too wide for it would lose its high
    // bytes in bigEndian().
    explicit Writer(std::size_t objects) : refSize_(bytesFor(objects)) { out_ = "bplist00"; }

    std::uint64_t add(const Plist& p) {
        if (auto s = p.string()) return addString(*s);
        // The index is taken before the children are added but the position only after, because
        // the children's bytes go into the same buffer first. For {"a": 1} the root takes index 0,
        // "a" lands at byte 8 as index 1, the number at byte 10 as index 2, and the root's own
        // bytes D1 01 02 at byte 12.
        const std::uint64_t index = reserve();
        if (auto a = p.array()) {
            std::vector<std::uint64_t> refs;
            refs.reserve(a->size());
            for (const auto& v : *a) refs.push_back(add(v));
            place(index);
            marker(0xA0, refs.size());
            for (auto r : refs) bigEndian(r, refSize_);
        } else if (auto d = p.dict()) {
            std::vector<std::uint64_t> keys, values;
            keys.reserve(d->size());
            values.reserve(d->size());
            for (const auto& [k, v] : *d) {
                keys.push_back(addString(k));
                values.push_back(add(v));
            }
            place(index);
            marker(0xD0, keys.size());
            for (auto r : keys) bigEndian(r, refSize_);
            for (auto r : values) bigEndian(r, refSize_);
        } else {
            place(index);
            scalar(p);
        }
        return index;
    }

    std::string finish(std::uint64_t top) {
        const std::uint64_t tableAt = out_.size();
        const int offsetSize = bytesFor(tableAt);
        for (auto o : offsets_) bigEndian(o, offsetSize);
        // The trailer is six zero bytes, two widths and three eight-byte numbers, 32 bytes in all,
        // at the places read() takes them from.
        out_.append(6, '\0');
        out_.push_back(char(offsetSize));
        out_.push_back(char(refSize_));
        bigEndian(offsets_.size(), 8);
        bigEndian(top, 8);
        bigEndian(tableAt, 8);
        return std::move(out_);
    }

private:
    std::uint64_t reserve() {
        offsets_.push_back(0);
        return offsets_.size() - 1;
    }
    void place(std::uint64_t index) { offsets_[index] = out_.size(); }

    std::uint64_t addString(const std::string& s) {
        if (auto it = strings_.find(s); it != strings_.end()) return it->second;
        const std::uint64_t index = reserve();
        place(index);
        bool ascii = true;
        for (unsigned char c : s) ascii = ascii && c < 0x80;
        if (ascii) {
            marker(0x50, s.size());
            out_ += s;
        } else {
            const QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
            // The count is of UTF-16 units, not bytes: "é" is two bytes in memory but is written
            // as 61 00 E9.
            marker(0x60, std::size_t(q.size()));
            for (QChar c : q) bigEndian(c.unicode(), 2);
        }
        strings_.emplace(s, index);
        return index;
    }

    void scalar(const Plist& p) {
        if (auto b = std::get_if<bool>(&p.value)) {
            out_.push_back(char(*b ? 0x09 : 0x08));
        } else if (auto i = std::get_if<std::int64_t>(&p.value)) {
            // Negative numbers take all eight bytes, as the format reads them signed there.
            const int n = *i < 0 ? 8 : bytesFor(std::uint64_t(*i));
            // The low nibble is the base-two logarithm of the byte count: 300 needs two bytes and
            // becomes 11 01 2C.
            out_.push_back(char(0x10 | std::countr_zero(unsigned(n))));
            bigEndian(std::uint64_t(*i), n);
        } else if (auto d = std::get_if<double>(&p.value)) {
            out_.push_back(char(0x23));
            bigEndian(std::bit_cast<std::uint64_t>(*d), 8);
        } else if (auto data = p.data()) {
            marker(0x40, data->bytes.size());
            out_ += data->bytes;
        } else {
            out_.push_back(char(0x00));
        }
    }

    void marker(unsigned kind, std::size_t count) {
        // Counts up to 14 sit in the marker itself; 15 there means that an integer object with the
        // count follows, so a 20-letter ASCII string starts 5F 10 14.
        if (count < 15) {
            out_.push_back(char(kind | unsigned(count)));
            return;
        }
        out_.push_back(char(kind | 0x0F));
        const int n = bytesFor(count);
        out_.push_back(char(0x10 | std::countr_zero(unsigned(n))));
        bigEndian(count, n);
    }

    void bigEndian(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out_.push_back(char((v >> (8 * i)) & 0xFF));
    }

    int refSize_;
    std::string out_;
    std::vector<std::uint64_t> offsets_;
    std::unordered_map<std::string, std::uint64_t> strings_;
};

// ---- reading ----

constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(std::string_view bytes) : b_(bytes) {}

    std::optional<Plist> read() {
        if (b_.size() < 8 + 32 || b_.substr(0, 8) != "bplist00") return std::nullopt;
        const std::size_t t = b_.size() - 32;
        offsetSize_ = int(std::uint8_t(b_[t + 6]));
        refSize_ = int(std::uint8_t(b_[t + 7]));
        std::uint64_t count = 0, top = 0, table = 0;
        if (!uint(t + 8, 8, count) || !uint(t + 16, 8, top) || !uint(t + 24, 8, table)) return std::nullopt;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        if (count == 0 || top >= count || table < 8 || table > t) return std::nullopt;
        // Dividing avoids the overflow that count × offsetSize_ could have, and it caps count by
        // the file's length before inProgress_ is sized from it.
        if (count > (t - table) / std::uint64_t(offsetSize_)) return std::nullopt;
        count_ = count;
        table_ = table;
        // Each object read spends one. A reference takes at least a byte, so a tree that points to
        // each container once has enough, while containers shared over and over, which would
        // multiply at each level, run out.
        budget_ = b_.size() + 1;
        inProgress_.assign(count, false);
        Plist out;
        if (!object(top, 0, out)) return std::nullopt;
        return out;
    }

private:
    bool uint(std::uint64_t at, int n, std::uint64_t& v) const {
        if (at > b_.size() || std::uint64_t(n) > b_.size() - at) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | std::uint8_t(b_[std::size_t(at) + std::size_t(i)]);
        return true;
    }

    bool offsetOf(std::uint64_t index, std::uint64_t& at) const {
        if (index >= count_) return false;
        if (!uint(table_ + index * std::uint64_t(offsetSize_), offsetSize_, at)) return false;
        // Objects lie between the eight-byte header and the table, which is why object() and
        // length() can read the marker byte at `at` without a test of their own.
        return at >= 8 && at < table_;
    }

    // The count of a container or string at `at` (its marker byte); `body` is where its
    // contents start.
    bool length(std::uint64_t at, std::uint64_t& n, std::uint64_t& body) const {
        const unsigned low = std::uint8_t(b_[std::size_t(at)]) & 0x0F;
        if (low != 0x0F) {
            n = low;
            body = at + 1;
            return true;
        }
        if (at + 1 >= table_) return false;
        const unsigned m = std::uint8_t(b_[std::size_t(at + 1)]);
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return false;
        const int size = 1 << (m & 0x0F);
        if (!uint(at + 2, size, n)) return false;
        body = at + 2 + std::uint64_t(size);
        return true;
    }

    bool fits(std::uint64_t body, std::uint64_t n, std::uint64_t unit) const {
        if (body > table_) return false;
        // n comes straight from the file, so n × unit could overflow; callers multiply only after
        // this has passed.
        return unit == 0 || n <= (table_ - body) / unit;
    }

    bool object(std::uint64_t index, int depth, Plist& out) {
        // The top object is at depth 0, so 64 levels of nesting below it still read and the next
        // is refused.
        if (depth > kMaxDepth || budget_ == 0) return false;
        --budget_;
        std::uint64_t at = 0;
        if (!offsetOf(index, at)) return false;
        const unsigned m = std::uint8_t(b_[std::size_t(at)]);
        switch (m >> 4) {
        case 0x0:
            if (m == 0x08 || m == 0x09) out = Plist(m == 0x09);
            else if (m == 0x00) out = Plist();
            else return false;
            return true;
        case 0x1: {
            const unsigned p = m & 0x0F;
            if (p > 4) return false;
            const int n = 1 << p;
            std::uint64_t v = 0;
            // A 16-byte integer keeps its low eight bytes.
            if (!uint(at + 1 + (n == 16 ? 8 : 0), n == 16 ? 8 : n, v)) return false;
            // Shorter integers are not sign-extended: FF in one byte reads as 255, and only the
            // forms of eight bytes or more can come out negative.
            out = Plist(std::int64_t(v));
            return true;
        }
        case 0x2:
        case 0x3: {
            const unsigned p = m & 0x0F;
            // 0x33, a date, is the one marker of its group accepted, and it comes back as a plain
            // real, so writing it again gives 0x23.
            if ((m >> 4) == 0x3 && m != 0x33) return false;
            std::uint64_t v = 0;
            if (p == 2) {
                if (!uint(at + 1, 4, v)) return false;
                out = Plist(double(std::bit_cast<float>(std::uint32_t(v))));
            } else if (p == 3) {
                if (!uint(at + 1, 8, v)) return false;
                out = Plist(std::bit_cast<double>(v));
            } else {
                return false;
            }
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            std::uint64_t n = 0, body = 0;
            const bool wide = (m >> 4) == 0x6;
            if (!length(at, n, body) || !fits(body, n, wide ? 2 : 1)) return false;
            const std::string_view raw = b_.substr(std::size_t(body), std::size_t(n * (wide ? 2 : 1)));
            if ((m >> 4) == 0x4) {
                out = Plist(PlistData{std::string(raw)});
            } else if (!wide) {
                out = Plist(std::string(raw));
            } else {
                std::u16string u(std::size_t(n), u'\0');
                for (std::size_t i = 0; i < n; ++i)
                    u[i] = char16_t((std::uint8_t(raw[2 * i]) << 8) | std::uint8_t(raw[2 * i + 1]));
                out = Plist(QString::fromUtf16(u.data(), qsizetype(u.size())).toStdString());
            }
            return true;
        }
        // A set (0xC) is read as an array.
        case 0xA:
        case 0xC:
        case 0xD: {
            const bool isDict = (m >> 4) == 0xD;
            std::uint64_t n = 0, body = 0;
            if (!length(at, n, body) || !fits(body, n, std::uint64_t(refSize_) * (isDict ? 2 : 1))) return false;
            if (inProgress_[index]) return false;  // a container inside itself
            // Marked only while its members are being read, so two siblings may still refer to the
            // same container.
            inProgress_[index] = true;
            bool ok = isDict ? dictionary(body, n, depth, out) : list(body, n, depth, out);
            inProgress_[index] = false;
            return ok;
        }
        default:
            return false;
        }
    }

    bool ref(std::uint64_t at, std::uint64_t& r) const { return uint(at, refSize_, r); }

    bool list(std::uint64_t body, std::uint64_t n, int depth, Plist& out) {
        PlistArray a;
        a.reserve(std::size_t(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t r = 0;
            if (!ref(body + i * std::uint64_t(refSize_), r)) return false;
            a.emplace_back();
            if (!object(r, depth + 1, a.back())) return false;
        }
        out = Plist(std::move(a));
        return true;
    }

    bool dictionary(std::uint64_t body, std::uint64_t n, int depth, Plist& out) {
        PlistDict d;
        d.reserve(std::size_t(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t kr = 0, vr = 0;
            // Value references start after all n keys: with n = 3 and one-byte references, entry 1
            // has its key at body + 1 and its value at body + 4.
            if (!ref(body + i * std::uint64_t(refSize_), kr) || !ref(body + (n + i) * std::uint64_t(refSize_), vr))
                return false;
            Plist key;
            if (!object(kr, depth + 1, key) || !key.string()) return false;
            d.emplace_back(std::move(*std::get_if<std::string>(&key.value)), Plist());
            if (!object(vr, depth + 1, d.back().second)) return false;
        }
        out = Plist(std::move(d));
        return true;
    }

    // Only a view: the bytes must outlive the Reader, while the tree it returns holds its own
    // copies.
    std::string_view b_;
    int offsetSize_ = 0, refSize_ = 0;
    std::uint64_t count_ = 0, table_ = 0, budget_ = 0;
    std::vector<bool> inProgress_;
};

}  // namespace

std::string writeBinaryPlist(const Plist& root) {
    Writer w(countObjects(root));
    const std::uint64_t top = w.add(root);
    return w.finish(top);
}

std::optional<Plist> readBinaryPlist(std::string_view bytes) { return Reader(bytes).read(); }

}  // namespace k58
