#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "platform/files.h"

#include <gtest/gtest.h>

using namespace k58;

TEST(Prefs, WithoutTheSupportVariableItIsTheStandardDefaults) {
    DefaultsStore& prefs = Prefs::select(false);
    EXPECT_EQ(&prefs, &DefaultsStore::standard());
    prefs.set("prefs.test.standard", 7);
    EXPECT_EQ(DefaultsStore::standard().number("prefs.test.standard"), 7.0);
}

TEST(Prefs, WithTheSupportVariableItKeepsApartFromTheUsersDefaults) {
    // Tests run with QUILLFERN_SUPPORT set, so the shared holder is the test suite.
    DefaultsStore& prefs = Prefs::shared();
    EXPECT_EQ(&prefs, &Prefs::select(true));
    EXPECT_NE(&prefs, &DefaultsStore::standard());
    EXPECT_EQ(&prefs, &Prefs::shared());

    prefs.set("prefs.test.suite", true);
    EXPECT_FALSE(DefaultsStore::standard().object("prefs.test.suite"));
    DefaultsStore::standard().set("prefs.test.user", true);
    EXPECT_FALSE(prefs.object("prefs.test.user"));
}

TEST(Prefs, ASupportRunKeepsItsSettingsInItsOwnSupportFolder) {
    // So a demonstration or test run with a folder of its own never changes the next one.
    EXPECT_EQ(Prefs::shared().file(), supportDirectory() / "defaults.json");
    EXPECT_NE(Prefs::shared().file().parent_path(), DefaultsStore::folder());
}
