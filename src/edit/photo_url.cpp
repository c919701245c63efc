#include "edit/photo_url.h"
#include "edit/photo_name.h"

#include "platform/text_number.h"

#include <QString>
#include <QUrl>

namespace k58 {

std::string photoFileName(const QUrl& url) { return fileOnly(url).fileName().toStdString(); }

QUrl fileOnly(const QUrl& url) {
    if (!url.hasFragment()) return url;
    QUrl bare = url.adjusted(QUrl::RemoveFragment);
    return bare.isValid() ? bare : url;
}

long long copyNumber(const QUrl& url) {
    if (!url.hasFragment()) return 0;
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    if (!fragment.startsWith(QLatin1String("copy-"))) return 0;
    return parseDecimalInteger(fragment.mid(5).toStdString()).value_or(0);
}

QUrl withCopy(const QUrl& url, long long n) {
    QUrl copy = fileOnly(url);
    if (n != 0) copy.setFragment(QStringLiteral("copy-") + QString::number(n));
    return copy.isValid() ? copy : url;
}

}  // namespace k58
