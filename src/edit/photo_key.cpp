// The catalogue key of a photo and its way back to the photo's URL.
#include "edit/edit_store.h"

#include "edit/photo_url.h"
#include "platform/text_number.h"

#include <mutex>
#include <unordered_map>

#include <QDir>
#include <QUrl>

namespace k58 {
namespace {

struct UrlHash {
    std::size_t operator()(const QUrl& url) const noexcept { return qHash(url); }
};

// Keys are asked for many times per photo (every filter pass, cell and badge), from any
// thread. The memo is emptied whole once it passes its bound instead of ageing entries.
struct KeyMemo {
    static constexpr std::size_t bound = 250000;
    std::mutex lock;
    std::unordered_map<QUrl, std::string, UrlHash> keys;
};

KeyMemo& memo() {
    static auto* m = new KeyMemo;  // never destroyed: keys may be asked for until the process ends
    return *m;
}

std::string computeKey(const QUrl& photo) {
    std::string key = QDir::cleanPath(fileOnly(photo).toLocalFile()).toStdString();
    if (long long n = copyNumber(photo); n >= 1) key += "#copy-" + std::to_string(n);
    return key;
}

}  // namespace

std::string LibraryStore::key(const QUrl& photo) {
    KeyMemo& m = memo();
    {
        std::lock_guard guard(m.lock);
        if (auto it = m.keys.find(photo); it != m.keys.end()) return it->second;
    }
    std::string key = computeKey(photo);
    std::lock_guard guard(m.lock);
    if (m.keys.size() > KeyMemo::bound) m.keys.clear();
    m.keys.emplace(photo, key);
    return key;
}

QUrl LibraryStore::url(std::string_view key) {
    auto fileUrl = [](std::string_view path) { return QUrl::fromLocalFile(QString::fromUtf8(path.data(), qsizetype(path.size()))); };
    // "#copy-" only ever ends a key; the last one is the suffix, unless a folder follows it.
    auto at = key.rfind("#copy-");
    if (at == std::string_view::npos) return fileUrl(key);
    std::string_view rest = key.substr(at + 6);
    if (rest.find('/') != std::string_view::npos) return fileUrl(key);
    QUrl file = fileUrl(key.substr(0, at));
    long long n = parseDecimalInteger(rest).value_or(0);
    return n >= 1 ? withCopy(file, n) : file;
}

}  // namespace k58
