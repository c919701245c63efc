#include "projects/project_change.h"

#include <nlohmann/json.hpp>

#include "edit/photo_meta.h"
#include "platform/json_text.h"

namespace k58 {

using nlohmann::json;

std::string encodePublishedEdit(const PublishedEdit& edit) {
    std::string recipe = edit.settings.json(true);
    if (!edit.marks) return recipe;
    // The recipe's form stays the recipe's own; the marks join it as one more sorted member.
    json tree = json::parse(recipe, nullptr, false);
    if (!tree.is_object()) return recipe;
    const ProjectMarks& m = *edit.marks;
    tree["marks"] = json{{"rating", m.rating}, {"flag", m.flag}, {"label", m.label}, {"keywords", m.keywords}};
    return tree.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<PublishedEdit> decodePublishedEdit(std::string_view bytes) {
    auto settings = EditSettings::decode(bytes);
    if (!settings) return std::nullopt;
    PublishedEdit out{*settings};
    json tree = parseJsonTextOrDiscarded(bytes);
    if (!tree.is_object()) return out;
    auto at = tree.find("marks");
    if (at == tree.end() || !at->is_object()) return out;
    ProjectMarks m;
    auto number = [&](const char* key, int low, int high) {
        auto v = at->find(key);
        if (v == at->end() || !v->is_number()) return 0;
        const double d = v->get<double>();
        return d >= low && d <= high ? int(d) : 0;
    };
    m.rating = number("rating", 0, 5);
    m.flag = number("flag", -1, 1);
    // Only a label this program knows: the text comes from another machine.
    if (auto v = at->find("label"); v != at->end() && v->is_string() && fromRawValue<ColourLabel>(v->get<std::string>()))
        m.label = v->get<std::string>();
    if (auto v = at->find("keywords"); v != at->end() && v->is_array())
        for (const auto& k : *v)
            if (k.is_string()) m.keywords.push_back(k.get<std::string>());
    out.marks = std::move(m);
    return out;
}

}  // namespace k58
