#include "library/face_groups.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace k58;

namespace face_groups_test {
namespace {

// A print at (x, y) on a plane: distances between prints are the plain distances there.
std::string at(float x, float y = 0) {
    std::vector<float> v(8, 0.0f);
    v[0] = x;
    v[1] = y;
    return encodePrint(v);
}

FaceEntry face(std::string print, std::optional<std::string> person = std::nullopt) {
    return {{0.1, 0.1, 0.2, 0.2}, std::move(print), std::move(person)};
}

SearchEntry withFaces(std::vector<FaceEntry> faces) {
    SearchEntry e;
    e.faces = std::move(faces);
    return e;
}

std::vector<std::size_t> sizes(const std::vector<FaceGroup>& groups) {
    std::vector<std::size_t> out;
    for (const auto& g : groups) out.push_back(g.faces.size());
    return out;
}

}  // namespace

TEST(FaceGroups, TwoClustersAndNoiseOfGeneratedPrints) {
    // Cluster A about 0, cluster B about 5, and lone faces far from both.
    std::unordered_map<std::string, SearchEntry> entries;
    entries["/a1"] = withFaces({face(at(0)), face(at(5))});
    entries["/a2"] = withFaces({face(at(0.1f))});
    entries["/a3"] = withFaces({face(at(0.2f)), face(at(5.1f))});
    entries["/b1"] = withFaces({face(at(5.2f)), face(at(10))});
    entries["/n1"] = withFaces({face(at(20)), face("not a print")});
    const auto groups = FaceGroups::group(entries, {});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(sizes(groups), (std::vector<std::size_t>{3, 3}));
    EXPECT_EQ(groups[0].id, "group-/a1-0");
    EXPECT_EQ(groups[1].id, "group-/a1-1");
    EXPECT_FALSE(groups[0].name);
}

TEST(FaceGroups, DistancesAtTheLimitDoNotJoin) {
    struct Case {
        float d;
        std::size_t groups;
    };
    for (const Case c : {Case{0.61f, 1}, Case{0.62f, 0}, Case{0.63f, 0}}) {
        std::unordered_map<std::string, SearchEntry> entries{{"/a", withFaces({face(at(0))})},
                                                             {"/b", withFaces({face(at(c.d))})}};
        EXPECT_EQ(FaceGroups::group(entries, {}).size(), c.groups) << c.d;
    }
}

TEST(FaceGroups, NamedPeopleComeFirstAndKeepTheirFaces) {
    std::unordered_map<std::string, SearchEntry> entries;
    // Ann's face is far from her other face but stays hers; an unnamed face near Ann joins her.
    entries["/a"] = withFaces({face(at(0), "ANN"), face(at(3), "ANN")});
    entries["/a2"] = withFaces({face(at(0.3f))});
    // A large unnamed group, and a face naming a person who is gone.
    entries["/b"] = withFaces({face(at(10))});
    entries["/b2"] = withFaces({face(at(10.1f))});
    entries["/b3"] = withFaces({face(at(10.2f), "GONE")});
    entries["/c"] = withFaces({face(at(20))});
    entries["/c2"] = withFaces({face(at(20.1f))});
    const auto groups = FaceGroups::group(entries, {{"BOB", "Bob"}, {"ANN", "Ann"}});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Ann");
    EXPECT_EQ(groups[0].faces.size(), 3u);
    EXPECT_FALSE(groups[1].name);
    EXPECT_EQ(groups[1].faces.size(), 3u);  // the face of the gone person groups as unnamed
    EXPECT_EQ(groups[2].faces.size(), 2u);
}

TEST(FaceGroups, OnlyAPersonsFirstTwelvePrintsAttract) {
    std::unordered_map<std::string, SearchEntry> entries;
    std::vector<FaceEntry> faces;
    for (int i = 0; i < 12; ++i) faces.push_back(face(at(0), "ANN"));
    faces.push_back(face(at(5), "ANN"));  // the 13th, far from the others
    entries["/a"] = withFaces(std::move(faces));
    entries["/b"] = withFaces({face(at(5))});  // close to the 13th only
    const auto groups = FaceGroups::group(entries, {{"ANN", "Ann"}});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].faces.size(), 13u);
}

TEST(FaceGroups, AFaceJoinsTheNearestFounderNotTheNearestMember) {
    // Founder at 0, a member at 0.5, and a face 0.5 beyond the member: 1.0 from the founder.
    std::unordered_map<std::string, SearchEntry> entries{
        {"/a", withFaces({face(at(0))})}, {"/b", withFaces({face(at(0.5f))})}, {"/c", withFaces({face(at(1.0f))})}};
    const auto groups = FaceGroups::group(entries, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].faces.size(), 2u);
}

TEST(FaceGroups, FaceIndicesCountFacesWithoutPrints) {
    std::unordered_map<std::string, SearchEntry> entries{
        {"/a", withFaces({FaceEntry{{0, 0, 0.1, 0.1}, std::nullopt, std::nullopt}, face(at(0))})},
        {"/b", withFaces({face(at(0.1f))})}};
    const auto groups = FaceGroups::group(entries, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].faces.front(), (std::pair<std::string, std::int64_t>{"/a", 1}));
}

TEST(FaceGroups, UnnamedGroupsAreSortedBySizeKeepingTheirOrder) {
    std::unordered_map<std::string, SearchEntry> entries;
    // n photos of one face each: `key`, then `key`.1, `key`.2, …
    auto cluster = [&](const std::string& key, int axis, int n) {
        for (int i = 0; i < n; ++i) entries[i ? key + "." + std::to_string(i) : key] = withFaces({face(at(float(axis)))});
    };
    cluster("/1", 2, 5);
    cluster("/2", 4, 3);
    cluster("/3", 6, 5);
    const auto groups = FaceGroups::group(entries, {});
    EXPECT_EQ(sizes(groups), (std::vector<std::size_t>{5, 5, 3}));
    EXPECT_EQ(groups[0].id, "group-/1-0");
    EXPECT_EQ(groups[1].id, "group-/3-0");
}

TEST(FaceGroups, NamingMakesFindsMergesAndRenamesPeople) {
    test::TempDir dir;
    SearchIndex index(dir.path());
    index.store("/a", withFaces({face(at(0))}));
    index.store("/a2", withFaces({face(at(0.1f))}));
    index.store("/b", withFaces({face(at(5))}));
    index.store("/b2", withFaces({face(at(5.1f))}));
    auto groups = FaceGroups::now(index);
    ASSERT_EQ(groups.size(), 2u);

    EXPECT_FALSE(FaceGroups::name(index, groups[0], " \t "));
    EXPECT_TRUE(index.people().empty());

    ASSERT_TRUE(FaceGroups::name(index, groups[0], "  Ann "));
    ASSERT_EQ(index.people().size(), 1u);
    const Person ann = index.people()[0];
    EXPECT_EQ(ann.name, "Ann");
    EXPECT_EQ(ann.id.size(), 36u);
    EXPECT_EQ(index.entry(groups[0].faces[0].first)->faces[std::size_t(groups[0].faces[0].second)].person, ann.id);

    // A second group given the same name in other letters joins Ann.
    groups = FaceGroups::now(index);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Ann");
    ASSERT_TRUE(FaceGroups::name(index, groups[1], "ann"));
    EXPECT_EQ(index.people(), std::vector<Person>{ann});
    groups = FaceGroups::now(index);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].faces.size(), 4u);

    // A change of case only leaves everything as it was.
    ASSERT_TRUE(FaceGroups::name(index, groups[0], "ANN"));
    EXPECT_EQ(index.people(), std::vector<Person>{ann});

    // Renaming to a new name makes the new person and drops the old.
    ASSERT_TRUE(FaceGroups::name(index, groups[0], "Anna"));
    ASSERT_EQ(index.people().size(), 1u);
    EXPECT_EQ(index.people()[0].name, "Anna");
    EXPECT_NE(index.people()[0].id, ann.id);
    groups = FaceGroups::now(index);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "Anna");
    EXPECT_EQ(FaceGroups::title(groups[0]), "Anna");
    // Saved: a fresh index reads the names back.
    EXPECT_EQ(FaceGroups::now(*std::make_unique<SearchIndex>(dir.path()))[0].name, "Anna");
}

TEST(FaceGroups, RenamingIntoAnExistingPersonMergesAndDropsTheFormer) {
    test::TempDir dir;
    SearchIndex index(dir.path());
    index.setPeople({{"ANN", "Ann"}, {"BOB", "Bob"}});
    index.store("/a", withFaces({face(at(0), "ANN"), face(at(5), "BOB"), face(at(5), "BOB")}));
    auto groups = FaceGroups::now(index);
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[1].name, "Bob");
    FaceGroups::name(index, groups[1], "Ann");
    EXPECT_EQ(index.people(), (std::vector<Person>{{"ANN", "Ann"}}));
    groups = FaceGroups::now(index);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].faces.size(), 3u);
}

TEST(FaceGroups, FacesGoneFromTheIndexAreSkippedWhenNaming) {
    test::TempDir dir;
    SearchIndex index(dir.path());
    FaceGroup stale{"group-/gone-0", std::nullopt, {{"/gone", 0}, {"/a", 5}, {"/a", -1}, {"/a", 0}}};
    index.store("/a", withFaces({face(at(0))}));
    FaceGroups::name(index, stale, "Cy");
    EXPECT_EQ(index.entry("/a")->faces[0].person, index.people().at(0).id);
}

TEST(FaceGroups, TitlesCountDistinctPhotos) {
    FaceGroup g{"group-/a-0", std::nullopt, {{"/a", 0}, {"/b", 0}, {"/a", 1}, {"/c", 0}}};
    EXPECT_EQ(FaceGroups::title(g), "Someone (3 photos)");
    g.faces = {{"/a", 0}, {"/a", 1}};
    EXPECT_EQ(FaceGroups::title(g), "Someone (1 photos)");
}

// Faces of one photo are different people: a collage of four faces that look alike never puts
// two of them in one group, naming a group names only the faces in it, and a named person
// takes no second face from a photo that already shows them.
TEST(FaceGroups, TwoFacesOfOnePhotoNeverShareAGroup) {
    test::TempDir dir;
    SearchIndex index(dir.path());
    index.store("/collage", withFaces({face(at(0)), face(at(0.1f)), face(at(0.2f)), face(at(0.3f))}));
    index.store("/hopper", withFaces({face(at(0.05f))}));
    index.store("/astronaut", withFaces({face(at(0.15f))}));
    auto groups = FaceGroups::now(index);
    std::size_t faces = 0;
    for (const auto& g : groups) {
        faces += g.faces.size();
        EXPECT_EQ(g.photoKeys().size(), g.faces.size()) << g.id;
    }
    EXPECT_EQ(faces, 4u);  // the two single photos, each beside one face of the collage
    ASSERT_EQ(groups.size(), 2u);
    for (const auto& g : groups) EXPECT_EQ(g.photoKeys().size(), 2u) << g.id;
    ASSERT_TRUE(FaceGroups::name(index, groups[0], "Grace"));
    const std::string grace = index.people().at(0).id;
    std::size_t named = 0;
    const SearchEntry collage = *index.entry("/collage");
    for (const auto& f : collage.faces) named += f.person == grace;
    EXPECT_EQ(named, 1u);
    // Regrouped, Grace keeps exactly the faces named, one a photo.
    groups = FaceGroups::now(index);
    ASSERT_EQ(groups[0].name, "Grace");
    EXPECT_EQ(groups[0].photoKeys().size(), groups[0].faces.size());
    EXPECT_LE(groups[0].faces.size(), 3u);
}
}  // namespace face_groups_test
