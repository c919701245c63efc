/*
 * Follows a search from both ends: colour values become colour words, a text becomes lower-case
 * words, a plural becomes its singular, and a word is scored against one SearchEntry. In the
 * scores checked here 0 means no match, and a match is 1 plus the label's confidence or the
 * colour's share, so even a weak match stands clear of none. Each test builds its own entries, so
 * their order does not matter.
 */
#include "library/search_words.h"

#include <gtest/gtest.h>

using namespace k58;

namespace {

// The four values all differ, so a score tells which label or colour answered: 1.8 points to coat,
// 1.5 to white.
SearchEntry coatEntry() {
    SearchEntry e;
    e.labels = {{"coat", 0.8f}, {"clothing", 0.9f}};
    e.colours = {{"red", 0.3f}, {"white", 0.5f}};
    return e;
}

}  // namespace

TEST(SearchWords, ColoursOfPlainSRGBValuesGetTheirEverydayNames) {
    struct Case {
        int r, g, b;
        const char* word;
    };
    const Case cases[] = {
        {255, 0, 0, "red"},       {64, 0, 0, "brown"},       {0, 0, 255, "blue"},     {0, 0, 128, "navy"},
        {255, 128, 0, "orange"},  {255, 255, 0, "yellow"},   {128, 128, 0, "yellow"}, {0, 128, 0, "green"},
        {0, 128, 128, "teal"},    {0, 255, 255, "teal"},     {128, 0, 128, "purple"}, {255, 0, 255, "purple"},
        {255, 191, 204, "pink"},  {153, 77, 26, "brown"},    {230, 220, 190, "beige"}, {255, 255, 255, "white"},
        {128, 128, 128, "grey"},  {26, 26, 26, "black"},     {245, 245, 219, "white"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ColourWords::nameSRGB(c.r / 255.0, c.g / 255.0, c.b / 255.0), c.word)
            << c.r << "," << c.g << "," << c.b;
}

// At 0.25 the neutral is black and the colour is not; at 0.21 the same colour is black too. The
// colours' limit therefore lies between the two, and the neutrals' limit above 0.25.
TEST(SearchWords, NeutralsAreDarkBelowTheirOwnLimitColoursBelowTheirs) {
    EXPECT_STREQ(ColourWords::name({0.25, 0, 0}), "black");
    EXPECT_STRNE(ColourWords::name({0.25, 0.1, 0.02}), "black");
    EXPECT_STREQ(ColourWords::name({0.21, 0.1, 0.02}), "black");
}

TEST(SearchWords, TextsBecomeTheWordsThatMatter) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SearchWords::tokens(std::string_view("Red coats on white")), (V{"red", "coats", "white"}));
    EXPECT_EQ(SearchWords::tokens(std::string_view("T-shirt & jeans")), (V{"t", "shirt", "jeans"}));
    EXPECT_EQ(SearchWords::tokens(std::string_view("the photo")), V{});
    EXPECT_EQ(SearchWords::tokens(std::string_view("")), V{});
    EXPECT_EQ(SearchWords::tokens(std::string_view("Caf\xC3\xA9  \xC3\x89T\xC3\x89 2024")), (V{"caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", "2024"}));
    // A letter with a combining accent stays one word.
    EXPECT_EQ(SearchWords::tokens(std::string_view("cafe\xCC\x81 bar")), (V{"cafe\xCC\x81", "bar"}));
}

// The ending alone does not decide: "parties" gives "party" but the short "ties" gives "tie", and
// "boxes" loses "es" while "axes" loses just the "s". Words such as "bus" and "glass" must come
// back whole.
TEST(SearchWords, SingularsFollowTheFirstRuleThatApplies) {
    const std::pair<const char*, const char*> cases[] = {
        {"parties", "party"}, {"dresses", "dress"}, {"boxes", "box"},   {"watches", "watch"}, {"shoes", "shoe"},
        {"coats", "coat"},    {"ties", "tie"},      {"bus", "bus"},     {"boss", "boss"},     {"glass", "glass"},
        {"people", "people"}, {"pies", "pie"},      {"axes", "axe"},
    };
    for (const auto& [word, singular] : cases) EXPECT_EQ(SearchWords::singular(word), singular) << word;
}

TEST(SearchWords, WordsScoreByColourShareOrLabelConfidence) {
    const SearchEntry e = coatEntry();
    // "jacket" reaches the coat label as a synonym, hence the same 1.8 as "coats". "reds" scores 0
    // although the entry holds the colour red, because plurals are not looked up among the
    // colours.
    const std::pair<const char*, double> cases[] = {
        {"red", 1.3},    {"white", 1.5}, {"coats", 1.8}, {"jacket", 1.8}, {"blue", 0},
        {"shoe", 0},     {"gray", 0},    {"reds", 0},    {"clothing", 1.9},
    };
    for (const auto& [word, score] : cases) EXPECT_NEAR(SearchWords::match(e, word), score, 1e-6) << word;
}

TEST(SearchWords, AliasesAndPluralsOfColoursAndLabels) {
    SearchEntry e;
    e.colours = {{"grey", 0.2f}};
    EXPECT_EQ(SearchWords::match(e, "gray"), SearchWords::match(e, "grey"));
    // "reds" is not a colour word: it is looked for among the labels as "red".
    e.labels = {{"red", 0.5f}};
    EXPECT_NEAR(SearchWords::match(e, "reds"), 1.5, 1e-6);

    SearchEntry clothes;
    clothes.labels = {{"jeans", 0.4f}};
    EXPECT_GT(SearchWords::match(clothes, "trousers"), 0);
    clothes.labels = {{"gown", 0.4f}};
    EXPECT_GT(SearchWords::match(clothes, "dresses"), 0);
    clothes.labels = {{"high_heels", 0.7f}};
    for (const char* w : {"high", "heels", "shoes"}) EXPECT_NEAR(SearchWords::match(clothes, w), 1.7, 1e-6) << w;
    clothes.labels = {{"Coat", 0.6f}};
    EXPECT_NEAR(SearchWords::match(clothes, "coat"), 1.6, 1e-6);
}

TEST(SearchWords, ColourSharesMatchFromFourPercent) {
    SearchEntry e;
    // 92/2304 is 0.0399 and misses the limit, 93/2304 is 0.0404 and passes it.
    e.colours = {{"red", 92.0f / 2304}, {"blue", 93.0f / 2304}, {"green", 0.04f}};
    EXPECT_EQ(SearchWords::match(e, "red"), 0);
    EXPECT_GT(SearchWords::match(e, "blue"), 1);
    EXPECT_EQ(SearchWords::match(e, "green"), 0);  // 0.04 as a 32-bit float is just under
}

TEST(SearchWords, AWholeTextMatchesOnlyWhenEveryWordDoes) {
    const SearchEntry e = coatEntry();
    EXPECT_TRUE(SearchWords::matchesAll(e, "red coat on white"));
    EXPECT_FALSE(SearchWords::matchesAll(e, "red shoe"));
    // No word is left of this text, and an empty set of words counts as no match rather than as
    // one met by everything.
    EXPECT_FALSE(SearchWords::matchesAll(e, "the photo"));
}
