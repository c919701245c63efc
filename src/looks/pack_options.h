#pragma once
// The options of a look pack for sale: its name, version, seller, licence and the formats
// and extras it carries, remembered between runs under the user default "pack.options"; and
// the licence text a buyer gets with it.
#include <string>
#include <string_view>

namespace k58 {

class DefaultsStore;

struct PackOptions {
    enum class Licence { personal, commercial, custom };

    std::string name = "My Look Pack";
    std::string version = "1.0";
    std::string author;
    std::string website;
    Licence licence = Licence::personal;
    std::string customLicence;
    bool lightroom = true;
    bool cube = true;
    bool captureOne = true;
    bool dctl = false;
    bool videoLog = false;
    bool previews = true;
    bool promo = true;
    bool sliderVideo = false;
    bool zip = true;
    bool cameraMatched = true;

    friend bool operator==(const PackOptions&, const PackOptions&) = default;

    // The options stored under "pack.options", key by key: a key that is missing, null or of
    // the wrong kind takes its default, an unknown licence reads as personal, and stored data
    // that is no JSON object gives the defaults.
    static PackOptions load(const DefaultsStore& store);
    static PackOptions load();  // from the program's defaults
    void save(DefaultsStore& store) const;
    void save() const;

    // The options as compact JSON text, and read back from it (the rules of load).
    std::string json() const;
    static PackOptions fromJson(std::string_view text);

    // The buyer's licence: the custom text as it stands, or the text of the licence with
    // "© YEAR AUTHOR. All rights reserved." ("the author" when none is given).
    std::string licenceText(const std::string& author, int year) const;
    // The same in the current year of the user's calendar.
    std::string licenceText(const std::string& author) const;
};

// "personal", "commercial", "custom".
std::string_view rawValue(PackOptions::Licence licence);
// "Personal use", "Personal and client work", "My own licence".
std::string_view title(PackOptions::Licence licence);

}  // namespace k58
