#include "edit/photo_url.h"

#include <QUrl>

namespace k58 {

QUrl fileOnly(const QUrl& url) {
    return url.hasFragment() ? url.adjusted(QUrl::RemoveFragment) : url;
}

long long copyNumber(const QUrl& url) {
    if (!url.hasFragment()) return 0;
    QString fragment = url.fragment(QUrl::FullyDecoded);
    if (!fragment.startsWith(QLatin1String("copy-"))) return 0;
    QStringView digits = QStringView(fragment).mid(5);
    // Digits only, with an optional sign, as the number reader of the catalogue takes them.
    bool ok = false;
    long long n = digits.toLongLong(&ok, 10);
    if (!ok || digits.isEmpty() || digits.front().isSpace() || digits.back().isSpace()) return 0;
    return n;
}

}  // namespace k58
