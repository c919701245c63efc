#pragma once
// File URLs that keep a name's bytes. A name that is not UTF-8 text (a Latin-1 name from an
// old camera card, a Windows share mounted as iso8859-1, an archive unpacked by Info-ZIP)
// loses its bytes in Qt, which decodes a local path as UTF-8 and puts U+FFFD in their place:
// QUrl::fromLocalFile, toLocalFile, QFile::decodeName and QCoreApplication::arguments then
// name no file there is. These keep such bytes percent-encoded in the URL, as file managers
// write it ("file:///card/caf%E9.jpg"); a UTF-8 path gives exactly what Qt's own functions give.
// The name shown to the user (QUrl::fileName, toString) still shows U+FFFD for such bytes.
#include <filesystem>
#include <string>
#include <string_view>

class QFile;
class QUrl;

namespace k58 {

// The file URL of a local path, as QUrl::fromLocalFile makes it of UTF-8 text; any other
// bytes are kept percent-encoded.
QUrl urlOfPath(const std::filesystem::path& path);

// The local file a URL names, its bytes as they are: what QUrl::toLocalFile gives, as UTF-8,
// unless a percent-encoded byte of the URL is no UTF-8 text. Empty for a URL that is not a
// local file; the fragment and query are no part of it.
std::filesystem::path pathOfUrl(const QUrl& url);

// A path as text a JSON store can hold: the path itself when it is UTF-8 text, else its file
// URL with the other bytes percent-encoded ("file:///card/d%E9p%F4t"), as the catalogue's key
// of such a photo is written; no path that is UTF-8 text starts with "file://" (they start
// with "/").
std::string storedPathText(const std::filesystem::path& path);

// The path stored text names: such a URL decoded to its bytes, any other text as it is (a
// plain path, as stores have always held).
std::filesystem::path pathOfStoredText(std::string_view text);

// Opens a local file for reading by its bytes, as they are: QFile's own names take UTF-8 text.
// False, and `file` left closed, when it can't be opened.
bool openForReading(QFile& file, const std::filesystem::path& path);

// A path with "." and ".." resolved and doubled "/" made one, as QDir::cleanPath does, on
// any bytes.
std::string cleanPathBytes(std::string_view path);

// The name of a file without its last extension ("a.tar" of "a.tar.gz"), as
// QFileInfo::completeBaseName gives it, on any bytes.
std::string completeBaseNameBytes(const std::filesystem::path& file);

}  // namespace k58
