#include "looks/pack_options.h"

#include <QDate>

#include <nlohmann/json.hpp>

#include "platform/defaults_store.h"
#include "platform/json_text.h"

namespace k58 {

using nlohmann::json;

namespace {

constexpr const char* kKey = "pack.options";

void readText(const json& j, const char* key, std::string& into) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) into = it->get<std::string>();
}

void readFlag(const json& j, const char* key, bool& into) {
    auto it = j.find(key);
    if (it != j.end() && it->is_boolean()) into = it->get<bool>();
}

const char* const kPersonal =
    "LICENCE \u2014 Personal use\n"
    "\n"
    "These looks are licensed to you, the buyer, for your own photos and videos. You may use them on as many\n"
    "images as you like, including ones you share online. You may not share, resell, give away or include the\n"
    "look files (presets, profiles, LUTs, styles) in another product, or claim them as your own.\n"
    "\n"
    "\u00a9 ";

const char* const kCommercial =
    "LICENCE \u2014 Personal and client work\n"
    "\n"
    "These looks are licensed to you, the buyer, for your own photos and videos and for work you deliver to\n"
    "clients, including paid commercial work. You may not share, resell, give away or include the look files\n"
    "(presets, profiles, LUTs, styles) in another product, or claim them as your own.\n"
    "\n"
    "\u00a9 ";

}  // namespace

std::string_view rawValue(PackOptions::Licence licence) {
    switch (licence) {
        case PackOptions::Licence::personal: return "personal";
        case PackOptions::Licence::commercial: return "commercial";
        case PackOptions::Licence::custom: return "custom";
    }
    return "personal";
}

std::string_view title(PackOptions::Licence licence) {
    switch (licence) {
        case PackOptions::Licence::personal: return "Personal use";
        case PackOptions::Licence::commercial: return "Personal and client work";
        case PackOptions::Licence::custom: return "My own licence";
    }
    return "Personal use";
}

std::string PackOptions::json() const {
    const nlohmann::json j{{"name", name},
                           {"version", version},
                           {"author", author},
                           {"website", website},
                           {"licence", std::string(rawValue(licence))},
                           {"customLicence", customLicence},
                           {"lightroom", lightroom},
                           {"cube", cube},
                           {"captureOne", captureOne},
                           {"dctl", dctl},
                           {"videoLog", videoLog},
                           {"previews", previews},
                           {"promo", promo},
                           {"sliderVideo", sliderVideo},
                           {"zip", zip},
                           {"cameraMatched", cameraMatched}};
    return j.dump();
}

PackOptions PackOptions::fromJson(std::string_view text) {
    PackOptions o;
    const nlohmann::json j = parseJsonTextOrDiscarded(text);
    if (!j.is_object()) return o;
    readText(j, "name", o.name);
    readText(j, "version", o.version);
    readText(j, "author", o.author);
    readText(j, "website", o.website);
    std::string licence;
    readText(j, "licence", licence);
    for (Licence l : {Licence::personal, Licence::commercial, Licence::custom})
        if (licence == rawValue(l)) o.licence = l;
    readText(j, "customLicence", o.customLicence);
    readFlag(j, "lightroom", o.lightroom);
    readFlag(j, "cube", o.cube);
    readFlag(j, "captureOne", o.captureOne);
    readFlag(j, "dctl", o.dctl);
    readFlag(j, "videoLog", o.videoLog);
    readFlag(j, "previews", o.previews);
    readFlag(j, "promo", o.promo);
    readFlag(j, "sliderVideo", o.sliderVideo);
    readFlag(j, "zip", o.zip);
    readFlag(j, "cameraMatched", o.cameraMatched);
    return o;
}

PackOptions PackOptions::load(const DefaultsStore& store) {
    auto data = store.data(kKey);
    if (!data) return {};
    return fromJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

PackOptions PackOptions::load() { return load(DefaultsStore::standard()); }

void PackOptions::save(DefaultsStore& store) const {
    const std::string text = json();
    store.set(kKey, DefaultsData(text.begin(), text.end()));
}

void PackOptions::save() const { save(DefaultsStore::standard()); }

std::string PackOptions::licenceText(const std::string& by, int year) const {
    if (licence == Licence::custom) return customLicence;
    std::string text = licence == Licence::commercial ? kCommercial : kPersonal;
    text += std::to_string(year) + " " + (by.empty() ? std::string("the author") : by) + ". All rights reserved.";
    return text;
}

std::string PackOptions::licenceText(const std::string& by) const {
    return licenceText(by, QDate::currentDate().year());
}

}  // namespace k58
