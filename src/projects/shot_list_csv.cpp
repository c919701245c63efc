/*
 * Turns the bytes of a CSV file into shots and a new shot list. The bytes are decoded to text, the
 * parser hands one row at a time to a callback, and the row handler picks the columns by the
 * header's words and makes one shot per angle. Callbacks answer false to stop, so the shot limit,
 * met while angles are being split, ends the parse as well. The import then checks the count and
 * the stored size before it gives the list back.
 */
#include <algorithm>
#include <functional>
#include <optional>

#include <QString>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include "platform/files.h"
#include "platform/name_text.h"
#include "projects/shot_list_store.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

// Stateless makes a sequence cut off at the end of the bytes an error too; otherwise it would be
// held for a next call, and a text ending in half a character would pass as UTF-8.
std::optional<std::string> strictUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

std::string utf16(std::string_view bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return QString(decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())))).toStdString();
}

// Only the search for the first line uses this wide set; rows end at CR, LF or the pair, so a
// U+2028 inside a row stays in its field.
bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedSpacesTabs(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return s.mid(b, e - b);
}

std::string trimmedSpacesTabs(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Calls `take` with each piece of `text` between any of `separators`, trimmed, empty ones
// left out, until it answers false.
template <class Take>
void forEachPiece(std::string_view text, std::string_view separators, Take take) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (auto piece = trimmedSpacesTabs(text.substr(start, end - start)); !piece.empty() && !take(std::move(piece)))
            return;
        // After the last piece `end` is the text's size, so `start` lands one past it and the loop
        // ends: "a;b" has starts 0, 2 and 4.
        start = end + 1;
    }
}

std::vector<std::string> pieces(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    forEachPiece(text, separators, [&](std::string piece) {
        out.push_back(std::move(piece));
        return true;
    });
    return out;
}

// Spreadsheets write at most this many columns; a row's fields past it are not kept, so a
// line of nothing but delimiters costs no more than a spreadsheet's widest row.
constexpr std::size_t kMostColumns = 16'384;

// 33554432 bytes as "32 MB"; less than a megabyte as "N KB".
std::string sizeText(std::size_t bytes) {
    if (bytes >= readLimit::kMiB) return std::to_string(bytes / readLimit::kMiB) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

// 100000 as "100,000".
std::string countText(std::size_t n) {
    std::string digits = std::to_string(n);
    // Goes from the right, so an insert leaves the places still to come where they were: "1234567"
    // takes commas at 4, then at 1.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

std::string ShotListStore::decodeText(std::string_view bytes) {
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF")) {
        auto rest = bytes.substr(3);
        if (auto text = strictUtf8(rest)) return *text;
        return fromWindows1252(rest);
    }
    if (starts("\xFF\xFE")) return utf16(bytes.substr(2), QStringConverter::Utf16LE);
    if (starts("\xFE\xFF")) return utf16(bytes.substr(2), QStringConverter::Utf16BE);
    if (auto text = strictUtf8(bytes)) return std::string(bytes);
    return fromWindows1252(bytes);
}

namespace {

// Calls `row` with each kept row in file order, until it answers false.
void forEachRow(std::string_view textIn, const std::function<bool(std::vector<std::string>&)>& take) {
    const QString text = QString::fromUtf8(textIn.data(), qsizetype(textIn.size()));

    // The first line that is not empty chooses the delimiter: the most frequent of ";",
    // tab and ",", in that order on a tie; ";" when none occurs.
    QString first;
    for (qsizetype i = 0, start = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineEnd(text[i])) {
            if (i > start) {
                first = text.mid(start, i - start);
                break;
            }
            start = i + 1;
        }
    }
    QChar delimiter = u';';
    qsizetype best = 0;
    for (QChar c : {QChar(u';'), QChar(u'\t'), QChar(u',')}) {
        qsizetype n = first.count(c);
        // Strictly more, so that a tie keeps the earlier candidate: "a;b,c" has one of each and
        // stays with ";", while "a;b,c,d" goes to ",".
        if (n > best) {
            best = n;
            delimiter = c;
        }
    }

    QString body = text;
    // The pair goes first, or the next step would make two line ends of it and double the breaks
    // inside quoted fields. It must not survive either: CR LF is a single grapheme, which the loop
    // below would take for text and not for the end of a row.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(u'\r', u'\n');
    // Ends a last row that has no line end of its own; where there is one already, this only adds
    // an empty row, which is not handed out.
    body.append(u'\n');

    std::vector<std::string> row;
    QString field;
    bool quoted = false, skipNextQuote = false;
    auto endField = [&] {
        // Quoted and bare characters gather in the same `field`, so the trim also takes spaces
        // that stood inside the quotes.
        if (row.size() < kMostColumns) row.push_back(trimmedSpacesTabs(field).toStdString());
        field.clear();
    };
    // Characters as a reader sees them: a quote with a mark on it is no quote.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, body);
    qsizetype start = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next != -1; next = graphemes.toNextBoundary()) {
        const qsizetype length = next - start;
        const QChar c = length == 1 ? body[start] : QChar();
        const qsizetype at = start;
        start = next;
        if (skipNextQuote) {
            skipNextQuote = false;
            continue;
        }
        // Surrogate pairs and letters with combining marks are longer than one unit, so they are
        // text whatever they begin with; `c` is null for them and must not be compared below.
        if (length != 1) {
            field.append(QStringView(body).mid(at, length));
            continue;
        }
        if (quoted) {
            if (c == u'"') {
                // A doubled quote is one quote character.
                if (next < body.size() && body[next] == u'"' &&
                    (next + 1 >= body.size() || !QChar::isMark(body[next + 1].unicode()))) {
                    field.append(u'"');
                    // The second quote of the pair arrives as the next grapheme and has to be
                    // passed over, or it would close the field: "5"" pipe" in the file gives 5"
                    // pipe.
                    skipNextQuote = true;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == u'"') {
            // A quote opens quoting in the middle of a field too, and is itself dropped: with ";"
            // as delimiter, ab"c;d" is the one field abc;d.
            quoted = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == u'\n') {
            endField();
            if (std::any_of(row.begin(), row.end(), [](const std::string& f) { return !f.empty(); }) && !take(row))
                return;
            // `take` may have moved the row away; clearing it gives a known empty row to fill
            // again.
            row.clear();
        } else {
            field.append(c);
        }
    }
}

}  // namespace

std::vector<std::vector<std::string>> ShotListStore::rows(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    forEachRow(text, [&](std::vector<std::string>& row) {
        out.push_back(std::move(row));
        return true;
    });
    return out;
}

std::vector<Shot> ShotListStore::shots(std::string_view csvText, const std::vector<std::string>& defaultAngles,
                                     std::size_t limit) {
    // Row by row, so that neither the table nor the shots of a file that makes too many are
    // ever held whole.
    std::vector<QString> header;
    std::optional<std::size_t> title, colourway, angle;
    std::size_t sku = 0;
    bool isHeader = false, first = true;
    auto cell = [](const std::vector<std::string>& row, std::optional<std::size_t> col) -> std::string {
        return col && *col < row.size() ? row[*col] : std::string();
    };
    std::vector<Shot> out;
    forEachRow(csvText, [&](std::vector<std::string>& row) {
        if (first) {
            first = false;
            for (const auto& c : row) header.push_back(QString::fromStdString(c).toLower());
            // The leftmost column containing any of the words wins, whatever the order of the
            // words, and one column may serve twice. "Style;Product name;Colour" gives SKU 0,
            // title 1, colourway 2 and no angle.
            auto column = [&](std::initializer_list<const char*> keywords) -> std::optional<std::size_t> {
                for (std::size_t i = 0; i < header.size(); ++i)
                    for (const char* word : keywords)
                        if (header[i].contains(QLatin1String(word))) return i;
                return std::nullopt;
            };
            sku = column({"sku", "style", "article", "item", "product", "code", "ean", "barcode"}).value_or(0);
            title = column({"name", "title", "description"});
            colourway = column({"colourway", "colorway", "colour", "color"});
            angle = column({"angle", "view", "shot"});
            for (const auto& c : header)
                for (const char* word :
                     {"sku", "style", "article", "item", "product", "code", "name", "colour", "color", "angle", "view"})
                    if (c.contains(QLatin1String(word))) isHeader = true;
            // Without a header word the first row is a product itself and goes on below:
            // "AB12;Navy" matches nothing, so column 0 is the SKU and the row makes shots.
            if (isHeader) return true;
        }
        const std::string code = cell(row, sku);
        if (code.empty()) return true;
        // One shot per angle: the angles are taken one at a time, and none past the limit.
        auto add = [&](std::string a) {
            // Tested before adding, so one shot more than the limit gets in and shows the excess.
            // With a limit of 2 the third shot is added and the fourth refused; the row then
            // answers false, which ends the parse.
            if (out.size() > limit) return false;
            Shot shot;
            shot.sku = code;
            shot.title = cell(row, title);
            shot.colourway = cell(row, colourway);
            shot.angle = std::move(a);
            out.push_back(std::move(shot));
            return true;
        };
        bool any = false;
        // "front/back | detail" makes three shots. A cell of nothing but separators never sets
        // `any`, so it takes the default angles like an empty one.
        forEachPiece(cell(row, angle), ";|/,", [&](std::string a) {
            any = true;
            return add(std::move(a));
        });
        if (!any) {
            for (const auto& a : defaultAngles)
                if (!add(a)) break;
            if (defaultAngles.empty()) add("");
        }
        return out.size() <= limit;
    });
    return out;
}

ShotListImport importShotList(const fs::path& file, const std::string& name, const std::vector<std::string>& angles) {
    const std::string shown = "\u201c" + shownName(file.filename().string()) + "\u201d";
    auto bytes = readFile(file, readLimit::store);
    if (!bytes) return {std::nullopt, "Couldn't read " + shown + "."};
    auto shots = ShotListStore::shots(ShotListStore::decodeText(*bytes), angles, ShotList::maxShots);
    bytes.reset();
    if (shots.size() > ShotList::maxShots)
        return {std::nullopt, shown + " would make more than " + countText(ShotList::maxShots) +
                                  " shots, the most a shot list holds: split it into smaller lists."};
    if (shots.empty()) return {std::nullopt, "No shots found in " + shown + " (it needs a SKU or style column)."};
    ShotList list;
    list.name = name.empty() ? file.stem().string() : name;
    list.shots = std::move(shots);
    list.current = list.shots.front().id;
    // What the store keeps must read back at the next start, with room for the frames filed
    // to every shot.
    if (ShotListStore::storedSize(list) > ShotListStore::importBudget())
        return {std::nullopt, shown + " makes a shot list too large to keep (more than " +
                                  sizeText(ShotListStore::importBudget()) + " of text): split it into smaller lists."};
    // Put together before the return, which moves the list away.
    const std::string message = "Shot list: " + std::to_string(list.shots.size()) + " shots for " +
                                std::to_string(list.skus().size()) + " SKUs";
    return {std::move(list), message};
}

// Only the comma splits here, so "3/4 view" typed in the sheet stays one angle, while in a CSV
// cell the "/" would split it.
std::vector<std::string> anglesFromField(std::string_view field) { return pieces(field, ","); }

}  // namespace k58
