#include "looks/pack_readme.h"

#include <cstdio>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "colour/camera_match.h"
#include "colour/look.h"
#include "looks/capture_one_style.h"
#include "looks/look_versions.h"
#include "looks/pack_options.h"

namespace k58::LookPack {

namespace {

// The length of a space separator (or tab) starting at `at`, 0 when there is none.
std::size_t spaceAt(std::string_view s, std::size_t at) {
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (at >= s.size()) return 0;
    if (s[at] == ' ' || s[at] == '\t') return 1;
    if (at + 1 < s.size() && u(at) == 0xC2 && u(at + 1) == 0xA0) return 2;  // no-break space
    if (at + 2 < s.size()) {
        const unsigned a = u(at), b = u(at + 1), c = u(at + 2);
        if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;                   // ogham space
        if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xAF)) return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;                   // medium maths space
        if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;                   // ideographic space
    }
    return 0;
}

// The length of a space separator (or tab) ending just before `end`, 0 when there is none.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (spaceAt(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string titleLine(const PackOptions& o) { return o.name + " \u2014 version " + o.version; }

std::string safeName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '/') c = '-';
    for (char& c : s)
        if (c == ':') c = '-';
    std::size_t begin = 0, end = s.size();
    while (std::size_t n = spaceAt(s, begin)) begin += n;
    while (end > begin)
        if (std::size_t n = spaceBefore(s, end)) end -= n;
        else break;
    s = s.substr(begin, end - begin);
    if (s.find_first_not_of('.') == std::string::npos) return "Untitled";
    return s;
}

std::string abbreviatedDate(LookDate date) {
    const QDate day = QDateTime::fromSecsSinceEpoch(date.time_since_epoch().count()).date();
    const QLocale locale;
    // The locale's own long form, without the weekday and with the month's short name.
    QString format = locale.dateFormat(QLocale::LongFormat);
    for (const char* weekday : {"dddd, ", "dddd ", ", dddd", " dddd", "dddd"}) format.remove(QString::fromLatin1(weekday));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(day, format.trimmed()).toStdString();
}

std::string readme(const std::vector<Look>& looks, const PackOptions& o,
                   const std::map<std::string, CaptureOneStyle::Fit>& captureOne,
                   const std::vector<CameraMatch>& matches, const DateText& date) {
    std::string t = titleLine(o) + "\n";
    if (!o.author.empty()) t += "by " + o.author + "\n";
    if (!o.website.empty()) t += o.website + "\n";
    t += "\nTHE LOOKS\n\n";
    for (const Look& look : looks) {
        t += "\u2022 " + look.name;
        if (look.isMine) t += " (v" + look.version + ")";
        t += "\n";
        if (!look.note.empty() && look.note.rfind("Your look", 0) != 0) t += "  " + look.note + "\n";
    }
    t += "\nWHAT'S INSIDE AND HOW TO INSTALL\n\n";
    if (o.lightroom) {
        t += "Lightroom Classic, Lightroom and Camera Raw (folder \u201cLightroom and Camera Raw\u201d)\n"
             "  Lightroom Classic: Develop \u203a Presets panel \u203a + \u203a Import Presets\u2026, then choose every .xmp file in\n"
             "  \u201cProfiles\u201d and \u201cPresets\u201d. Lightroom (cloud): File \u203a Import Profiles & Presets\u2026. Photoshop: Camera Raw\n"
             "  Filter \u203a Presets \u203a Import Profiles & Presets\u2026. Each look is a profile (the colour, with an Amount slider)\n"
             "  and a preset that picks the profile and adds the grain and vignette.\n";
        if (!matches.empty()) {
            std::string cameras;
            for (const CameraMatch& m : matches) cameras += (cameras.empty() ? "" : ", ") + m.camera;
            t += "  Camera matched: if you shoot " + cameras + ", use the versions in \u201cCamera matched\u201d\n" +
                 "  for the closest match to the previews.\n\n";
        }
    }
    if (o.cube)
        t += "LUTs (folder \u201cLUTs (.cube)\u201d), for photos and Rec.709 video\n"
             "  Photoshop: Layer \u203a New Adjustment Layer \u203a Color Lookup \u203a 3DLUT File \u203a Load 3D LUT\u2026\n"
             "  Premiere Pro: Lumetri Color \u203a Creative \u203a Look \u203a Browse\u2026   Final Cut Pro: Effects \u203a Custom LUT\n"
             "  DaVinci Resolve: Project Settings \u203a Color Management \u203a Open LUT Folder, copy them in, then Update Lists.\n";
    if (o.videoLog)
        t += "Video LUTs for log footage (folder \u201cVideo LUTs (log footage)\u201d)\n"
             "  One LUT per camera log: S-Log3 (Sony), Apple Log (iPhone) and V-Log (Panasonic). Use the one that matches\n"
             "  your footage on its own, instead of a separate conversion LUT; it goes straight to Rec.709 with the look.\n";
    if (o.dctl)
        t += "DaVinci Resolve DCTL (folder \u201cDaVinci Resolve (DCTL)\u201d)\n"
             "  Copy into Resolve's LUT folder (Project Settings \u203a Color Management \u203a Open LUT Folder), restart Resolve,\n"
             "  then add the DCTL effect to a node and pick the look.\n";
    if (!captureOne.empty()) {
        // Each style on its own: an average would hide the looks a style serves worst, and a
        // black-and-white style is measured on its tone and toning, which is all it keeps.
        auto delta = [](double v) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", v);
            return std::string(text) + " \u0394E";
        };
        t += "Capture One (folder \u201cCapture One\u201d)\n"
             "  Styles \u203a Import Styles\u2026 and choose the .costyle files. Capture One can't load LUTs, so these styles are\n"
             "  built from its own curves and saturation to match each look as closely as they can. Profiles, LUTs and\n"
             "  presets in the other folders are exact. How close each style comes to its look:\n";
        for (const auto& [name, fit] : captureOne) {
            if (fit.mono)
                t += "  \u2022 " + name + " (black and white): tone within " + delta(fit.tone) + ", toning within " +
                     delta(fit.toning) + "\n";
            else
                t += "  \u2022 " + name + ": within " + delta(fit.error) + "\n";
        }
    }
    std::string changed;
    for (const Look& look : looks) {
        if (!look.isMine) continue;
        const std::vector<LookChange> entries = LookLibrary::changelog(look);
        if (entries.size() < 2) continue;
        changed += look.name + "\n";
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            changed += "  v" + it->version + " (" + date(it->date) + "): " + it->note + "\n";
        changed += "\n";
    }
    if (!changed.empty()) t += "WHAT'S CHANGED\n\n" + changed;
    t += "LICENCE\n\nSee Licence.txt.\n";
    return t;
}

}  // namespace k58::LookPack
