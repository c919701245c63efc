/*
 * Checks which photos packSamples picks from a strip, and how a LookSample turns one photo into an
 * edit and a rendered image. The choice runs as a table: a case gives candidates in strip order, a
 * selection and an open index, and the result is flattened to one string, so a single comparison
 * covers both membership and order. The edit is checked on plain values without an image, while
 * loading and rendering go through a real engine and files in a temporary directory.
 */
#include "packs/look_sample.h"

#include "colour/look.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace k58;

namespace look_sample_test {
namespace {

// An empty fragment is not set at all, so hasFragment() stays false and names() prints no "#".
QUrl photo(const std::string& name, const std::string& fragment = {}) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString("/photos/" + name));
    if (!fragment.empty()) url.setFragment(QString::fromStdString(fragment));
    return url;
}

// Each name is followed by a space, the last one too, so expected strings end in a space and an
// empty result gives "".
std::string names(const std::vector<QUrl>& urls) {
    std::string out;
    for (const QUrl& u : urls) {
        out += u.fileName().toStdString();
        if (u.hasFragment()) out += "#" + u.fragment().toStdString();
        out += " ";
    }
    return out;
}

std::optional<PhotoMeta> meta(int rating, int flag = 0) {
    PhotoMeta m;
    m.rating = rating;
    m.flag = flag;
    return m;
}

}  // namespace

TEST(PackSamples, TheChoiceOfPhotos) {
    // B has no stars but flag 1, and still has to come before C with five; D has no metadata at
    // all.
    const std::vector<SampleCandidate> abcd{
        {photo("A.jpg"), meta(2)}, {photo("B.jpg"), meta(0, 1)}, {photo("C.jpg"), meta(5)}, {photo("D.jpg"), std::nullopt}};
    std::vector<SampleCandidate> nine;
    std::set<QUrl> allNine;
    for (int i = 1; i <= 9; ++i) {
        // Ratings fall from 8 for P1 to 0 for P9, so strip order and score order agree.
        nine.push_back({photo("P" + std::to_string(i) + ".jpg"), meta(9 - i)});
        allNine.insert(nine.back().url);
    }
    std::vector<SampleCandidate> seven;
    for (int i = 1; i <= 7; ++i) seven.push_back({photo("S" + std::to_string(i) + ".jpg"), meta(7 - i)});
    // The last two entries share a path and a rating and differ only in the fragment. With no
    // selection the copy is dropped; when selected it stays.
    const std::vector<SampleCandidate> withVideo{
        {photo("low.jpg"), meta(0)}, {photo("clip.mov"), meta(5)}, {photo("high.jpg"), meta(5)},
        {photo("high.jpg", "copy-2"), meta(5)}};
    const std::vector<SampleCandidate> copies{{photo("x.jpg", "copy-2")}, {photo("y.jpg", "copy-0")},
                                              {photo("z.jpg", "copy-x")}, {photo("w.jpg", "copy-")}, {photo("v.jpg")}};
    struct Case {
        const char* what;
        std::vector<SampleCandidate> photos;
        std::set<QUrl> selection;
        // Zero-based index into photos, not a rank. In seven the two coincide: index 6 is S7,
        // whose rating 0 ranks it seventh.
        std::optional<std::size_t> open;
        const char* expected;
    };
    const Case cases[] = {
        {"picks, then stars, unrated last", abcd, {}, std::nullopt, "B.jpg C.jpg A.jpg D.jpg "},
        {"equal scores keep the strip's order", {{photo("a.jpg")}, {photo("b.jpg")}}, {}, std::nullopt, "a.jpg b.jpg "},
        {"three selected, one a clip: the stills in strip order, a copy kept",
         withVideo, {withVideo[3].url, withVideo[1].url, withVideo[0].url}, std::nullopt, "low.jpg high.jpg#copy-2 "},
        {"nine selected: the first eight", nine, allNine, std::nullopt, "P1.jpg P2.jpg P3.jpg P4.jpg P5.jpg P6.jpg P7.jpg P8.jpg "},
        {"one selected counts as none", abcd, {abcd[3].url}, std::nullopt, "B.jpg C.jpg A.jpg D.jpg "},
        {"the open photo ranked seventh comes first, the sixth drops out", seven, {}, 6,
         "S7.jpg S1.jpg S2.jpg S3.jpg S4.jpg S5.jpg "},
        {"the open photo ranked third moves to the front", seven, {}, 2, "S3.jpg S1.jpg S2.jpg S4.jpg S5.jpg S6.jpg "},
        {"an open clip is left out", withVideo, {}, 1, "high.jpg low.jpg "},
        {"an index past the list is no open photo", abcd, {}, 9, "B.jpg C.jpg A.jpg D.jpg "},
        {"copies: only a non-zero number makes one", copies, {}, std::nullopt, "y.jpg#copy-0 z.jpg#copy-x w.jpg#copy- v.jpg "},
        {"nothing to choose from", {}, {}, std::nullopt, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(names(packSamples(c.photos, c.selection, c.open)), c.expected) << c.what;
}

TEST(PackSamples, VirtualCopies) {
    // What follows "copy-" must be a whole number other than zero. One sign is accepted, so
    // "copy--4" reads as -4 and counts, while "copy-2a" fails on its trailing letter.
    const std::pair<const char*, bool> cases[] = {{"copy-2", true},  {"copy-0", false}, {"copy-", false},
                                                  {"copy-x", false}, {"copy-+3", true}, {"copy--4", true},
                                                  {"copy-2a", false}, {"copy-++1", false}, {"cop-2", false}};
    for (const auto& [fragment, copy] : cases) EXPECT_EQ(isVirtualCopy(photo("a.jpg", fragment)), copy) << fragment;
    EXPECT_FALSE(isVirtualCopy(photo("a.jpg")));
}

TEST(LookSample, TheEditForALook) {
    LookSample s;
    s.base.exposure = 0.7;
    s.base.warmth = 30;
    s.base.strength = 60;
    s.base.lookID = std::string("old");
    s.base.filmOn = true;
    s.base.grain = 70;
    // Without a look, exposure stays the photo's own, while warmth, strength, look and grain go
    // back to their defaults.
    const EditSettings none = s.settings(nullptr);
    EXPECT_EQ(none.exposure, 0.7);
    EXPECT_EQ(none.warmth, 0);
    EXPECT_EQ(none.strength, 100);
    EXPECT_FALSE(none.lookID.has_value());
    EXPECT_EQ(none.grain, EditSettings().grain);
    EXPECT_TRUE(none.filmOn);  // reset film settings; the switch is the photo's
    Look look;
    look.id = "dusk";
    EditSettings withLook = s.settings(&look);
    EXPECT_EQ(withLook.lookID, "dusk");
    EXPECT_TRUE(withLook.filmOn);
    // With no film in the look, filmOn follows the base. Once the look carries a film preset, it
    // turns film on even over this false, and its grain 40 replaces the base's 70.
    s.base.filmOn = false;
    EXPECT_FALSE(s.settings(&look).filmOn);
    FilmPreset film;
    film.grain = 40;
    look.film = film;
    withLook = s.settings(&look);
    EXPECT_TRUE(withLook.filmOn);
    EXPECT_EQ(withLook.grain, 40);
}

TEST(LookSample, LoadingDecodesOnceAtTheLongEdge) {
    test::TempDir dir;
    // Static, so it outlives the sample and the rendered image, which end with the test body.
    static const Engine engine;
    test::writeDatedJPEG(dir / "wide.jpg", std::nullopt, 600, 400);
    const auto sample = LookSample::load(QUrl::fromLocalFile(QString::fromStdString((dir / "wide.jpg").string())), 300, engine);
    ASSERT_TRUE(sample);
    // The limit applies to the longer side: 600 to 300 is a half, so 400 becomes 200.
    EXPECT_EQ(sample->image.width(), 300);
    EXPECT_EQ(sample->image.height(), 200);
    EXPECT_FALSE(sample->image.hasPendingKernels());
    EXPECT_FALSE(sample->info.isRAW);
    const auto rendered = sample->render(nullptr, engine);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->width(), 300);

    // A photo that does not decode gives no sample.
    std::ofstream(dir / "cut.jpg") << "\xff\xd8\xff\xe0 not a whole JPEG";
    // The temporary stream above closes at the end of its statement, so the bytes are on disk
    // before load opens the file.
    EXPECT_FALSE(LookSample::load(QUrl::fromLocalFile(QString::fromStdString((dir / "cut.jpg").string())), 300, engine));
}
}  // namespace look_sample_test
