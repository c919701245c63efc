#include <gtest/gtest.h>

#include "projects/project_records.h"

namespace k58 {
namespace {

TEST(ProjectRecords, DatesAreWholeSecondsInUtc) {
    EXPECT_EQ(projectDateText(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(projectDateText(1714555800), "2024-05-01T09:30:00Z");
    struct Case {
        const char* text;
        std::optional<ProjectTime> time;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"2024-05-01T09:30:00Z", 1714555800},
             {"2024-05-01T11:30:00+02:00", 1714555800},
             {"2024-05-01T04:30:00-05:00", 1714555800},
             {"2024-05-01 09:30:00Z", std::nullopt},
             {"2024-05-01T09:30:00", std::nullopt},
             {"2024-02-30T09:30:00Z", std::nullopt},
             {"2024-05-01T09:30:00.5Z", std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(parseProjectDate(c.text), c.time) << c.text;
}

TEST(ProjectRecords, TheProjectFileNeedsEveryKey) {
    ProjectFile file{"Shoot A/B", 1714555800, "Ann", {{"0123456789abcdef0123", "A.jpg", "/p/A.jpg"}}};
    auto back = decodeProjectFile(encodeProjectFile(file));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, file);
    EXPECT_NE(encodeProjectFile(file).find("\"created\": \"2024-05-01T09:30:00Z\""), std::string::npos);

    EXPECT_FALSE(decodeProjectFile(R"({"name":"x","owner":"a","photos":[]})")) << "without created";
    EXPECT_FALSE(decodeProjectFile(R"({"name":"x","created":"2024-05-01T09:30:00Z","owner":"a",
        "photos":[{"id":"0123456789abcdef0123","name":"A.jpg"}]})"))
        << "a photo without original fails the whole file";
    EXPECT_FALSE(decodeProjectFile(R"({"name":"x","created":12,"owner":"a","photos":[]})"));
    EXPECT_FALSE(decodeProjectFile("{\"name\":\"x\",\"created\":\"2024-05-01T09:30"));
    auto extra = decodeProjectFile(R"({"name":"x","created":"2024-05-01T09:30:00Z","owner":"a","photos":[],"new":1})");
    ASSERT_TRUE(extra) << "keys it does not know are ignored";
}

TEST(ProjectRecords, ACommentsFileFailsWholeOnOneRecordWithoutAKey) {
    auto a = ProjectComment::make("0123456789abcdef0123", "Ann", "Too dark");
    auto b = ProjectComment::make("0123456789abcdef0123", "Ann", "Better");
    b.resolved = true;
    auto back = decodeComments(encodeComments({a, b}));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (std::vector<ProjectComment>{a, b}));
    EXPECT_FALSE(decodeComments(R"([{"id":"8D5D3C1E-0000-4000-8000-000000000001","photo":"p","author":"a",
        "text":"t","date":"2024-05-01T09:30:00Z"}])"));
    EXPECT_FALSE(decodeComments("{}")) << "not a list";
    EXPECT_TRUE(decodeComments("[]"));
}

TEST(ProjectRecords, NamesNeverLeaveTheirFolder) {
    struct Case {
        const char* typed;
        const char* folder;
    };
    for (const Case& c : std::initializer_list<Case>{{"Ann", "Ann"},
                                                     {"Ann/B:c", "Ann-B-c"},
                                                     {"..", "--"},
                                                     {".", "-"},
                                                     {".hidden", "-hidden"},
                                                     {"", "-"},
                                                     {"a..b", "a..b"}})
        EXPECT_EQ(personFolderName(c.typed), c.folder) << c.typed;

    EXPECT_TRUE(isPhotoId("0123456789abcdef0123"));
    for (const char* bad : {"0123456789ABCDEF0123", "0123456789abcdef012", "../../../../.config/x", "0123456789abcdef012/"})
        EXPECT_FALSE(isPhotoId(bad)) << bad;

    EXPECT_FALSE(photoRecordProblem({"0123456789abcdef0123", "A.jpg", "/Users/ann/A.jpg"}));
    for (const ProjectPhoto& bad : std::initializer_list<ProjectPhoto>{
             {"../../../home/x/.bashrc", "A.jpg", "/Users/ann/A.jpg"},
             {"0123456789abcdef0123", "A.jpg", "/Users/ann/../../etc/A.jpg"},
             {"0123456789abcdef0123", "A.jpg", "relative/A.jpg"},
             {"0123456789abcdef0123", "A.jpg", "/Users/ann/B.jpg"},
             {"0123456789abcdef0123", "A.jpg", "/Users/ann//A.jpg"},
             {"0123456789abcdef0123", "A\n.jpg", "/Users/ann/A\n.jpg"},
         })
        EXPECT_TRUE(photoRecordProblem(bad)) << bad.id << " " << bad.original;
}

TEST(ProjectRecords, ConflictCopiesNameTheFileTheyStandBeside) {
    struct Case {
        const char* name;
        std::optional<std::string> of;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Ann.sync-conflict-20240501-093000-ABCDEFG.json", "Ann.json"},
             {"0123456789abcdef0123.sync-conflict-20240501-093000-ABCDEFG.json", "0123456789abcdef0123.json"},
             {"Ann (conflicted copy 2024-05-01 093000).json", "Ann.json"},
             {"Ann (Bob's conflicted copy 2024-05-01).json", "Ann.json"},
             {"Ann (Bob's conflicted copy 2024-05-01 (1)).json", "Ann.json"},
             {"Ann (conflict).json", "Ann.json"},
             {"Ann (Conflict 2).json", "Ann.json"},
             {"Ann (SFConflict ann@example.com 2024-05-01-09-30-00).json", "Ann.json"},
             {"Ann (1).json", "Ann.json"},
             {"Ann (12).json", "Ann.json"},
             {"Ann_conflict-20240501-093000.json", "Ann.json"},
             {"Ann.json.conflict", "Ann.json"},
             {"Ann.json.Conflict", "Ann.json"},
             {"0123456789abcdef0123-DESKTOP-AB12CD.json", "0123456789abcdef0123.json"},
             {"0123456789abcdef0123456789abcdef-LAPTOP.json", "0123456789abcdef0123456789abcdef.json"},
             // Names that are no copy.
             {"Ann.json", std::nullopt},
             {"Ann-LAPTOP.json", std::nullopt},  // a name may hold a hyphen
             {"Ann (Smith).json", std::nullopt},
             {"Ann().json", std::nullopt},
             {"(1).json", std::nullopt},
             {"Ann.json.bak", std::nullopt},
             {".sync-conflict-x.json", std::nullopt},
             {".Ann.json.conflict", std::nullopt},
         })
        EXPECT_EQ(conflictCopyOf(c.name), c.of) << c.name;
}

TEST(ProjectRecords, PrivatePrefixesNameTheSameFile) {
    EXPECT_TRUE(sameFile("/private/tmp/a.jpg", "/tmp/a.jpg"));
    EXPECT_TRUE(sameFile("/var/x/a.jpg", "/private/var/x/a.jpg"));
    EXPECT_TRUE(sameFile("/private/etc/a", "/private/etc/a"));
    EXPECT_FALSE(sameFile("/private/home/a.jpg", "/home/a.jpg"));
    EXPECT_FALSE(sameFile("/tmp/a.jpg", "/tmp/b.jpg"));
}

}  // namespace
}  // namespace k58
