#include "library/smart_rules.h"

#include "edit/photo_meta.h"
#include "library/known_photo.h"

#include <limits>

#include <QString>

namespace k58 {
namespace {

// The platform's case-insensitive containment; accents are not folded.
bool containsText(const std::string& haystack, const QString& needle) {
    if (haystack.empty()) return false;
    return QString::fromStdString(haystack).contains(needle, Qt::CaseInsensitive);
}

}  // namespace

bool SmartRules::matches(const std::string&, const KnownPhoto* known, const PhotoMeta& meta, bool edited) const {
    if (meta.rating < minRating) return false;
    if (!label.empty() && meta.label != label) return false;
    if (flag == "picks") {
        if (meta.flag != 1) return false;
    } else if (flag == "notRejected") {
        if (meta.flag == -1) return false;
    } else if (flag == "rejected") {
        if (meta.flag != -1) return false;
    }
    if (editedOnly && !edited) return false;

    static const KnownPhoto none{Date{}, std::nullopt, {}, {}, 0, false, false, 0};
    const KnownPhoto& facts = known ? *known : none;
    if (kind == "raw") {
        if (!facts.raw) return false;
    } else if (kind == "photos") {
        if (facts.video) return false;
    } else if (kind == "videos") {
        if (!facts.video) return false;
    }
    if (isoMin >= 1 && facts.iso < isoMin) return false;
    if (isoMax >= 1 && (facts.iso > isoMax || facts.iso == 0)) return false;
    if (takenAfter || takenBefore) {
        // A photo without a capture date counts as taken before and after every real date.
        double lowest = -std::numeric_limits<double>::infinity();
        double highest = std::numeric_limits<double>::infinity();
        if (takenAfter && (facts.taken ? facts.taken->sinceReference : lowest) < takenAfter->sinceReference) return false;
        if (takenBefore && (facts.taken ? facts.taken->sinceReference : highest) > takenBefore->sinceReference) return false;
    }
    if (!camera.empty() && !containsText(facts.camera, QString::fromStdString(camera))) return false;
    if (!lens.empty() && !containsText(facts.lens, QString::fromStdString(lens))) return false;
    if (!keyword.empty()) {
        const QString needle = QString::fromStdString(keyword);
        bool any = false;
        for (const auto& k : meta.keywords)
            if (containsText(k, needle)) { any = true; break; }
        if (!any) return false;
    }
    return true;
}

}  // namespace k58
