#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/damage_notice.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "projects/shot_list_store.h"
#include "support/temp_dir.h"

namespace k58 {
namespace shot_list_test {
namespace {

Shot shotOf(std::string sku, std::string colourway = "", std::string angle = "", std::string title = "") {
    Shot s;
    s.sku = std::move(sku);
    s.colourway = std::move(colourway);
    s.angle = std::move(angle);
    s.title = std::move(title);
    return s;
}

TEST(ShotList, FrameNamesFollowTheTemplate) {
    struct Case {
        const char* naming;
        Shot shot;
        int n;
        const char* name;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"{sku}_{colourway}_{angle}_{n}", shotOf("AB123", "Navy", "front"), 1, "AB123_Navy_front_01"},
             {"{sku}_{colourway}_{angle}_{n}", shotOf("AB12", "", "front"), 3, "AB12_front_03"},
             {"{sku}_{colourway}_{angle}_{n}", shotOf("AB12", "Red/Blue", "front"), 3, "AB12_Red-Blue_front_03"},
             {"{sku}_{colourway}_{angle}_{n}", shotOf("X"), 1, "X_01"},
             {"{sku}_{colourway}_{angle}_{n}", shotOf("X"), 123, "X_123"},
             {"{colourway}_{sku}", shotOf("X"), 1, "X"},
             {"{colourway}__{angle}", shotOf("X"), 1, ""},
             {"", shotOf("X", "Red"), 2, "X_02"},
             {"{sku}", shotOf("AB?"), 1, "AB-"},
             {"{sku}_{n}", shotOf("A{n}"), 4, "A04_04"},
             {"{list}-{title}-{SKU}", shotOf("X", "", "", "Coat"), 1, "Week 1-Coat-{SKU}"},
             {"{sku}/{angle}", shotOf(" A:1", "", "b*"), 1, "A-1-b-"},
         }) {
        ShotList list{"Week 1", {c.shot}};
        list.naming = c.naming;
        EXPECT_EQ(list.fileName(c.shot, c.n), c.name) << c.naming << " " << c.shot.sku;
    }
}

TEST(ShotList, LabelsCountsAndTheNextOpenShot) {
    ShotList list{"L", {shotOf("A", "Navy", "front", "Coat"), shotOf("A", "", "back"), shotOf("B"), shotOf("")}};
    EXPECT_EQ(list.shots[0].label(), "A \u00b7 Navy \u00b7 front");
    EXPECT_EQ(list.shots[3].label(), "");
    EXPECT_EQ(list.skus(), (std::vector<std::string>{"A", "B", ""}));

    list.shots[0].files = {"/s/A_01.CR3", "/s/A_01.JPG", "/s/A_02.CR3"};
    list.shots[1].files = {"/s/A_03.CR3"};
    list.shots[1].reshoot = true;
    list.shots[3].files = {"/s/x.jpg"};
    EXPECT_EQ(list.shots[0].frameCount(), 2);
    EXPECT_EQ(list.doneCount(), 2) << "a shot marked for a reshoot is not done";
    EXPECT_EQ(list.nextOpen(list.shots[0].id), list.shots[1].id) << "a reshoot counts as open";
    EXPECT_EQ(list.nextOpen(list.shots[2].id), list.shots[1].id) << "it wraps around";
    EXPECT_EQ(list.nextOpen(std::nullopt), list.shots[1].id);
    EXPECT_EQ(list.nextOpen(Uuid::random()), list.shots[1].id);
    list.shots[1].reshoot = false;
    list.shots[2].files = {"/s/B.jpg"};
    EXPECT_EQ(list.nextOpen(list.shots[0].id), std::nullopt);
    EXPECT_EQ(ShotList{}.nextOpen(std::nullopt), std::nullopt);
}

TEST(ShotListStore, ListsAreStoredByNameAndReadStrictly) {
    test::TempDir support;
    DefaultsStore prefs(support / "defaults.json");
    ShotList list{"Week 1/AB: shoes", {shotOf("AB1", "Navy", "front")}};
    list.current = list.shots[0].id;
    ShotListStore::save(list, &prefs, support.path());
    EXPECT_TRUE(std::filesystem::exists(support / "Shot lists/Week 1-AB- shoes.json"));
    EXPECT_EQ(prefs.text("shotlist.active"), "Week 1/AB: shoes");
    EXPECT_EQ(ShotListStore::load("Week 1/AB: shoes", support.path()), list);
    EXPECT_EQ(ShotListStore::load("Week 1-AB- shoes", support.path()), list);
    EXPECT_EQ(ShotListStore::loadActive(&prefs, support.path()), list);

    writeFileAtomically(support / "Shot lists/b.json", encodeShotList(ShotList{"b", {}}));
    writeFileAtomically(support / "Shot lists/A.json", encodeShotList(ShotList{"A", {}}));
    writeFileAtomically(support / "Shot lists/notes.txt", "x");
    EXPECT_EQ(ShotListStore::all(support.path()), (std::vector<std::string>{"A", "Week 1-AB- shoes", "b"}));

    ShotListStore::turnOff(&prefs);
    EXPECT_FALSE(ShotListStore::loadActive(&prefs, support.path()));
    EXPECT_TRUE(ShotListStore::load("A", support.path())) << "turning off keeps the file";
}

TEST(ShotListStore, AMissingKeyMakesTheFileUnreadable) {
    ShotList list{"L", {shotOf("A")}, std::nullopt, "{sku}", 2, {"/s/slate.jpg"}};
    const std::string good = encodeShotList(list);
    EXPECT_EQ(good.find("current"), std::string::npos) << "written only with a current shot";
    EXPECT_EQ(decodeShotList(good), list) << "a list without current loads";
    auto without = [&](const std::string& key) {
        auto json = nlohmann::json::parse(good);
        if (json.contains(key)) json.erase(key);
        else json["shots"][0].erase(key);
        return json.dump();
    };
    for (const char* key : {"name", "shots", "naming", "framesPerShot", "slateFrames", "id", "sku", "title", "colourway",
                            "angle", "files", "reshoot"})
        EXPECT_FALSE(decodeShotList(without(key))) << "without " << key;
    auto json = nlohmann::json::parse(good);
    json["framesPerShot"] = 1.5;
    EXPECT_FALSE(decodeShotList(json.dump()));
    json["framesPerShot"] = 3.0;
    json["extra"] = true;
    EXPECT_TRUE(decodeShotList(json.dump()));
}

TEST(ShotListStore, ADamagedListIsSetAsideBeforeASaveReplacesIt) {
    test::TempDir support;
    DefaultsStore prefs(support / "defaults.json");
    writeFileAtomically(support / "Shot lists/L.json", "{\"name\": \"L\", \"shots\": [");
    EXPECT_FALSE(ShotListStore::load("L", support.path()));
    ShotListStore::save(ShotList{"L", {shotOf("A")}}, &prefs, support.path());
    EXPECT_TRUE(ShotListStore::load("L", support.path()));
    EXPECT_EQ(*readFile(support / "Shot lists/L.json (damaged)"), "{\"name\": \"L\", \"shots\": [");
}

TEST(ShotListStore, TheActiveListThatDoesNotReadIsToldOfAndKept) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{{"cut short", "{\"name\": \"Week 1\", \"shots\": ["},
                                           {"a shot without its id", R"({"name": "Week 1", "shots": [{"sku": "A"}]})"}}) {
        test::TempDir support;
        DefaultsStore prefs(support / "defaults.json");
        prefs.set("shotlist.active", DefaultsValue(std::string("Week 1")));
        writeFileAtomically(support / "Shot lists/Week 1.json", c.bytes);
        std::vector<std::string> notices;
        setDamageListener([&](const std::string& s) { notices.push_back(s); });
        notices.clear();
        EXPECT_FALSE(ShotListStore::loadActive(&prefs, support.path())) << c.what;
        setDamageListener({});
        EXPECT_EQ(notices, std::vector<std::string>{"Your shot list \u201cWeek 1\u201d couldn't be read, so it isn't "
                                                    "open; the file is kept as it was."})
            << c.what;
        EXPECT_EQ(*readFile(support / "Shot lists/Week 1.json"), c.bytes) << c.what;
    }
    // A list that is simply not there any more is no damage.
    test::TempDir support;
    DefaultsStore prefs(support / "defaults.json");
    prefs.set("shotlist.active", DefaultsValue(std::string("Gone")));
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    notices.clear();
    EXPECT_FALSE(ShotListStore::loadActive(&prefs, support.path()));
    setDamageListener({});
    EXPECT_TRUE(notices.empty());
}

// The store's file limit made small, so that lists of a few shots stand for large ones.
struct SmallFileLimit {
    explicit SmallFileLimit(std::size_t bytes) { detail::setShotListFileLimit(bytes); }
    ~SmallFileLimit() { detail::setShotListFileLimit(0); }
};

ShotList listOfShots(int count, std::size_t titleLength) {
    ShotList list{"Big", {}};
    for (int i = 0; i < count; ++i) list.shots.push_back(shotOf("SKU" + std::to_string(i), "", "", std::string(titleLength, 't')));
    return list;
}

TEST(ShotListStore, WhatIsSavedReadsBackAtTheNextStart) {
    const SmallFileLimit limit(16384);
    test::TempDir support;
    DefaultsStore prefs(support / "defaults.json");

    // Pretty-printed it would be refused at the next start; compact it fits.
    const ShotList wide = listOfShots(110, 0);
    ASSERT_GT(encodeShotList(wide).size(), 16384u);
    ASSERT_LE(encodeShotList(wide, true).size(), 16384u);
    ShotListStore::save(wide, &prefs, support.path());
    EXPECT_EQ(*readFile(support / "Shot lists/Big.json"), encodeShotList(wide, true));
    EXPECT_EQ(ShotListStore::loadActive(&prefs, support.path()), wide);

    // Too large even so: not written, and the file keeps the list it held.
    const ShotList tooLarge = listOfShots(110, 200);
    ASSERT_GT(encodeShotList(tooLarge, true).size(), 16384u);
    testing::internal::CaptureStderr();
    ShotListStore::save(tooLarge, &prefs, support.path());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("couldn't be saved: it is larger than"), std::string::npos) << log;
    EXPECT_EQ(ShotListStore::loadActive(&prefs, support.path()), wide);
}

TEST(ShotListStore, ANameFromOutsideMakesOneFileAndAShortMessage) {
    test::TempDir support;
    DefaultsStore prefs(support / "defaults.json");
    // A NUL would cut the path short, without its ".json", where no list is looked for.
    const ShotList nul{std::string("A\0evil", 6), {shotOf("A")}};
    EXPECT_EQ(ShotListStore::file(nul.name, support.path()).filename(), "A-evil.json");
    ShotListStore::save(nul, &prefs, support.path());
    EXPECT_EQ(ShotListStore::loadActive(&prefs, support.path()), nul);
    EXPECT_EQ(ShotListStore::all(support.path()), std::vector<std::string>{"A-evil"});

    // A name of ten megabytes: a file name that fits, and messages that stay short.
    const std::string huge(10'000'000, 'n');
    const std::filesystem::path file = ShotListStore::file(huge, support.path());
    EXPECT_EQ(file.filename().string(), std::string(250, 'n') + ".json");
    std::filesystem::create_directories(file);  // so that the save fails and says so
    testing::internal::CaptureStderr();
    ShotListStore::save(ShotList{huge, {shotOf("A")}}, &prefs, support.path());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("couldn't be saved"), std::string::npos) << log.substr(0, 400);
    EXPECT_LT(log.size(), 1000u);
    EXPECT_NE(log.find(std::string(80, 'n') + "\u2026"), std::string::npos) << log.substr(0, 400);
}

// ---- CSV ----

using Rows = std::vector<std::vector<std::string>>;

TEST(ShotListCsv, RowsGuessTheirDelimiterAndKeepQuotedText) {
    struct Case {
        const char* what;
        std::string text;
        Rows rows;
    };
    for (const Case& c : std::vector<Case>{
             {"semicolons beat commas", "a;b,c;d,e\n1;2\n", {{"a", "b,c", "d,e"}, {"1", "2"}}},
             {"a tab alone", "a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
             {"one column: the semicolon", "sku\nA,B\n", {{"sku"}, {"A,B"}}},
             {"a blank first line", "\n\na,b\n", {{"a", "b"}}},
             {"quoted delimiter, quote and line", "a,\"x, \"\"y\"\"\nz\",b\n", {{"a", "x, \"y\"\nz", "b"}}},
             {"a quote mid-field", "ab\"c,d\"e,f\n", {{"abc,de", "f"}}},
             {"an unclosed quote", "a,b\nc,\"d\ne\n", {{"a", "b"}}},
             {"spaces and tabs around", " a \t, \" b \" ,c\n", {{"a", "b", "c"}}},
             {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
             {"CR", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
             {"no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
             {"rows of delimiters or spaces", "a,b\n,,\n   \nc\n", {{"a", "b"}, {"c"}}},
             {"a quote with a mark on it is a letter", "a,\"\xCC\x81x\n", {{"a", "\"\xCC\x81x"}}},
         })
        EXPECT_EQ(ShotListStore::rows(c.text), c.rows) << c.what;
}

struct Expected {
    std::string sku, title, colourway, angle;
};

void expectShots(const std::vector<Shot>& shots, const std::vector<Expected>& expected, const char* what) {
    ASSERT_EQ(shots.size(), expected.size()) << what;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(shots[i].sku, expected[i].sku) << what << " " << i;
        EXPECT_EQ(shots[i].title, expected[i].title) << what << " " << i;
        EXPECT_EQ(shots[i].colourway, expected[i].colourway) << what << " " << i;
        EXPECT_EQ(shots[i].angle, expected[i].angle) << what << " " << i;
        EXPECT_TRUE(shots[i].files.empty());
        EXPECT_FALSE(shots[i].reshoot);
    }
}

TEST(ShotListCsv, ColumnsComeFromTheHeadersWords) {
    const std::vector<std::string> none;
    const std::vector<std::string> fb{"front", "back"};
    expectShots(ShotListStore::shots("Style No,Colour,View\nS1,Red,front\n", none), {{"S1", "", "Red", "front"}},
                "Style No, Colour, View");
    expectShots(ShotListStore::shots("Product name,SKU\nCoat,C1\n", none), {{"Coat", "Coat", "", ""}},
                "a product name before the SKU");
    expectShots(ShotListStore::shots("EAN,Title\n4006,Coat\n", none), {{"EAN", "Title", "", ""}, {"4006", "Coat", "", ""}},
                "words outside the header test make a data row");
    expectShots(ShotListStore::shots("A1\nB2\n", fb), {{"A1", "", "", "front"}, {"A1", "", "", "back"}, {"B2", "", "", "front"},
                                                     {"B2", "", "", "back"}},
                "no header");
    expectShots(ShotListStore::shots("sku;angle\nA;front | back/ detail\nB; ;|\n", {"x"}),
                {{"A", "", "", "front"}, {"A", "", "", "back"}, {"A", "", "", "detail"}, {"B", "", "", "x"}}, "angle cells");
    expectShots(ShotListStore::shots("sku,angle\nA\n,front\n", none), {{"A", "", "", ""}}, "short rows");
    expectShots(ShotListStore::shots("sku\n", fb), {}, "a header only");
    expectShots(ShotListStore::shots("Style;Name;Colour;Angles\nAB123;\"Wool coat, long\";Navy;front|back|detail\n"
                                     "CD456;Shirt;White;\n",
                                     fb),
                {{"AB123", "Wool coat, long", "Navy", "front"},
                 {"AB123", "Wool coat, long", "Navy", "back"},
                 {"AB123", "Wool coat, long", "Navy", "detail"},
                 {"CD456", "Shirt", "White", "front"},
                 {"CD456", "Shirt", "White", "back"}},
                "the worked example");
}

TEST(ShotListCsv, TextIsReadFromWhatSpreadsheetsWrite) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {"UTF-8", "SKU;Colour\nA;Bleu \xC3\xA9t\xC3\xA9\n", "SKU;Colour\nA;Bleu \xC3\xA9t\xC3\xA9\n"},
             {"a UTF-8 byte-order mark", "\xEF\xBB\xBFSKU\nA\n", "SKU\nA\n"},
             {"Latin-1", "SKU;Colour\nA;Cr\xE8me\n", "SKU;Colour\nA;Cr\xC3\xA8me\n"},
             {"the Western code page", "A;\x80 10 \x96 \x93x\x94\n", "A;\xE2\x82\xAC 10 \xE2\x80\x93 \xE2\x80\x9Cx\xE2\x80\x9D\n"},
             {"UTF-16 with its mark", std::string("\xFF\xFE" "S\0K\0U\0\t\0\xE9\0\n\0", 14), "SKU\t\xC3\xA9\n"},
             {"UTF-16 big-endian", std::string("\xFE\xFF\0A\0\n", 6), "A\n"},
         })
        EXPECT_EQ(ShotListStore::decodeText(c.bytes), c.text) << c.what;
}

TEST(ShotListCsv, ImportingMakesANewListOrSaysWhyNot) {
    test::TempDir folder;
    writeFileAtomically(folder / "Spring drop.csv", "\xEF\xBB\xBFSKU;Colour\nA1;Cr\xE8me\nA1;Navy\nB2;Red\n");
    auto made = importShotList(folder / "Spring drop.csv", "", {"front", "back", "detail"});
    ASSERT_TRUE(made.list);
    EXPECT_EQ(made.message, "Shot list: 9 shots for 2 SKUs");
    EXPECT_EQ(made.list->name, "Spring drop");
    EXPECT_EQ(made.list->current, made.list->shots.front().id);
    EXPECT_EQ(made.list->naming, "{sku}_{colourway}_{angle}_{n}");
    EXPECT_EQ(made.list->framesPerShot, 1);
    EXPECT_EQ(made.list->shots[0].colourway, "Cr\xC3\xA8me");
    EXPECT_EQ(made.list->shots[0].sku, "A1") << "the byte-order mark is not part of the first cell";
    EXPECT_EQ(importShotList(folder / "Spring drop.csv", "Mine", {}).list->name, "Mine");

    writeFileAtomically(folder / "empty.csv", "SKU;Colour\n");
    auto none = importShotList(folder / "empty.csv", "", {});
    EXPECT_FALSE(none.list);
    EXPECT_EQ(none.message, "No shots found in \u201cempty.csv\u201d (it needs a SKU or style column).");
    auto missing = importShotList(folder / "gone.csv", "", {});
    EXPECT_FALSE(missing.list);
    EXPECT_EQ(missing.message, "Couldn't read \u201cgone.csv\u201d.");
    std::filesystem::create_directory(folder / "folder.csv");
    EXPECT_EQ(importShotList(folder / "folder.csv", "", {}).message, "Couldn't read \u201cfolder.csv\u201d.");
}

// A child process under an address-space limit of `extra` bytes beyond what it has mapped;
// gives what `work` wrote to its pipe, or "died" when the child did not end well.
std::string inAChildWithin(std::uint64_t extra, const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t mapped = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + extra, mapped + extra};
        setrlimit(RLIMIT_AS, &limit);
        std::string out;
        try {
            out = work();
        } catch (const std::exception& e) {
            out = std::string("threw: ") + e.what();
        }
        const char* at = out.data();
        for (std::size_t left = out.size(); left > 0;) {
            const ssize_t n = write(fds[1], at, left);
            if (n <= 0) _exit(1);
            at += n;
            left -= std::size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "died";
    return got;
}

TEST(ShotListCsv, AFileThatWouldMakeTooManyShotsIsRefusedWithinBoundedMemory) {
    // 5,000 products, each to be shot from 2,000 angles: ten million shots from 20 MB.
    test::TempDir folder;
    std::string angles;
    for (int i = 0; i < 2000; ++i) angles += i ? "|a" : "a";
    std::string csv = "SKU;Angle\n";
    for (int row = 0; row < 5000; ++row) csv += "P" + std::to_string(row) + ";" + angles + "\n";
    writeFileAtomically(folder / "season.csv", csv);
    csv.clear();
    const std::string message = inAChildWithin(std::uint64_t(1) << 30, [&] {
        auto made = importShotList(folder / "season.csv", "", {});
        return (made.list ? "made a list: " : "") + made.message;
    });
    EXPECT_EQ(message, "\u201cseason.csv\u201d would make more than 100,000 shots, the most a shot list holds: "
                       "split it into smaller lists.");

    // At the limit it is made.
    std::string fits = "SKU;Angle\n";
    for (int row = 0; row < 50; ++row) fits += "P" + std::to_string(row) + ";" + angles + "\n";
    writeFileAtomically(folder / "fits.csv", fits);
    auto made = importShotList(folder / "fits.csv", "", {});
    ASSERT_TRUE(made.list) << made.message;
    EXPECT_EQ(made.list->shots.size(), ShotList::maxShots);
}

TEST(ShotListCsv, AFileThatMakesAListTooLargeToKeepIsRefused) {
    const SmallFileLimit limit(65536);
    test::TempDir folder;
    std::string csv = "SKU;Title\n";
    for (int row = 0; row < 100; ++row) csv += "P" + std::to_string(row) + ";" + std::string(400, 't') + "\n";
    writeFileAtomically(folder / "long titles.csv", csv);
    auto made = importShotList(folder / "long titles.csv", "", {});
    EXPECT_FALSE(made.list);
    EXPECT_EQ(made.message, "\u201clong titles.csv\u201d makes a shot list too large to keep (more than 32 KB of "
                            "text): split it into smaller lists.");
}

TEST(ShotListCsv, TheAnglesFieldSplitsAtCommas) {
    EXPECT_EQ(anglesFromField("front, back, detail"), (std::vector<std::string>{"front", "back", "detail"}));
    EXPECT_EQ(anglesFromField(" , side ,,"), (std::vector<std::string>{"side"}));
    EXPECT_TRUE(anglesFromField("").empty());
}

}  // namespace
}  // namespace shot_list_test
}  // namespace k58
