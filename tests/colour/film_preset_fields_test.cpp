// The film preset is the recipe's Film-tab fields, with the recipe's defaults.
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "edit/field_info.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

using namespace k58;

TEST(FilmPresetFields, AreTheFieldsOfTheFilmSections) {
    std::set<std::string> expected;
    for (const FieldRule& r : fieldRules())
        if (EditSettings::filmSections().count(std::string(r.section))) expected.insert(std::string(r.name));
    const nlohmann::json stored = toJson(FilmPreset{});
    std::set<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it) keys.insert(it.key());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keys.size(), 48u);
    // A fresh preset on a fresh recipe changes nothing: the two agree on every default.
    EditSettings s;
    FilmPreset{}.apply(s);
    EXPECT_EQ(s, EditSettings());
}
