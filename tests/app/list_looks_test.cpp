/*
 * Checks how looks are listed as tab-separated lines and as JSON, first by calling the two
 * formatting functions on made-up looks, then by running the executable. The two forms treat the
 * same look differently: the lines clean texts that would break the columns, while the JSON keeps
 * them as they are.
 */
#include "app/list_looks.h"
#include "app_fixtures.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace k58;

namespace {

// The first look has tabs and a line break in its texts, which would split a line into wrong
// columns; the second is the user's own, with a group that the lines replace by "My Looks".
std::vector<Look> sampleLooks() {
    Look built;
    built.id = "golden";
    built.name = "Golden\tHour\nWarm";
    built.group = "Colour\tFilm";
    Look mine;
    mine.id = "my-0a1b2c3d";
    mine.name = "Mine";
    mine.group = "Somewhere";
    mine.isMine = true;
    mine.isMono = true;
    return {built, mine};
}

}  // namespace

TEST(LookList, TabSeparatedLinesCleanTheTexts) {
    EXPECT_EQ(cli::lookListTSV(sampleLooks()),
              "golden\tGolden Hour Warm\tColour Film\n"
              "my-0a1b2c3d\tMine\tMy Looks\n");
    EXPECT_EQ(cli::lookListTSV({}), "");
}

TEST(LookList, JSONRecordsKeepTheTextsAndSortTheKeys) {
    const std::string text = cli::lookListJSON(sampleLooks());
    EXPECT_EQ(text,
              "[\n"
              "  {\n"
              "    \"group\" : \"Colour\\tFilm\",\n"
              "    \"id\" : \"golden\",\n"
              "    \"mine\" : false,\n"
              "    \"mono\" : false,\n"
              "    \"name\" : \"Golden\\tHour\\nWarm\"\n"
              "  },\n"
              "  {\n"
              "    \"group\" : \"Somewhere\",\n"
              "    \"id\" : \"my-0a1b2c3d\",\n"
              "    \"mine\" : true,\n"
              "    \"mono\" : true,\n"
              "    \"name\" : \"Mine\"\n"
              "  }\n"
              "]");
    const auto parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed[0]["name"], "Golden\tHour\nWarm");
    EXPECT_EQ(parsed[1]["group"], "Somewhere");  // the record keeps the look's own group
}

TEST(LookList, TextThatIsNotUTF8CannotBeWrittenAsJSON) {
    auto looks = sampleLooks();
    // A lone 0xE9 byte is not valid UTF-8. The JSON form throws on it, while the lines pass it
    // through unchanged.
    looks[1].name = "Caf\xe9";
    EXPECT_THROW((void)cli::lookListJSON(looks), nlohmann::json::exception);
    EXPECT_EQ(cli::lookListTSV(looks), "golden\tGolden Hour Warm\tColour Film\nmy-0a1b2c3d\tCaf\xe9\tMy Looks\n");
}

TEST(LookList, TheExecutableListsTheBuiltInLooks) {
    const auto json = test::runK58({"--list-looks"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto looks = nlohmann::json::parse(json.out);
    ASSERT_TRUE(looks.is_array());
    EXPECT_FALSE(looks.empty());
    for (const auto& look : looks) {
        EXPECT_EQ(look.size(), 5u);
        EXPECT_TRUE(look["id"].is_string());
        EXPECT_FALSE(look["mine"].get<bool>());  // nobody's own looks in a test run
    }
    // The option comes before the mode here and after it in the test below, so both orders must
    // work.
    const auto tsv = test::runK58({"--tsv", "--list-looks"});
    ASSERT_EQ(tsv.status, 0);
    // Cleaned texts hold no line breaks, so the number of line breaks equals the number of looks.
    EXPECT_EQ(size_t(std::count(tsv.out.begin(), tsv.out.end(), '\n')), looks.size());
    EXPECT_EQ(tsv.out.rfind(looks[0]["id"].get<std::string>() + "\t", 0), 0u);
}

TEST(LookList, AnUnreadableLibraryListsNothing) {
    const std::string kept = std::getenv("QUILLFERN_LOOKS") ? std::getenv("QUILLFERN_LOOKS") : "";
    setenv("QUILLFERN_LOOKS", "/nonexistent/K-58 looks", 1);
    const auto tsv = test::runK58({"--list-looks", "--tsv"});
    const auto json = test::runK58({"--list-looks"});
    // Put back before the checks, so the rest of the process has its folder again whatever they
    // find.
    setenv("QUILLFERN_LOOKS", kept.c_str(), 1);
    EXPECT_EQ(tsv.status, 0);
    EXPECT_EQ(tsv.out, "");
    EXPECT_EQ(tsv.err, "");
    EXPECT_EQ(json.status, 0);
    // No looks is a valid answer, not an error: the brackets still print, around an empty line.
    EXPECT_EQ(json.out, "[\n\n]\n");
}
