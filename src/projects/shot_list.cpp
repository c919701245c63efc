#include "projects/shot_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"
#include "platform/json_text.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

namespace {

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::size_t at = 0;
    while ((at = s.find(what, at)) != std::string::npos) {
        s.replace(at, what.size(), with);
        at += with.size();
    }
}

}  // namespace

std::string pathWithoutExtension(const std::string& path) {
    return std::filesystem::path(path).replace_extension().string();
}

std::string Shot::label() const {
    std::string out;
    for (const std::string* part : {&sku, &colourway, &angle}) {
        if (part->empty()) continue;
        if (!out.empty()) out += " \u00b7 ";
        out += *part;
    }
    return out;
}

int Shot::frameCount() const {
    std::set<std::string> frames;
    for (const auto& f : files) frames.insert(pathWithoutExtension(f));
    return int(frames.size());
}

std::vector<std::string> ShotList::skus() const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& s : shots)
        if (seen.insert(s.sku).second) out.push_back(s.sku);
    return out;
}

int ShotList::doneCount() const {
    return int(std::count_if(shots.begin(), shots.end(), [](const Shot& s) { return s.isDone(); }));
}

int ShotList::reshootCount() const {
    return int(std::count_if(shots.begin(), shots.end(), [](const Shot& s) { return s.reshoot; }));
}

const Shot* ShotList::shot(const std::optional<Uuid>& id) const {
    if (!id) return nullptr;
    for (const auto& s : shots)
        if (s.id == *id) return &s;
    return nullptr;
}

Shot* ShotList::shot(const std::optional<Uuid>& id) {
    return const_cast<Shot*>(static_cast<const ShotList*>(this)->shot(id));
}

std::optional<Uuid> ShotList::nextOpen(const std::optional<Uuid>& after) const {
    if (shots.empty()) return std::nullopt;
    std::size_t start = 0;
    if (after)
        for (std::size_t i = 0; i < shots.size(); ++i)
            if (shots[i].id == *after) {
                start = i + 1;
                break;
            }
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const Shot& s = shots[(start + k) % shots.size()];
        if (s.isOpen()) return s.id;
    }
    return std::nullopt;
}

std::string ShotList::fileName(const Shot& shot, int n) const {
    std::string out = naming.empty() ? std::string("{sku}_{n}") : naming;
    char number[16];
    std::snprintf(number, sizeof number, "%02d", n);
    replaceAll(out, "{sku}", shot.sku);
    replaceAll(out, "{colourway}", shot.colourway);
    replaceAll(out, "{angle}", shot.angle);
    replaceAll(out, "{title}", shot.title);
    replaceAll(out, "{n}", number);
    replaceAll(out, "{list}", name);
    while (out.find("__") != std::string::npos) replaceAll(out, "__", "_");
    auto trim = [](char c) { return c == '_' || c == '-' || c == ' '; };
    std::size_t b = 0, e = out.size();
    while (b < e && trim(out[b])) ++b;
    while (e > b && trim(out[e - 1])) --e;
    out = out.substr(b, e - b);
    for (char& c : out)
        if (std::string_view("/:\\?%*|\"<>").find(c) != std::string_view::npos) c = '-';
    return out;
}

std::string encodeShotList(const ShotList& list, bool compact) {
    json shots = json::array();
    for (const auto& s : list.shots)
        shots.push_back(json{{"id", s.id.text()},
                             {"sku", s.sku},
                             {"title", s.title},
                             {"colourway", s.colourway},
                             {"angle", s.angle},
                             {"files", s.files},
                             {"reshoot", s.reshoot}});
    json value{{"name", list.name},
               {"shots", std::move(shots)},
               {"naming", list.naming},
               {"framesPerShot", list.framesPerShot},
               {"slateFrames", list.slateFrames}};
    if (list.current) value["current"] = list.current->text();
    return value.dump(compact ? -1 : 2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<ShotList> decodeShotList(std::string_view bytes) {
    auto value = parseJsonTextOrDiscarded(bytes);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto texts = [](const json& v) { return jr::list(v, [](const json& t) { return jr::text(t); }); };
    try {
        ShotList list;
        list.name = jr::text(value, "name");
        list.shots = jr::list(jr::member(value, "shots"), [&](const json& s) {
            Shot shot;
            shot.id = jr::uuid(jr::member(s, "id"));
            shot.sku = jr::text(s, "sku");
            shot.title = jr::text(s, "title");
            shot.colourway = jr::text(s, "colourway");
            shot.angle = jr::text(s, "angle");
            shot.files = texts(jr::member(s, "files"));
            shot.reshoot = jr::boolean(s, "reshoot");
            return shot;
        });
        if (const json* current = jr::optionalMember(value, "current")) list.current = jr::uuid(*current);
        list.naming = jr::text(value, "naming");
        list.framesPerShot = jr::integer(value, "framesPerShot");
        list.slateFrames = texts(jr::member(value, "slateFrames"));
        return list;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace k58
