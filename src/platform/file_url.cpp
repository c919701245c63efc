#include "platform/file_url.h"

#include "platform/name_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace k58 {

namespace {

// Latin-1 maps each byte to one character and back: Qt's path functions, which only look at
// "/" and ".", then work on any bytes.
QString byteChars(std::string_view bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }
std::string charBytes(const QString& chars) { return chars.toLatin1().toStdString(); }

}  // namespace

QUrl urlOfPath(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (isValidUtf8(bytes)) return QUrl::fromLocalFile(QString::fromStdString(bytes));
    // "//" would start a host's name; on Linux it is the same folder as "/".
    std::string_view rest = bytes;
    while (rest.starts_with("//")) rest.remove_prefix(1);
    const QByteArray encoded = QByteArray(rest.data(), qsizetype(rest.size())).toPercentEncoding("/");
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

std::filesystem::path pathOfUrl(const QUrl& url) {
    QString local = url.toLocalFile();
    // Only a byte that is no UTF-8 decodes to U+FFFD: the plain case costs one scan.
    if (!local.contains(QChar(QChar::ReplacementCharacter))) return local.toStdString();
    const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (isValidUtf8(std::string_view(raw.constData(), std::size_t(raw.size())))) return local.toStdString();  // its own U+FFFD
    std::string out;
    if (const QString host = url.host(QUrl::FullyDecoded); !host.isEmpty()) {
        out = "//" + host.toStdString();
        if (!raw.startsWith('/')) out += '/';
    }
    out.append(raw.constData(), std::size_t(raw.size()));
    return out;
}

std::string storedPathText(const std::filesystem::path& path) {
    if (isValidUtf8(path.native())) return path.native();
    return urlOfPath(path).toEncoded().toStdString();
}

std::filesystem::path pathOfStoredText(std::string_view text) {
    if (!text.starts_with("file://")) return std::filesystem::path(text);
    const QUrl url = QUrl::fromEncoded(QByteArray(text.data(), qsizetype(text.size())), QUrl::StrictMode);
    const std::filesystem::path path = url.isValid() ? pathOfUrl(url) : std::filesystem::path();
    return path.empty() ? std::filesystem::path(text) : path;
}

bool openForReading(QFile& file, const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

std::string cleanPathBytes(std::string_view path) { return charBytes(QDir::cleanPath(byteChars(path))); }

std::string completeBaseNameBytes(const std::filesystem::path& file) {
    return charBytes(QFileInfo(byteChars(file.native())).completeBaseName());
}

}  // namespace k58
