#include "export/client_delivery.h"

#include "edit/photo_url.h"
#include "platform/error.h"
#include "platform/files.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <map>
#include <set>

namespace k58 {

namespace fs = std::filesystem;

const char* const defaultDeliveryNote =
    "Hi {client},\n\nHere are your {count} finished photos from {shoot}, full size and ready to use. Download them "
    "from the link below; it stays up for 30 days.\n\n[link]\n\nThank you!";

namespace {

QString trimmedOf(QString s, const QString& marks) {
    int start = 0, end = int(s.size());
    while (start < end && marks.contains(s[start])) ++start;
    while (end > start && marks.contains(s[end - 1])) --end;
    return s.mid(start, end - start);
}

QString stemOf(const QString& name) {
    const int dot = int(name.lastIndexOf('.'));
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

PickMatch matchPicks(const std::string& text, const std::vector<QUrl>& photos) {
    std::map<QString, QUrl> byName;  // the last photo of a name wins
    std::map<QString, QUrl> byStem;  // the first photo of a stem wins
    for (const QUrl& url : photos) {
        if (copyNumber(url) >= 1) continue;
        const QString name = url.fileName().toCaseFolded();
        byName[name] = url;
        byStem.try_emplace(stemOf(name), url);
    }
    const QString whitespace = " \t\n\r\v\f\u00a0";
    const QString marks = QString::fromUtf8("\u2022-*\u00b7\"'");
    PickMatch result;
    std::set<QUrl> taken;
    const QString all = QString::fromStdString(text.substr(0, maxPickText));
    for (QString part : all.split(QRegularExpression("[\\n\\r,;\\t]"), Qt::SkipEmptyParts)) {
        part = trimmedOf(trimmedOf(trimmedOf(part, whitespace), marks), whitespace);
        if (part.isEmpty()) continue;
        const QString key = part.toCaseFolded();
        const QUrl* hit = nullptr;
        if (auto it = byName.find(key); it != byName.end()) hit = &it->second;
        else if (auto s = byStem.find(key); s != byStem.end()) hit = &s->second;
        else if (auto t = byStem.find(stemOf(key)); t != byStem.end()) hit = &t->second;
        if (!hit) {
            result.missing.push_back(part.toStdString());
            continue;
        }
        if (taken.insert(*hit).second) result.found.push_back(*hit);
    }
    return result;
}

std::string picksToast(std::size_t flagged, const std::vector<std::string>& missing) {
    std::string s = "Flagged " + std::to_string(flagged) + " client pick" + (flagged == 1 ? "" : "s");
    if (!missing.empty()) {
        s += "; not found: ";
        for (std::size_t i = 0; i < std::min<std::size_t>(4, missing.size()); ++i) s += (i ? ", " : "") + missing[i];
        if (missing.size() > 4) s += "\u2026";
    }
    return s;
}

std::string deliveryFolderName(const std::string& client, const QDate& date, const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The full year, and two-digit day and month, whatever the short form says.
    format.replace(QRegularExpression("y+"), "yyyy");
    format.replace(QRegularExpression("(?<!M)M(?!M)"), "MM");
    format.replace(QRegularExpression("(?<!d)d(?!d)"), "dd");
    QString name = (client.empty() ? QString("Delivery") : QString::fromStdString(client)) + " \u2013 " +
                   locale.toString(date, format);
    name.replace('/', '-').replace(':', '-');
    name = name.trimmed();
    if (name == "." || name == ".." || name.isEmpty()) name = "Delivery";
    return name.toStdString();
}

std::string filled(std::string text, const std::string& token, const std::string& value) {
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

std::string deliveryToast(std::size_t written, bool noteOnClipboard) {
    if (written == 0) return "Nothing was delivered: every export failed.";
    std::string s = "Delivered " + std::to_string(written) + " photo" + (written == 1 ? "" : "s") + ".";
    if (noteOnClipboard) s += " The note is on the clipboard.";
    return s;
}

}  // namespace k58
