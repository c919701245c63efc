#include "platform/damage_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What stores find before the window listens (the catalogue is read as the window is made)
// still reaches it.
TEST(DamageNotice, EarlyNoticesWaitForTheListener) {
    k58::setDamageListener([](const std::string&) {});  // takes what earlier tests left
    k58::setDamageListener({});
    k58::noticeDamage("first");
    k58::noticeDamage("second");
    std::vector<std::string> heard;
    k58::setDamageListener([&](const std::string& s) { heard.push_back(s); });
    k58::noticeDamage("third");
    k58::setDamageListener({});
    k58::noticeDamage("unheard");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "third"}));
    std::vector<std::string> later;
    k58::setDamageListener([&](const std::string& s) { later.push_back(s); });
    k58::setDamageListener({});
    EXPECT_EQ(later, std::vector<std::string>{"unheard"});
}
