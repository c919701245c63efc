#include "tools/history_steps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "edit/field_info.h"
#include "tools/snapshot_rules.h"

using nlohmann::json;

namespace k58 {
namespace {

// "subjectLight" → "Subject light".
std::string asWords(std::string_view member) {
    std::string out;
    for (char c : member) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            out += ' ';
            out += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Every field's history name, from the field table.
const std::map<std::string, std::string>& names() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        for (const FieldLabel& l : fieldLabels()) t.emplace(l.name, l.label);
        return t;
    }();
    return table;
}

bool allFinite(const json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& e : j)
            if (!allFinite(e)) return false;
    return true;
}

std::string quotedHistorySteps(const std::string& s) { return "\u201C" + s + "\u201D"; }

std::string colourChange(const ColorEdit& a, const ColorEdit& b) {
    const std::size_t na = a.pins.size(), nb = b.pins.size();
    if (nb > na) return nb - na == 1 ? "Added pin" : "Added " + std::to_string(nb - na) + " pins";
    if (nb < na) return na - nb == 1 ? "Removed pin" : "Removed " + std::to_string(na - nb) + " pins";
    if (a.pins != b.pins) {
        for (std::size_t i = 0; i < na; ++i)
            if (!(a.pins[i] == b.pins[i])) return b.pins[i].name.empty() ? "Pin" : "Pin " + quotedHistorySteps(b.pins[i].name);
        return "Pin";
    }
    if (!(a.curves == b.curves)) return "Hue curves";
    const Harmony &ha = a.harmony, &hb = b.harmony;
    if (ha.scheme != hb.scheme || ha.keyHue != hb.keyHue || ha.amount != hb.amount ||
        ha.protectSkin != hb.protectSkin || !(ha.shifts == hb.shifts))
        return "Harmonise";
    if (!(a.layers == b.layers)) return "Layer looks";
    if (a.skinEven != b.skinEven) return "Even out skin";
    return "Colour tab";
}

std::string spotChange(const EditSettings& a, const EditSettings& b) {
    const std::size_t na = a.spots.size(), nb = b.spots.size();
    if (nb > na) return b.spots.back().heal ? "Heal spot" : "Clone spot";
    if (nb < na) return na - nb == 1 ? "Removed spot" : "Removed spots";
    return "Moved spot";
}

std::string maskChange(const EditSettings& a, const EditSettings& b) {
    const std::size_t na = a.masks.size(), nb = b.masks.size();
    if (nb > na) return "Added mask " + quotedHistorySteps(b.masks.back().name);
    if (nb < na) return "Removed mask";
    for (std::size_t i = 0; i < na; ++i)
        if (!(a.masks[i] == b.masks[i])) return "Mask " + quotedHistorySteps(b.masks[i].name);
    return "Masks";
}

}  // namespace

const EditSettings& HistoryList::operator[](int i) const {
    const int n = int(undo.size());
    if (i < n) return undo[std::size_t(i)];
    if (i == n) return current;
    return redo[redo.size() - 1 - std::size_t(i - n - 1)];
}

std::string memberDisplayName(const std::string& member) {
    auto it = names().find(member);
    // A member without a name of its own is still said in words, never as the field.
    return it == names().end() ? asWords(member) : it->second;
}

namespace {

// The JSON form the names are found in; none when the edit cannot be written (a number
// that is not finite).
std::optional<json> namingForm(const EditSettings& e) {
    try {
        json j = toJson(e);
        if (j.is_object() && allFinite(j)) return j;
    } catch (...) {
    }
    return std::nullopt;
}

std::string describe(const std::optional<json>& Ao, const std::optional<json>& Bo, const EditSettings& a,
                     const EditSettings& b, const std::vector<Look>& looks) {
    if (!Ao || !Bo) return "Edit";
    const json& A = *Ao;
    const json& B = *Bo;
    std::vector<std::string> changed;
    for (auto it = B.begin(); it != B.end(); ++it) {
        auto found = A.find(it.key());
        if (found == A.end() || *found != it.value()) changed.push_back(it.key());
    }
    std::sort(changed.begin(), changed.end());
    if (changed.empty()) return "No change";
    // A look chosen (or taken off) brings its strength, film and the rest with it: the step
    // is the look's.
    if (a.lookID != b.lookID) {
        if (b.lookID)
            for (const auto& look : looks)
                if (look.id == *b.lookID) return "Look: " + look.name;
        return "No look";
    }
    if (changed.size() >= 2) {
        std::string first = memberDisplayName(changed[0]), second = memberDisplayName(changed[1]);
        if (changed.size() == 2) return first + " and " + second;
        return first + ", " + second + " and " + std::to_string(changed.size() - 2) + " more";
    }
    const std::string& m = changed[0];
    if (m == "lookID") {
        if (b.lookID)
            for (const auto& look : looks)
                if (look.id == *b.lookID) return "Look: " + look.name;
        return "No look";
    }
    if (m == "colour") return colourChange(a.colour, b.colour);
    if (m == "spots") return spotChange(a, b);
    if (m == "masks") return maskChange(a, b);
    std::string label = memberDisplayName(m);
    auto inA = A.find(m);
    auto inB = B.find(m);
    if (inA != A.end() && inA->is_number() && inB->is_number()) {
        double delta = inB->get<double>() - inA->get<double>();
        char text[64];
        std::snprintf(text, sizeof text, m == "exposure" ? "%+.2f" : "%+.0f", delta);
        return label + " " + text;
    }
    return label;
}

}  // namespace

std::string describeChange(const EditSettings& a, const EditSettings& b, const std::vector<Look>& looks) {
    return describe(namingForm(a), namingForm(b), a, b, looks);
}

std::vector<HistoryStep> historySteps(const HistoryList& list, const std::vector<Look>& looks) {
    std::vector<HistoryStep> steps;
    const int n = list.currentIndex();
    steps.reserve(std::size_t(list.size()));
    // Each edit is written once and compared with both its neighbours.
    std::optional<json> before;
    for (int i = 0; i < list.size(); ++i) {
        std::optional<json> now = namingForm(list[i]);
        steps.push_back({i, i == 0 ? "Opened" : describe(before, now, list[i - 1], list[i], looks), i == n, i > n});
        before = std::move(now);
    }
    return steps;
}

std::set<int> pinnedSteps(const HistoryList& list, const std::vector<GradeSnapshot>& snapshots) {
    std::unordered_set<std::string> held;
    for (const auto& s : snapshots) held.insert(compactJSON(s));
    std::set<int> out;
    if (held.empty()) return out;
    for (int i = 0; i < list.size(); ++i)
        if (held.count(compactJSON(list[i]))) out.insert(i);
    return out;
}

}  // namespace k58
