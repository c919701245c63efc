#pragma once
// One photo of the photo list, strip and grid: its file URL, which for virtual copy N
// carries the fragment "copy-N". A photo and each of its copies are distinct items.
#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QHash>
#include <QUrl>

namespace k58 {

struct PhotoItem {
    QUrl url;

    // The file name; for virtual copy N, followed by " (N + 1)": IMG_0042.CR3 (2).
    std::string name() const;

    friend bool operator==(const PhotoItem& a, const PhotoItem& b) { return a.url == b.url; }
};

// The window's photo list: a list of photos that copies share and nobody changes. A list made
// of catalogue keys makes each photo's URL only when it is first asked for (a found list runs
// to tens of thousands, and the grid shows a few dozen); any thread may ask, and a photo is
// made once. Whoever needs every photo at once asks for items(), which makes the rest.
class PhotoList {
public:
    using value_type = PhotoItem;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const PhotoItem&;
    using const_reference = const PhotoItem&;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PhotoItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const PhotoItem*;
        using reference = const PhotoItem&;
        const_iterator() = default;
        const_iterator(const PhotoList* list, std::size_t at) : list_(list), at_(difference_type(at)) {}
        reference operator*() const { return (*list_)[std::size_t(at_)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return (*list_)[std::size_t(at_ + n)]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const PhotoList* list_ = nullptr;
        difference_type at_ = 0;
    };
    using iterator = const_iterator;

    PhotoList() = default;
    PhotoList(std::vector<PhotoItem> items);
    PhotoList(std::initializer_list<PhotoItem> items) : PhotoList(std::vector<PhotoItem>(items)) {}
    // The photos of catalogue keys, those of `made` with a URL as they are, each other one
    // what LibraryStore::url(key) makes of its key, which must be a key that URL gives back.
    static PhotoList ofKeys(std::shared_ptr<const std::vector<std::string>> keys, std::vector<PhotoItem> made = {});

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const PhotoItem& operator[](std::size_t i) const;
    const PhotoItem& at(std::size_t i) const;
    const PhotoItem& front() const { return (*this)[0]; }
    const PhotoItem& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Every photo, made now where it was not yet (in slices across the pool).
    const std::vector<PhotoItem>& items() const;
    operator const std::vector<PhotoItem>&() const { return items(); }
    // Every photo's URL, in order.
    std::vector<QUrl> urls() const;
    // The keys the list was made of; null for a list made of its photos.
    const std::shared_ptr<const std::vector<std::string>>& keys() const;
    // How many photos are made so far (a list of photos counts them all).
    std::size_t madeCount() const;

    friend bool operator==(const PhotoList& a, const PhotoList& b);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::size_t size_ = 0;
};

}  // namespace k58

template <>
struct std::hash<k58::PhotoItem> {
    std::size_t operator()(const k58::PhotoItem& item) const noexcept { return qHash(item.url); }
};
