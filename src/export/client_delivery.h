#pragma once
// Client picks matched from a pasted list of file names, and the delivery folder: its name,
// its note and its zip.
#include <filesystem>
#include <string>
#include <vector>

#include <QUrl>

class QDate;
class QLocale;

namespace k58 {

struct PickMatch {
    std::vector<QUrl> found;            // each photo once, in the order first named
    std::vector<std::string> missing;   // names that matched nothing, repeats kept
};

// Longest list of picks read; a longer clipboard is cut there.
inline constexpr std::size_t maxPickText = 1 << 20;

// Splits the text at line ends, commas, semicolons and tabs, trims white space, then the
// marks • - * · " ', then white space again, and matches each name ignoring case against the
// photos (virtual copies left out): the whole file name (the last such photo), else the
// name's stem (the first photo of that stem), else the name's own stem against the stems.
PickMatch matchPicks(const std::string& text, const std::vector<QUrl>& photos);

// "Flagged 2 client picks; not found: a, b, c, d…" (the first four missing names).
std::string picksToast(std::size_t flagged, const std::vector<std::string>& missing);

// "Client – 12-14-2025": the client (or "Delivery"), an en dash and the date in the locale's
// short numeric form with a four-digit year, "/" and ":" made "-", trimmed. One folder name.
std::string deliveryFolderName(const std::string& client, const QDate& date, const QLocale& locale);

// The note a new delivery starts from, with {client}, {count} and {shoot}.
extern const char* const defaultDeliveryNote;

// Every occurrence of `token` in `text` replaced by `value`.
std::string filled(std::string text, const std::string& token, const std::string& value);

// "Delivered 12 photos. The note is on the clipboard." — and when nothing was written,
// "Nothing was delivered: every export failed." The clipboard sentence only when the note
// was put there.
std::string deliveryToast(std::size_t written, bool noteOnClipboard);

}  // namespace k58
