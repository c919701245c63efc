/*
 * Turns capture dates into day keys and back, counts photos under year, month and day, and words
 * the keys for the user. add cuts the year and month keys out of the day key, so it relies on the
 * fixed widths dayKey writes; title goes back through parseDayKey.
 */
#include "library/calendar_index.h"

#include <cstdio>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

namespace k58 {
namespace {

// The digit limits the callers pass keep the value well within an int, and signs or spaces are
// refused because each character must be a digit.
std::optional<int> number(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
    if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The locale's long date form with its weekday taken out: "dddd, MMMM d, yyyy" → "MMMM d, yyyy".
QString longDateWithoutWeekday(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("\\s*dddd[,.]?\\s*"));
    // One space takes the weekday's place so that the words on either side do not run together.
    format.replace(weekday, QStringLiteral(" "));
    return format.trimmed();
}

}  // namespace

std::string CalendarIndex::dayKey(Date date) {
    const std::tm t = date.local();
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return out;
}

std::optional<Date> CalendarIndex::parseDayKey(std::string_view key) {
    const auto first = key.find('-');
    // With no first dash `second` is npos as well, so the one test below covers both.
    const auto second = first == std::string_view::npos ? first : key.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto y = number(key.substr(0, first), 4, 4);
    auto m = number(key.substr(first + 1, second - first - 1), 1, 2);
    auto d = number(key.substr(second + 1), 1, 2);
    if (!y || !m || !d) return std::nullopt;
    return Date::fromLocal(*y, *m, *d);
}

void CalendarIndex::add(Index& index, const KnownPhoto& photo) {
    if (!photo.taken) return;
    std::string day = dayKey(*photo.taken);
    // New entries start at 0, so the first photo of a day gives 1. "2024-03-14" is filed under
    // "2024" and "2024-03".
    ++index[day.substr(0, 4)][day.substr(0, 7)][day];
}

std::string CalendarIndex::title(std::string_view key) {
    int pieces = 0;
    std::size_t start = 0;
    while (start <= key.size()) {
        const auto end = std::min(key.find('-', start), key.size());
        // Empty pieces do not count, so "2024-" has one piece and is returned as it stands.
        if (end > start) ++pieces;
        start = end + 1;
    }
    const QLocale locale = QLocale::system();
    if (pieces == 3) {
        if (auto date = parseDayKey(key)) {
            const std::tm t = date->local();
            const QDate day(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
            return locale.toString(day, longDateWithoutWeekday(locale)).toStdString();
        }
    } else if (pieces == 2) {
        // A month is read as its first day: "2024-03" becomes "2024-03-01".
        if (auto date = parseDayKey(std::string(key) + "-01")) {
            const std::tm t = date->local();
            return locale.toString(QDate(t.tm_year + 1900, t.tm_mon + 1, 1), QStringLiteral("MMMM yyyy")).toStdString();
        }
    }
    return std::string(key);
}

}  // namespace k58
