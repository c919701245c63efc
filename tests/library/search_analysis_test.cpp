/*
 * Checks what SearchAnalysis reads out of a picture for search: colour words, labels, faces and
 * prints, with analyse gathering the results into one SearchEntry. The detectors are passed in as
 * functions in SearchTools, so the tests can supply fixed faces and follow the numbers exactly.
 * indexBatch reads a list of photos and stores their entries in a SearchIndex, with hooks that can
 * stop it and follow its progress. keepNames carries the names of people from a photo's old entry
 * to its new one, and a batch does the same when it replaces an entry.
 */
#include "library/search_analysis.h"

#include <QColorSpace>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "edit/edit_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace k58;

namespace {

// A 48 × 48 sRGB picture of `base` with its first `n` pixels in `other`.
QImage twoColours(QColor base, QColor other, int n) {
    QImage img(48, 48, QImage::Format_RGBA8888);
    img.fill(base);
    // The pixels go row by row: 69 of them fill the first row of 48 and 21 of the second. `n` has
    // to stay within 48 × 48 = 2304, or the coordinates leave the picture.
    for (int i = 0; i < n; ++i) img.setPixelColor(i % 48, i / 48, other);
    // This only tags the picture; the pixel numbers stay as they were written.
    img.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return img;
}

// Sides and position are fractions of the picture, with the origin at the bottom left as a face
// finder reports them. The boxes stored in a SearchEntry count from the top left instead.
FoundFace box(double x, double y, double w, double h) {
    FoundFace f;
    f.x = x;
    f.y = y;
    f.width = w;
    f.height = h;
    return f;
}

}  // namespace

TEST(SearchAnalysis, AFlatPictureIsOneColourWordWholly) {
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 0));
    const auto c = SearchAnalysis::colours(img);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FLOAT_EQ(c.at("red"), 1.0f);
}

TEST(SearchAnalysis, ColourWordsUnderThreePercentAreLeftOut) {
    EXPECT_FALSE(SearchAnalysis::colours(twoColours(Qt::white, QColor(0, 0, 255), 69)).contains("blue"));
    auto kept = SearchAnalysis::colours(twoColours(Qt::white, QColor(0, 0, 255), 70));
    ASSERT_TRUE(kept.contains("blue"));
    EXPECT_FLOAT_EQ(kept["blue"], 70.0f / 2304);
}

TEST(SearchAnalysis, DisplayP3PicturesAreNamedByTheirRealColour) {
    // P3's pure green lies outside sRGB and is still "green".
    QImage p3(48, 48, QImage::Format_RGBA8888);
    p3.fill(QColor(0, 255, 0));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(SearchAnalysis::colours(p3).contains("green"));
    // An sRGB orange carried into P3 numbers is still named orange.
    QImage orange(48, 48, QImage::Format_RGBA8888);
    orange.fill(QColor(255, 128, 0));
    orange.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // Unlike setColorSpace, this rewrites the pixel numbers, so they no longer read 255, 128, 0.
    // The word can only be right if the numbers are read through the picture's colour space.
    const QImage asP3 = orange.convertedToColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(SearchAnalysis::colours(asP3).contains("orange"));
}

TEST(SearchAnalysis, LabelsKeepTheTwentyMostConfidentFromTwelvePercent) {
    std::vector<std::pair<std::string, float>> labels{{"low", 0.11f}, {"edge", 0.12f}};
    for (int i = 0; i < 25; ++i) labels.emplace_back("l" + std::to_string(i), 0.5f + i / 100.0f);
    const auto kept = SearchAnalysis::keepLabels(labels);
    EXPECT_EQ(kept.size(), 20u);
    EXPECT_FALSE(kept.contains("low"));
    EXPECT_FALSE(kept.contains("edge"));  // below the twenty most confident
    EXPECT_TRUE(kept.contains("l24"));
    EXPECT_FALSE(kept.contains("l4"));
    EXPECT_TRUE(SearchAnalysis::keepLabels({{"edge", 0.12f}}).contains("edge"));
}

TEST(SearchAnalysis, FacesAreKeptFromFourPercentWideEightAtMostWithTopLeftBoxes) {
    QImage thumb(640, 480, QImage::Format_RGB32);
    thumb.fill(Qt::gray);
    // Black rows at every eighth line give the prints something other than flat grey to work on.
    for (int y = 0; y < 480; y += 8)
        for (int x = 0; x < 640; ++x) thumb.setPixelColor(x, y, Qt::black);
    // Only the face finder is supplied. Prints of the picture and of the faces are made without a
    // tool of their own, whereas labels stay empty without one.
    SearchTools tools;
    tools.faces = [](const QImage&) {
        // Ten of these eleven boxes are at least 0.04 wide. The one of 0.03 is dropped, and the
        // limit of eight leaves the first box and seven of the nine from the loop.
        std::vector<FoundFace> f{box(0.1, 0.2, 0.2, 0.25), box(0.5, 0.5, 0.03, 0.03)};
        for (int i = 0; i < 9; ++i) f.push_back(box(0.05 * i, 0.1, 0.05, 0.05));
        return f;
    };
    const SearchEntry e = SearchAnalysis::analyse(thumb, tools);
    ASSERT_EQ(e.faces.size(), 8u);
    ASSERT_EQ(e.faces[0].box.size(), 4u);
    EXPECT_NEAR(e.faces[0].box[0], 0.1, 1e-12);
    // The finder's y of 0.2 is the bottom edge, so the top edge counted from above is 1 - 0.2 -
    // 0.25 = 0.55.
    EXPECT_NEAR(e.faces[0].box[1], 0.55, 1e-12);
    EXPECT_NEAR(e.faces[0].box[2], 0.2, 1e-12);
    EXPECT_NEAR(e.faces[0].box[3], 0.25, 1e-12);
    EXPECT_NEAR(e.faces[1].box[0], 0.0, 1e-12);  // the narrow face was not kept
    EXPECT_TRUE(e.faces[0].print);
    EXPECT_TRUE(e.print);
    EXPECT_TRUE(e.labels.empty());
    EXPECT_FALSE(e.faces[0].person);
}

// The larger picture for the face crops is asked for only when the narrowest face is too few
// pixels wide in the thumbnail, at the long edge that makes it wide enough, at most the
// larger thumbnail's edge; the crops then come from it.
TEST(SearchAnalysis, ALargerPictureIsAskedOnlyAsLargeAsTheNarrowestFaceNeeds) {
    // A face should be 120 pixels wide, so the edge asked for is the thumbnail's long edge × 120 /
    // the face's width in pixels: 640 × 120 / 64 = 1200. The upright case gives 640 × 120 / 85.4 =
    // 899.3, rounded up to 900 so that the face doesn't end up a little too narrow.
    const struct {
        int width, height;
        std::vector<double> faces;  // widths, fractions of the thumbnail's width
        int asked;                  // the long edge asked for, 0 when none
    } cases[] = {
        {640, 427, {0.3}, 0},                                         // 192 pixels wide already
        {640, 427, {0.1875}, 0},                                      // 120 pixels exactly
        {640, 427, {0.3, 0.1}, 1200},                                 // the narrower one: 64 pixels
        {640, 427, {0.05}, SearchAnalysis::faceThumbnailEdge},        // 32 pixels would want 2400
        {427, 640, {0.2}, 900},                                       // upright: 85.4 of 427 pixels
    };
    for (const auto& c : cases) {
        QImage thumb(c.width, c.height, QImage::Format_RGB32);
        thumb.fill(Qt::gray);
        for (int y = 0; y < c.height; y += 8)
            for (int x = 0; x < c.width; ++x) thumb.setPixelColor(x, y, Qt::black);
        SearchTools tools;
        tools.faces = [&](const QImage&) {
            std::vector<FoundFace> f;
            for (double w : c.faces) f.push_back(box(0.1, 0.2, w, w));
            return f;
        };
        int asked = 0;
        QSize cropsFrom;
        // The print is a constant, since all that matters here is which picture the crop would be
        // cut from.
        tools.facePrint = [&](const QImage& picture, const FoundFace&, const QRect&) -> std::optional<FacePrint> {
            cropsFrom = picture.size();
            return FacePrint{{1.0f}, PrintKind::pattern};
        };
        // Plays the loader of larger pictures. `asked` stays 0 when it isn't called, which is what
        // the first two cases expect.
        const SearchEntry e = SearchAnalysis::analyse(thumb, tools, [&](int edge) -> std::optional<QImage> {
            asked = edge;
            // QSize::scaled brings the long edge to exactly `edge`, for instance 427 × 640 to 600
            // × 900, and QImage::scaled then uses that size as given.
            return thumb.scaled(thumb.size().scaled(edge, edge, Qt::KeepAspectRatio));
        });
        EXPECT_EQ(asked, c.asked) << c.width << " " << c.faces.back();
        ASSERT_EQ(e.faces.size(), c.faces.size());
        EXPECT_EQ(std::max(cropsFrom.width(), cropsFrom.height()), c.asked ? c.asked : std::max(c.width, c.height));
    }
}

TEST(SearchAnalysis, FaceCropsAreSquaresClippedToThePicture) {
    // The face is 200 × 100 pixels here, because each fraction applies to its own side of the
    // picture. The square's side of 270 is 1.35 times the longer one and still fits into the
    // height of 500.
    const QRect inside = SearchAnalysis::faceCrop(box(0.4, 0.4, 0.2, 0.2), 1000, 500);
    EXPECT_EQ(inside.width(), inside.height());
    EXPECT_EQ(inside.width(), 270);
    // This face touches the right edge, so a square around it runs past the picture and loses
    // width but no height. QRect::right is the last column inside, hence 999 and not 1000.
    const QRect edge = SearchAnalysis::faceCrop(box(0.9, 0.4, 0.1, 0.2), 1000, 1000);
    EXPECT_LT(edge.width(), edge.height());
    EXPECT_EQ(edge.right(), 999);
}

TEST(SearchAnalysis, AMissingPhotoGivesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(SearchAnalysis::analyse(QUrl::fromLocalFile(QString::fromStdString((dir / "gone.jpg").string()))));
}

// A drag stops a batch: the photos not yet begun come back unread and get no entry, the
// counts of those read arrive one by one in order, and a photo whose file is gone counts as read.
TEST(SearchAnalysis, ABatchLeavesWhatItWasToldToSkipAndCountsInOrder) {
    test::TempDir dir;
    SearchIndex index(dir / "index");
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        const auto file = dir / ("p" + std::to_string(i) + ".png");
        twoColours(QColor(20 * i, 90, 200), Qt::white, 300).save(QString::fromStdString(file.string()), "PNG");
        keys.push_back(LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(file.string()))));
    }
    std::atomic<int> asked = 0;
    std::mutex lock;
    std::vector<std::size_t> counts;
    SearchAnalysis::BatchHooks hooks;
    // Counting and comparing use one atomic step, so exactly four calls get true even if several
    // threads ask at once. The fifth and later calls get false, which leaves two of the six photos
    // unread.
    hooks.keepGoing = [&] { return ++asked <= 4; };
    hooks.read = [&](std::size_t n) {
        // The lock keeps `counts` whole should the hook be called from more than one thread.
        std::lock_guard hold(lock);
        counts.push_back(n);
    };
    const auto unread = SearchAnalysis::indexBatch(index, keys, {}, hooks);
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4}));
    ASSERT_EQ(unread.size(), 2u);
    EXPECT_EQ(index.count(), 4u);
    // Each key is either in the index or in the unread list, never in both and never in neither.
    for (const auto& key : keys)
        EXPECT_NE(bool(index.entry(key)), std::count(unread.begin(), unread.end(), key) == 1) << key;

    const std::string gone = LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString((dir / "gone.png").string())));
    counts.clear();
    // An empty hook means that nothing stops the batch.
    hooks.keepGoing = {};
    // A missing file isn't handed back as unread, so a caller that passes the unread keys in again
    // won't try it forever.
    EXPECT_TRUE(SearchAnalysis::indexBatch(index, {gone}, {}, hooks).empty());
    EXPECT_EQ(counts, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(index.entry(gone));
}

TEST(SearchAnalysis, ABrighterCopyPrintsNearerThanAnotherPicture) {
    QImage a(320, 240, QImage::Format_RGB32), other(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            a.setPixelColor(x, y, QColor((x * 255) / 320, (y * 200) / 240, 80));
            other.setPixelColor(x, y, QColor(40, 200 - (x * 150) / 320, (y * 255) / 240));
        }
    QImage brighter = a;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            QColor c = a.pixelColor(x, y);
            // Red already reaches 254 in `a`, so the sum has to be capped: QColor takes no channel
            // above 255.
            brighter.setPixelColor(x, y, QColor(std::min(255, c.red() + 30), std::min(255, c.green() + 30),
                                                std::min(255, c.blue() + 30)));
        }
    const auto pa = SearchAnalysis::imagePrint(a), pb = SearchAnalysis::imagePrint(brighter),
               po = SearchAnalysis::imagePrint(other);
    // printDistance gives nothing for prints of different lengths, so reading the results directly
    // relies on all three having the same length. The factor of 3 asks for a clear margin, not
    // just a smaller distance.
    EXPECT_LT(*printDistance(pa, pb) * 3, *printDistance(pa, po));
}

// A photo read again (a new face descriptor, a changed file) keeps the names of its faces:
// each new face takes the name of the named face it mostly overlaps, each name once.
TEST(SearchAnalysis, FacesReadAgainKeepTheirNames) {
    auto entry = [](std::vector<std::pair<std::vector<double>, std::optional<std::string>>> faces) {
        SearchEntry e;
        for (auto& [box, person] : faces) e.faces.push_back({box, std::nullopt, person});
        return e;
    };
    // `leftMoved` still shares 0.18 × 0.19 = 0.0342 of the 0.04 area of `left`, about 85 percent.
    // `between` shares only 0.05 × 0.2 = 0.01, a quarter, which is too little to inherit the name.
    // `right` doesn't touch `left` at all.
    const std::vector<double> left{0.1, 0.1, 0.2, 0.2}, leftMoved{0.12, 0.11, 0.2, 0.2}, right{0.6, 0.1, 0.2, 0.2},
        between{0.25, 0.1, 0.2, 0.2};
    // `want` follows the order of the faces in `after`. Where two faces lie on one named face, the
    // closer one gets the name and the other stays unnamed.
    const struct {
        const char* what;
        SearchEntry before, after;
        std::vector<std::optional<std::string>> want;
    } cases[] = {
        {"moved a little", entry({{left, "ANN"}}), entry({{leftMoved, std::nullopt}}), {"ANN"}},
        {"found in the other order", entry({{left, "ANN"}, {right, "BOB"}}),
         entry({{right, std::nullopt}, {leftMoved, std::nullopt}}), {"BOB", "ANN"}},
        {"overlapping less than half", entry({{left, "ANN"}}), entry({{between, std::nullopt}}), {std::nullopt}},
        {"one name, two faces on it", entry({{left, "ANN"}}), entry({{left, std::nullopt}, {leftMoved, std::nullopt}}),
         {"ANN", std::nullopt}},
        {"unnamed before", entry({{left, std::nullopt}}), entry({{left, std::nullopt}}), {std::nullopt}},
        {"no faces now", entry({{left, "ANN"}}), entry({}), {}},
    };
    for (const auto& c : cases) {
        // keepNames writes the names into its second argument, so it works on a copy of the
        // constant case.
        SearchEntry after = c.after;
        SearchAnalysis::keepNames(c.before, after);
        std::vector<std::optional<std::string>> got;
        for (const auto& f : after.faces) got.push_back(f.person);
        EXPECT_EQ(got, c.want) << c.what;
    }

    // Through background reading: the photo's entry is replaced, its name stays.
    test::TempDir dir;
    SearchIndex index(dir / "index");
    const auto file = dir / "p.png";
    twoColours(QColor(20, 90, 200), Qt::white, 300).save(QString::fromStdString(file.string()), "PNG");
    const std::string key = LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    // The named entry has to be in the index before the batch runs, as that is where the name is
    // taken from.
    index.store(key, entry({{left, "ANN"}}));
    SearchTools tools;
    tools.faces = [](const QImage&) {
        FoundFace f;
        // From the top this is y = 0.1, so the new box lies 0.01 to the right of `left` and covers
        // 95 percent of it. With y left at 0.7 the two wouldn't overlap and the name would be
        // lost.
        f.x = 0.11, f.width = 0.2, f.height = 0.2, f.y = 1 - 0.1 - 0.2;  // origin at the bottom left
        return std::vector<FoundFace>{f};
    };
    EXPECT_TRUE(SearchAnalysis::indexBatch(index, {key}, tools, {}).empty());
    ASSERT_EQ(index.entry(key)->faces.size(), 1u);
    EXPECT_EQ(index.entry(key)->faces[0].person, "ANN");
}
