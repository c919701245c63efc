#pragma once
// The library's filter and the list of photos that pass it: what the grid and the strip show,
// and what stepping, culling and prefetching walk through.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QUrl>

#include "edit/enums.h"
#include "edit/photo_meta.h"
#include "library/photo_item.h"

namespace k58 {

struct CatalogueChange;
struct LibraryData;

enum class FlagFilter : std::uint8_t { all, picks, notRejected, rejected };
enum class KindFilter : std::uint8_t { all, raw, photos, videos };

template <> struct EnumNames<FlagFilter> {
    static constexpr std::array<const char*, 4> raw{"all", "picks", "notRejected", "rejected"};
    static constexpr std::array<const char*, 4> label{"All", "Picks", "Not rejected", "Rejected"};
};
template <> struct EnumNames<KindFilter> {
    static constexpr std::array<const char*, 4> raw{"all", "raw", "photos", "videos"};
    static constexpr std::array<const char*, 4> label{"Everything", "RAW only", "Photos", "Videos"};
};

constexpr std::string_view title(FlagFilter f) { return label(f); }
constexpr std::string_view title(KindFilter k) { return label(k); }

struct LibraryFilter {
    std::int64_t minRating = 0;
    FlagFilter flag = FlagFilter::all;
    bool editedOnly = false;
    KindFilter kind = KindFilter::all;
    bool bestOnly = false;    // hide photos their culling marked as not the best of their stack
    bool hideBlurry = false;  // hide photos their culling marked as blurred
    std::optional<ColourLabel> label;

    // Whether the filter hides anything.
    bool isActive() const { return *this != LibraryFilter{}; }
    friend bool operator==(const LibraryFilter&, const LibraryFilter&) = default;
};

// The key the visible list is memoised under.
struct VisibleStamp {
    std::int64_t revision = 0;
    LibraryFilter filter;
    std::string search;  // trimmed
    friend bool operator==(const VisibleStamp&, const VisibleStamp&) = default;
};

// What the filter reads of a photo's culling result.
struct CullMarks {
    bool best = true;     // the best of its stack
    bool blurry = false;  // judged blurred
};

// What the visible list reads beyond the photos and the catalogue, by index into the photos;
// any of them may be left empty (no photo edited, none analysed, no search index).
struct VisibleContext {
    std::function<bool(std::size_t)> edited;
    std::function<std::optional<CullMarks>(std::size_t)> cull;
    std::function<bool(std::size_t, const QString& search)> contentMatches;
};

// The visible list of one photo list. The photos are given once per list; the facts that only
// change with the list (keys, kinds, names) are worked out then, the marks once per revision,
// so a change of the filter alone is one pass over plain values.
class VisiblePhotos {
public:
    VisiblePhotos() = default;
    // Its key index holds views of its own keys.
    VisiblePhotos(const VisiblePhotos&) = delete;
    VisiblePhotos& operator=(const VisiblePhotos&) = delete;
    // The photos are read again by the first filter that needs their names or kinds, not
    // copied (a found list runs to tens of thousands): `photos` must outlive this list and
    // hold the same photos until the next setPhotos.
    void setPhotos(const std::vector<PhotoItem>& photos);
    // The same, with the photos' catalogue keys in order as the caller has them already.
    void setPhotos(const std::vector<PhotoItem>& photos, std::vector<std::string> keys);
    void setPhotos(const std::vector<PhotoItem>& photos, std::shared_ptr<const std::vector<std::string>> keys);
    // The window's list, shared rather than pointed at; a list made of keys takes them as its
    // keys unless others are offered, so its photos are made only as a filter asks for them.
    void setPhotoList(const PhotoList& photos);
    // Keys the next setPhotos(photos) takes instead of working them out when it is given as
    // many photos; given by the one who sets that list, and taken back (none) right after.
    // Shared, never changed: a list made of a source's paths holds them as its keys.
    void offerKeys(std::shared_ptr<const std::vector<std::string>> keys) { offered_ = std::move(keys); }
    std::size_t size() const { return keys_->size(); }
    // The catalogue key of the photo at an index, and each index a key is listed at, ascending.
    const std::string& key(std::size_t i) const { return (*keys_)[i]; }
    // All of them, unchanged while this list is set: for work beside the window.
    const std::shared_ptr<const std::vector<std::string>>& keys() const { return keys_; }
    // Whether the key index is made (it is at the first lookup of a key).
    bool keysIndexed() const { return !slots_.empty() || keys_->empty(); }
    template <class Fn>
    void eachIndexOf(std::string_view key, Fn fn) const {
        for (std::uint32_t i = firstIndexOf(key); i != kNone; i = nextOfKey_[i]) fn(std::size_t(i));
    }

    // The indices of the photos that pass the filter and the search text (spaces and tabs at
    // its ends removed), ascending. Every index for a neutral filter and an empty search;
    // otherwise memoised under (revision, filter, search): the caller raises the revision
    // whenever the photos' marks, edits or culling results may have changed. The catalogue is
    // read only when the stamp changed. The list stays valid until the next call.
    const std::vector<int>& indices(std::int64_t revision, const LibraryFilter& filter, std::string_view search,
                                    const LibraryData& library, const VisibleContext& context = {});

    // Takes a commit of the catalogue into the marks at once, for the photos it touched, and
    // counts them as read at `revision`: the next indices() at that revision is only the pass.
    // A commit that replaced the catalogue is left to the next indices(), which reads it all.
    void applyChange(const CatalogueChange& change, std::int64_t revision, const LibraryData& library);
    // The revision the marks were last read at; a change is taken in only onto marks that
    // were current just before it.
    std::optional<std::int64_t> marksRevision() const { return marksRevision_; }
    // The stamp the memoised list was worked out under; none before the first filtered list.
    const std::optional<VisibleStamp>& stamp() const { return stamp_; }

private:
    struct Marks {
        int rating = 0;
        int flag = 0;
        ColourLabel label = ColourLabel::none;
        bool edited = false;
        bool notBest = false;
        bool blurry = false;
    };
    void restart(std::shared_ptr<const std::vector<std::string>> keys, std::size_t count);
    void refreshMarks(std::int64_t revision, const LibraryData& library, const VisibleContext& context);
    void readMeta(std::size_t i, const LibraryData& library);
    void setMeta(std::size_t i, const PhotoMeta* meta);
    // Made at the first lookup: a list shown and left again is never indexed.
    void indexKeys() const;
    std::uint32_t firstIndexOf(std::string_view key) const;
    void readFacts();  // the names and kinds, once per list
    void refreshTexts(const LibraryData& library);

    const PhotoItem& photo(std::size_t i) const { return photos_ ? (*photos_)[i] : list_[i]; }
    const std::vector<PhotoItem>* photos_ = nullptr;  // or else the list
    PhotoList list_;
    std::shared_ptr<const std::vector<std::string>> offered_;
    std::vector<QString> names_;
    std::shared_ptr<const std::vector<std::string>> keys_ = std::make_shared<const std::vector<std::string>>();
    // Each key's first index in the list, in an open-addressed table of indices into `keys_`
    // (a node per key took longer than the rest of a new list of tens of thousands), and for
    // each index the next one of the same key (a photo listed twice).
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t first = kNone;
        std::uint32_t hash = 0;  // the key's hash, high bits: most probes that miss compare no text
    };
    mutable std::vector<Slot> slots_;  // a power of two, at most half full; empty until indexed
    mutable std::vector<std::uint32_t> nextOfKey_;
    std::vector<std::uint8_t> kinds_;  // bit 0 raw, bit 1 video
    std::vector<int> all_;

    std::optional<std::int64_t> marksRevision_;
    std::vector<Marks> marks_;
    std::optional<std::int64_t> textsRevision_;
    std::vector<QString> texts_;  // each photo's searchable texts, joined and case-folded

    std::optional<VisibleStamp> stamp_;
    std::vector<int> visible_;
};

}  // namespace k58
