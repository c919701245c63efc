#include "edit/photo_url.h"

#include <QString>
#include <QUrl>

#include <limits>

namespace k58 {

namespace {

// An optional sign and one or more ASCII digits, nothing else, within long long.
bool parseSignedDecimal(QStringView text, long long& out) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) return false;
    // Accumulate toward the negative end, which holds one value more than the positive.
    const long long min = std::numeric_limits<long long>::min();
    long long value = 0;
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9') return false;
        int digit = ch.unicode() - u'0';
        if (value < (min + digit) / 10) return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == min) return false;
        value = -value;
    }
    out = value;
    return true;
}

}  // namespace

QUrl fileOnly(const QUrl& url) {
    if (!url.hasFragment()) return url;
    QUrl bare = url.adjusted(QUrl::RemoveFragment);
    return bare.isValid() ? bare : url;
}

long long copyNumber(const QUrl& url) {
    if (!url.hasFragment()) return 0;
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    if (!fragment.startsWith(QLatin1String("copy-"))) return 0;
    long long n = 0;
    return parseSignedDecimal(QStringView(fragment).mid(5), n) ? n : 0;
}

QUrl withCopy(const QUrl& url, long long n) {
    QUrl copy = fileOnly(url);
    if (n != 0) copy.setFragment(QStringLiteral("copy-") + QString::number(n));
    return copy.isValid() ? copy : url;
}

}  // namespace k58
