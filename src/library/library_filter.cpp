#include "library/library_filter.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "platform/codec.h"
#include "platform/parallel.h"
#include "platform/video.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace k58 {
namespace {

std::string_view trimmedLibraryFilter(std::string_view s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

constexpr std::uint8_t rawBit = 1, videoBit = 2;

// Joins a photo's texts so one containment test covers them all; the separator cannot be
// typed, so no match runs across two texts.
constexpr QChar separator(0x1F);

}  // namespace

void VisiblePhotos::setPhotos(const std::vector<PhotoItem>& photos) {
    if (offered_ && !offered_->empty() && offered_->size() == photos.size()) return setPhotos(photos, std::move(offered_));
    std::vector<std::string> keys(photos.size());
    // In slices across the pool: a found list of tens of thousands took several frames on one
    // thread.
    constexpr std::size_t perTask = 2048;
    parallelFor((photos.size() + perTask - 1) / perTask, [&](std::size_t task) {
        for (std::size_t i = task * perTask; i < std::min(photos.size(), (task + 1) * perTask); ++i)
            keys[i] = LibraryStore::key(photos[i].url);
    });
    setPhotos(photos, std::move(keys));
}

void VisiblePhotos::setPhotoList(const PhotoList& photos) {
    std::shared_ptr<const std::vector<std::string>> keys = photos.keys();
    if (offered_ && !offered_->empty() && offered_->size() == photos.size()) keys = std::move(offered_);
    if (!keys || keys->size() != photos.size()) {
        // A list of photos: its keys are worked out, its items read where the list keeps them.
        setPhotos(photos.items());
        list_ = photos;
        return;
    }
    restart(std::move(keys), photos.size());
    photos_ = nullptr;
    list_ = photos;
}

void VisiblePhotos::setPhotos(const std::vector<PhotoItem>& photos, std::vector<std::string> keys) {
    setPhotos(photos, std::make_shared<const std::vector<std::string>>(std::move(keys)));
}

void VisiblePhotos::setPhotos(const std::vector<PhotoItem>& photos, std::shared_ptr<const std::vector<std::string>> keys) {
    restart(std::move(keys), photos.size());
    photos_ = photos.empty() ? nullptr : &photos;
    list_ = {};
}

void VisiblePhotos::restart(std::shared_ptr<const std::vector<std::string>> keys, std::size_t count) {
    offered_.reset();
    slots_.clear();
    nextOfKey_.clear();
    // Names and kinds wait for the first filter that asks for them: an unfiltered list needs
    // only its keys.
    names_.clear();
    kinds_.clear();
    keys_ = keys ? std::move(keys) : std::make_shared<const std::vector<std::string>>();
    all_.resize(count);
    std::iota(all_.begin(), all_.end(), 0);
    marksRevision_.reset();
    textsRevision_.reset();
    stamp_.reset();
}

void VisiblePhotos::readFacts() {
    const std::size_t n = keys_->size();
    if (names_.size() == n) return;
    names_.assign(n, QString());
    kinds_.assign(n, 0);
    constexpr std::size_t perTask = 2048;
    parallelFor((n + perTask - 1) / perTask, [&](std::size_t task) {
        for (std::size_t i = task * perTask; i < std::min(n, (task + 1) * perTask); ++i) {
            const PhotoItem& item = photo(i);
            names_[i] = QString::fromStdString(item.name());
            std::filesystem::path file = fileOnly(item.url).toLocalFile().toStdString();
            kinds_[i] = std::uint8_t((isRawFileName(file) ? rawBit : 0) | (Video::isVideo(file) ? videoBit : 0));
        }
    });
}

void VisiblePhotos::readMeta(std::size_t i, const LibraryData& library) {
    auto it = library.meta.find((*keys_)[i]);
    setMeta(i, it == library.meta.end() ? nullptr : &it->second);
}

void VisiblePhotos::setMeta(std::size_t i, const PhotoMeta* meta) {
    Marks& m = marks_[i];
    if (!meta) {
        m.rating = 0;
        m.flag = 0;
        m.label = ColourLabel::none;
    } else {
        m.rating = meta->rating;
        m.flag = meta->flag;
        m.label = fromRawValue<ColourLabel>(meta->label).value_or(ColourLabel::none);
    }
}

void VisiblePhotos::indexKeys() const {
    if (!slots_.empty() || keys_->empty()) return;
    std::size_t size = 16;
    while (size < 2 * keys_->size()) size *= 2;
    slots_.assign(size, Slot{});
    nextOfKey_.assign(keys_->size(), kNone);
    const std::size_t mask = size - 1;
    // From the last index down, so each key's chain runs in ascending order.
    for (std::size_t i = keys_->size(); i-- > 0;) {
        const std::size_t h = std::hash<std::string_view>{}((*keys_)[i]);
        const auto high = std::uint32_t(h >> 32);
        for (std::size_t at = h & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.first == kNone) {
                slot = Slot{std::uint32_t(i), high};
                break;
            }
            if (slot.hash == high && (*keys_)[slot.first] == (*keys_)[i]) {
                nextOfKey_[i] = std::exchange(slot.first, std::uint32_t(i));
                break;
            }
        }
    }
}

std::uint32_t VisiblePhotos::firstIndexOf(std::string_view key) const {
    indexKeys();
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    const std::size_t h = std::hash<std::string_view>{}(key);
    const auto high = std::uint32_t(h >> 32);
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.first == kNone) return kNone;
        if (slot.hash == high && (*keys_)[slot.first] == key) return slot.first;
    }
}

void VisiblePhotos::refreshMarks(std::int64_t revision, const LibraryData& library, const VisibleContext& context) {
    if (marksRevision_ == revision) return;
    marks_.assign(keys_->size(), Marks{});
    // Most photos of a large list carry no marks: with fewer marked photos than listed ones,
    // the marked ones are found from the catalogue's side.
    if (library.meta.size() < keys_->size()) {
        indexKeys();
        for (const auto& entry : library.meta) eachIndexOf(entry.first, [&](std::size_t i) { setMeta(i, &entry.second); });
    } else {
        for (std::size_t i = 0; i < keys_->size(); ++i) readMeta(i, library);
    }
    if (context.edited || context.cull)
        for (std::size_t i = 0; i < keys_->size(); ++i) {
            Marks& m = marks_[i];
            m.edited = context.edited && context.edited(i);
            auto cull = context.cull ? context.cull(i) : std::nullopt;
            m.notBest = cull && !cull->best;
            m.blurry = cull && cull->blurry;
        }
    marksRevision_ = revision;
}

void VisiblePhotos::applyChange(const CatalogueChange& change, std::int64_t revision, const LibraryData& library) {
    if (!marksRevision_ || change.replaced) return;
    // The key index is made by the first mark looked up: a commit without marks (a photo
    // added to the catalogue) makes none for a list of tens of thousands.
    for (const auto& entry : change.meta) eachIndexOf(entry.first, [&](std::size_t i) { readMeta(i, library); });
    // The search texts follow the marks and facts; they are made again when next searched.
    textsRevision_.reset();
    marksRevision_ = revision;
}

void VisiblePhotos::refreshTexts(const LibraryData& library) {
    if (textsRevision_ == marksRevision_) return;
    texts_.resize(keys_->size());
    for (std::size_t i = 0; i < keys_->size(); ++i) {
        QString text = names_[i];
        if (auto known = library.known.find((*keys_)[i]); known != library.known.end()) {
            text += separator + QString::fromStdString(known->second.camera);
            text += separator + QString::fromStdString(known->second.lens);
            if (known->second.iso >= 1) text += separator + QStringLiteral("ISO ") + QString::number(known->second.iso);
        }
        if (marks_[i].label != ColourLabel::none) text += separator + QString::fromUtf8(title(marks_[i].label).data());
        if (auto meta = library.meta.find((*keys_)[i]); meta != library.meta.end())
            for (const auto& keyword : meta->second.keywords) text += separator + QString::fromStdString(keyword);
        texts_[i] = text.toCaseFolded();
    }
    textsRevision_ = marksRevision_;
}

const std::vector<int>& VisiblePhotos::indices(std::int64_t revision, const LibraryFilter& f, std::string_view search,
                                               const LibraryData& library, const VisibleContext& context) {
    std::string_view q = trimmedLibraryFilter(search);
    if (!f.isActive() && q.empty()) return all_;
    VisibleStamp stamp{revision, f, std::string(q)};
    if (stamp_ == stamp) return visible_;

    readFacts();
    refreshMarks(revision, library, context);
    QString needle, folded;
    if (!q.empty()) {
        refreshTexts(library);
        needle = QString::fromUtf8(q.data(), qsizetype(q.size()));
        folded = needle.toCaseFolded();
    }
    visible_.clear();
    for (std::size_t i = 0; i < keys_->size(); ++i) {
        const Marks& m = marks_[i];
        if (m.rating < f.minRating) continue;
        if (f.label && m.label != *f.label) continue;
        switch (f.flag) {
            case FlagFilter::all: break;
            case FlagFilter::picks: if (m.flag != 1) continue; break;
            case FlagFilter::notRejected: if (m.flag == -1) continue; break;
            case FlagFilter::rejected: if (m.flag != -1) continue; break;
        }
        if (f.editedOnly && !m.edited) continue;
        if (f.bestOnly && m.notBest) continue;
        if (f.hideBlurry && m.blurry) continue;
        switch (f.kind) {
            case KindFilter::all: break;
            case KindFilter::raw: if (!(kinds_[i] & rawBit)) continue; break;
            case KindFilter::photos: if (kinds_[i] & videoBit) continue; break;
            case KindFilter::videos: if (!(kinds_[i] & videoBit)) continue; break;
        }
        // The search index is asked only for photos whose own texts do not match.
        if (!q.empty() && !texts_[i].contains(folded, Qt::CaseSensitive) &&
            !(context.contentMatches && context.contentMatches(i, needle)))
            continue;
        visible_.push_back(int(i));
    }
    stamp_ = std::move(stamp);
    return visible_;
}

}  // namespace k58
