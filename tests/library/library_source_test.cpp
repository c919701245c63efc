/*
 * Pins down the value type that says which photos are shown: its titles, its JSON form, its
 * equality and hash, and the sharing of its path list between copies. A source is a case plus the
 * values that belong to it, and both count when two are compared. toJson and decodeJson have to
 * agree exactly, since a stored source is read back through them, and decoding throws on a
 * malformed source.
 */
#include "library/library_source.h"

#include "edit/enums.h"
#include "platform/json_read.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include <nlohmann/json.hpp>

using namespace k58;
using nlohmann::json;

TEST(LibrarySource, Titles) {
    EXPECT_EQ(LibrarySource::folder("/Volumes/Card/DCIM").title(), "DCIM");
    // std::filesystem gives an empty filename for a path that ends in a slash, so the title cannot
    // be the plain filename.
    EXPECT_EQ(LibrarySource::folder("/Volumes/Card/DCIM/").title(), "DCIM");
    // One file is titled by its name and any other number by a count, zero included.
    EXPECT_EQ(LibrarySource::files({}).title(), "0 photos");
    EXPECT_EQ(LibrarySource::files({"/p/IMG_1.jpg"}).title(), "IMG_1.jpg");
    EXPECT_EQ(LibrarySource::files({"/p/a.jpg", "/p/b.jpg"}).title(), "2 photos");
    EXPECT_EQ(LibrarySource::collection("Portfolio").title(), "Portfolio");
    EXPECT_EQ(LibrarySource::smart("Five stars").title(), "Five stars");
    // A found source keeps the title it was given, even an empty one, and does not fall back to
    // its single file's name.
    EXPECT_EQ(LibrarySource::found("", {"/p/a.jpg"}).title(), "");
    EXPECT_EQ(LibrarySource::found("Red coats", {}).title(), "Red coats");
    EXPECT_EQ(LibrarySource::date("2024").title(), "2024");
    EXPECT_EQ(LibrarySource::all().title(), "All photos");
    EXPECT_EQ(LibrarySource::edited().title(), "Edited");
    EXPECT_EQ(LibrarySource::picks().title(), "Picks");
    EXPECT_EQ(LibrarySource::lastImport().title(), "Last import");
}

TEST(LibrarySource, EveryCaseSurvivesItsJsonForm) {
    // Several entries differ in one respect only: a collection and a smart collection share a
    // name, and a list appears both empty and filled.
    const std::vector<LibrarySource> sources = {
        LibrarySource::folder("/Volumes/Card/DCIM"), LibrarySource::files({}), LibrarySource::files({"/a.jpg", "/b.jpg#copy-2"}),
        LibrarySource::collection("Portfolio"), LibrarySource::smart("Portfolio"), LibrarySource::all(),
        LibrarySource::edited(), LibrarySource::picks(), LibrarySource::lastImport(), LibrarySource::date("2024-03-14"),
        LibrarySource::found("Similar", {}), LibrarySource::found("Red coats", {"/a.jpg"})};
    std::unordered_set<LibrarySource> distinct;
    for (const auto& s : sources) {
        // Goes through text and not just the in-memory value, as a stored source does.
        EXPECT_EQ(decodeJson<LibrarySource>(json::parse(toJson(s).dump())), s) << toJson(s).dump();
        distinct.insert(s);
    }
    // The set drops entries that compare equal, so a full count shows that no two of these sources
    // are taken for the same one.
    EXPECT_EQ(distinct.size(), sources.size());
    // The stored form is one key naming the case, over an object with the values under "_0" and
    // "_1" by position. A case without values still has an empty object. Changing this shape would
    // make sources already written unreadable.
    EXPECT_EQ(toJson(LibrarySource::folder("/Volumes/Card/DCIM")), json::parse(R"({"folder": {"_0": "/Volumes/Card/DCIM"}})"));
    EXPECT_EQ(toJson(LibrarySource::all()), json::parse(R"({"all": {}})"));
    EXPECT_EQ(toJson(LibrarySource::found("t", {"/a"})), json::parse(R"({"found": {"_0": "t", "_1": ["/a"]}})"));
}

TEST(LibrarySource, EqualityAndHashFollowCaseAndValues) {
    EXPECT_NE(LibrarySource::collection("A"), LibrarySource::smart("A"));
    // The order of the paths is part of the value.
    EXPECT_NE(LibrarySource::files({"/a", "/b"}), LibrarySource::files({"/b", "/a"}));
    EXPECT_EQ(LibrarySource::files({"/a", "/b"}), LibrarySource::files({"/a", "/b"}));
    EXPECT_EQ(LibrarySource::found("t", {"/a"}).hash(), LibrarySource::found("t", {"/a"}).hash());
    EXPECT_NE(LibrarySource::found("t", {"/a"}), LibrarySource::found("u", {"/a"}));
}

TEST(LibrarySource, ACopySharesItsPathsAndKeepsThemWhenTheOriginalChanges) {
    LibrarySource shown = LibrarySource::found("Coats", {"/p/a.jpg", "/p/b.jpg#copy-1"});
    const LibrarySource kept = shown;  // as the session writer keeps it
    // Equal shared() results mean that both sources hold the same list, so a copy costs little
    // however many paths there are.
    EXPECT_EQ(kept.paths.shared(), shown.paths.shared()) << "shared, not copied";
    // Assignment has to give shown a new list; writing into the shared one would change kept as
    // well.
    shown = LibrarySource::found("Shoes", {"/p/c.jpg"});
    EXPECT_EQ(kept.paths, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg#copy-1"}));
    EXPECT_EQ(kept.title(), "Coats");
    // The null pointer only tells fromJson which type to build, so it must not be read through.
    EXPECT_EQ(fromJson(toJson(kept), static_cast<LibrarySource*>(nullptr)), kept);
    // Equal paths made apart compare and hash equal; an empty list holds nothing.
    struct Case {
        LibrarySource a, b;
        bool equal;
    };
    // In the last case {} has no paths while {""} has one empty path, so the sizes are 0 and 1 and
    // the sources differ.
    for (const Case& c : {Case{LibrarySource::files({"/p/a.jpg"}), LibrarySource::files({"/p/a.jpg"}), true},
                          Case{LibrarySource::files({"/p/a.jpg"}), LibrarySource::files({"/p/b.jpg"}), false},
                          Case{LibrarySource::files({}), LibrarySource::files(std::vector<std::string>{}), true},
                          Case{LibrarySource::found("", {}), LibrarySource::found("", {""}), false}}) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.paths.size() << " / " << c.b.paths.size();
        // Only equal sources owe each other an equal hash; different ones may collide.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
    EXPECT_FALSE(LibrarySource::files({}).paths.shared());
}

TEST(LibrarySource, DecodingIsStrict) {
    struct Case { const char* json; std::optional<LibrarySource> result; };
    // Unknown keys, extra values and the order of keys are tolerated. A missing, null or wrongly
    // typed value is not, and one bad element, such as the 3 after "/a.jpg", rejects the whole
    // list.
    const std::vector<Case> cases = {
        {R"({"folder": {"_0": "/p"}, "other": 1})", LibrarySource::folder("/p")},
        {R"({"all": {"_0": "ignored"}})", LibrarySource::all()},
        {R"({"found": {"_1": ["/a"], "_0": "t"}})", LibrarySource::found("t", {"/a"})},
        {R"({"folder": "/p"})", std::nullopt},
        {R"({"folder": {}})", std::nullopt},
        {R"({"folder": {"_0": null}})", std::nullopt},
        {R"({"all": null})", std::nullopt},
        {R"({"files": {"_0": "/a.jpg"}})", std::nullopt},
        {R"({"files": {"_0": ["/a.jpg", 3]}})", std::nullopt},
        {R"({"found": {"_0": "t"}})", std::nullopt},
        {R"(["folder"])", std::nullopt},
    };
    for (const auto& c : cases) {
        // Stays empty when decoding throws JsonDecodeError, which is how a rejected row matches
        // nullopt. An exception of another type is not caught and fails the test.
        std::optional<LibrarySource> got;
        try {
            got = decodeJson<LibrarySource>(json::parse(c.json));
        } catch (const jsonread::JsonDecodeError&) {
        }
        EXPECT_EQ(got, c.result) << c.json;
    }
    // Only keys that name a case are counted: these give 0, 2 and 0. That is also why "other"
    // beside "folder" passes above, while "other" alone fails here.
    for (const char* wrongCount : {"{}", R"({"folder": {"_0": "/p"}, "smart": {"_0": "s"}})", R"({"other": {}})"}) {
        try {
            decodeJson<LibrarySource>(json::parse(wrongCount));
            ADD_FAILURE() << wrongCount;
        } catch (const jsonread::JsonDecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << wrongCount;
        }
    }
}
