// The catalogue key of a photo and its way back to the photo's URL.
#include "edit/edit_store.h"
#include "edit/key_memo.h"

#include "edit/photo_url.h"
#include "platform/file_url.h"
#include "platform/name_text.h"
#include "platform/text_number.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>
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
// A photo list hands the same shared URL data from list to list, so that data's address is
// looked up first (hashing and comparing a URL by its parts costs far more); the memo holds
// a copy of each URL it saw by address, which keeps the address from being reused for
// another URL, and a holder changing its copy detaches from it.
struct KeyMemo {
    static constexpr std::size_t bound = 250000;
    // Shared for lookups: a long list's keys are looked up in slices on several threads at once.
    std::shared_mutex lock;
    std::unordered_map<QUrl, std::string, UrlHash> keys;
    struct Held {
        QUrl url;
        std::string key;
    };
    std::unordered_map<const void*, Held> byData;
    // Each new list brings new data: the URLs of lists gone are let go once past the bound.
    void remember(const void* data, const QUrl& url, std::string key) {
        if (byData.size() > bound) {
            // Letting a quarter of a million URLs go takes a while: not on the asking thread.
            std::thread([gone = std::move(byData)]() mutable { gone.clear(); }).detach();
            byData = {};
        }
        byData.try_emplace(data, Held{url, std::move(key)});
    }
};

const void* dataOf(const QUrl& url) { return const_cast<QUrl&>(url).data_ptr(); }

KeyMemo& memo() {
    static auto* m = new KeyMemo;  // never destroyed: keys may be asked for until the process ends
    return *m;
}

// The catalogue's text holds only UTF-8: a path with other bytes (a Latin-1 name) is kept as
// its percent-encoded file URL, "file:///…caf%E9.jpg", which no path's key can be.
constexpr std::string_view kEncodedKey = "file://";

std::string computeKey(const QUrl& photo) {
    const QUrl file = fileOnly(photo);
    std::string key = QDir::cleanPath(file.toLocalFile()).toStdString();
    if (key.find("\xEF\xBF\xBD") != std::string::npos)  // U+FFFD, for a byte that is no UTF-8
        if (const std::string path = pathOfUrl(file); !isValidUtf8(path) && path.starts_with('/'))
            key = urlOfPath(cleanPathBytes(path)).toEncoded().toStdString();
    if (long long n = copyNumber(photo); n >= 1) key += "#copy-" + std::to_string(n);
    return key;
}

// A key the URL made of it gives back unchanged: an absolute, clean path of plain printable
// ASCII, no copy. Other keys (a copy's, a path ".." would shorten) are left to be worked out.
bool plainKey(std::string_view key) {
    if (key.size() < 2 || key.front() != '/' || key.back() == '/' || key.find('#') != std::string_view::npos) return false;
    // One pass: printable ASCII, and no segment that is empty, "." or "..".
    std::size_t segment = 0;  // where the current segment starts
    for (std::size_t i = 1; i <= key.size(); ++i) {
        if (i < key.size()) {
            const char c = key[i];
            if (c < 0x20 || c >= 0x7f) return false;
            if (c != '/') continue;
        }
        const std::string_view part = key.substr(segment + 1, i - segment - 1);
        if (part.empty() || part == "." || part == "..") return false;
        segment = i;
    }
    return true;
}

// The file URL of a plain key without "%": a copy of a file URL made once, its path set as
// it stands. QUrl::fromLocalFile gives the same URL, but checks the scheme and escapes "%"
// each time, which costs about twice as much over a list of tens of thousands. One copy a
// thread: the threads making a list's URLs together counted the references of one shared
// copy, each count a trip of its line between cores, for more than half of the time.
QUrl plainFileUrl(std::string_view key) {
    static thread_local const QUrl file = QUrl::fromLocalFile(QStringLiteral("/"));
    QUrl url = file;
    url.setPath(QString::fromUtf8(key.data(), qsizetype(key.size())), QUrl::TolerantMode);
    return url;
}

}  // namespace

std::string LibraryStore::key(const QUrl& photo) {
    KeyMemo& m = memo();
    const void* data = dataOf(photo);
    std::optional<std::string> known;
    {
        std::shared_lock guard(m.lock);
        if (data)
            if (auto it = m.byData.find(data); it != m.byData.end()) return it->second.key;
        if (auto it = m.keys.find(photo); it != m.keys.end()) {
            if (!data) return it->second;
            known = it->second;
        }
    }
    if (known) {
        std::lock_guard guard(m.lock);
        m.remember(data, photo, *known);
        return *known;
    }
    std::string key = computeKey(photo);
    std::lock_guard guard(m.lock);
    if (m.keys.size() > KeyMemo::bound) m.keys.clear();
    m.keys.emplace(photo, key);
    if (data) m.remember(data, photo, key);
    return key;
}

QUrl LibraryStore::url(std::string_view key) {
    QUrl url = unlearntUrl(key);
    // Lists of keys (found photos, collections) become URLs whose keys are asked for at
    // once: the memo learns them now, by the URL's data.
    if (plainKey(key))
        if (const void* data = dataOf(url)) {
            KeyMemo& m = memo();
            std::lock_guard guard(m.lock);
            m.remember(data, url, std::string(key));
        }
    return url;
}

void learnKeys(const std::vector<QUrl>& urls, const std::vector<std::string>& keys, std::size_t count) {
    KeyMemo& m = memo();
    std::lock_guard guard(m.lock);
    for (std::size_t i = 0; i < urls.size() && i < keys.size() && i < count; ++i)
        if (const void* data = dataOf(urls[i])) m.remember(data, urls[i], keys[i]);
}

QUrl unlearntUrl(std::string_view key) {
    auto fileUrl = [](std::string_view path) {
        if (path.starts_with(kEncodedKey)) return QUrl::fromEncoded(QByteArray(path.data(), qsizetype(path.size())), QUrl::StrictMode);
        return QUrl::fromLocalFile(QString::fromUtf8(path.data(), qsizetype(path.size())));
    };
    // "#copy-" only ever ends a key; the last one is the suffix, unless a folder follows it.
    auto at = key.rfind("#copy-");
    if (at == std::string_view::npos)
        return plainKey(key) && key.find('%') == std::string_view::npos ? plainFileUrl(key) : fileUrl(key);
    std::string_view rest = key.substr(at + 6);
    if (rest.find('/') != std::string_view::npos) return fileUrl(key);
    QUrl file = fileUrl(key.substr(0, at));
    long long n = parseDecimalInteger(rest).value_or(0);
    return n >= 1 ? withCopy(file, n) : file;
}

}  // namespace k58
