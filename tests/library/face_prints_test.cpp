// Faces of a real photo through the vision layer's finder: found, printed, and grouped with
// the same face in a brighter, shifted copy of the photo.
#include "library/cull_faces.h"
#include "library/face_groups.h"
#include "library/search_analysis.h"
#include "library/search_words.h"
#include "platform/vision.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace k58;

namespace {

QImage astronaut() {
    return QImage(QString::fromUtf8(K58_SOURCE_DIR "/tests/fixtures/vision/astronaut.jpg"));
}

// Brighter by a quarter, moved 12 pixels right and 8 down (the edge repeated).
QImage shiftedBrighter(const QImage& in) {
    QImage out = in.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QColor c = in.pixelColor(std::max(0, x - 12), std::max(0, y - 8));
            out.setPixelColor(x, y, QColor(std::min(255, c.red() * 5 / 4), std::min(255, c.green() * 5 / 4),
                                           std::min(255, c.blue() * 5 / 4)));
        }
    return out;
}

}  // namespace

TEST(FacePrints, TheSameFaceInTwoPhotosGroupsTogether) {
    if (!vision::modelAvailable(vision::Model::faceDetector)) GTEST_SKIP() << "no face detector model";
    SearchTools tools;
    tools.faces = cullFaces;
    const SearchEntry a = SearchAnalysis::analyse(astronaut(), tools);
    const SearchEntry b = SearchAnalysis::analyse(shiftedBrighter(astronaut()), tools);
    ASSERT_EQ(a.faces.size(), 1u);
    ASSERT_EQ(b.faces.size(), 1u);
    ASSERT_TRUE(a.faces[0].print && b.faces[0].print);
    const float d = *printDistance(*decodePrint(*a.faces[0].print), *decodePrint(*b.faces[0].print));
    EXPECT_LT(d, FaceGroups::joinBelow) << d;
    const auto groups = FaceGroups::group({{"/a.jpg", a}, {"/b.jpg", b}}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].photoKeys().size(), 2u);
    // A face crop of something else (the cat) lies farther from the astronaut's face.
    QImage cat(QString::fromUtf8(K58_SOURCE_DIR "/tests/fixtures/vision/chelsea.jpg"));
    const auto catPrint = SearchAnalysis::facePrint(cat.copy(150, 20, 200, 200));
    ASSERT_TRUE(catPrint);
    const float far = *printDistance(*decodePrint(*a.faces[0].print), *catPrint);
    EXPECT_GT(far, d);
    std::printf("face print distances: same face %.3f, a cat %.3f\n", d, far);
}

TEST(FacePrints, TheFaceNetworkGroupsTheSameFaceAndLeavesACatOut) {
    if (!vision::modelAvailable(vision::Model::faceDetector) || !vision::modelAvailable(vision::Model::faceEmbedding))
        GTEST_SKIP() << "no face models";
    // The best network present prints the faces.
    ASSERT_EQ(searchFacePrintKind(), vision::modelAvailable(vision::Model::faceRecognition) ? PrintKind::faceRecognition
                                                                                           : PrintKind::faceNetwork);
    SearchTools tools;
    tools.faces = cullFaces;
    tools.facePrint = searchFacePrint;
    const SearchEntry a = SearchAnalysis::analyse(astronaut(), tools);
    const SearchEntry b = SearchAnalysis::analyse(shiftedBrighter(astronaut()), tools);
    ASSERT_EQ(a.faces.size(), 1u);
    ASSERT_EQ(b.faces.size(), 1u);
    ASSERT_TRUE(a.faces[0].print && b.faces[0].print);
    EXPECT_EQ(printKind(*a.faces[0].print), searchFacePrintKind());
    // The cat's face, boxed by hand where a detector would put it.
    QImage cat(QString::fromUtf8(K58_SOURCE_DIR "/tests/fixtures/vision/chelsea.jpg"));
    FoundFace catFace{.x = 0.3, .y = 0.5, .width = 0.3, .height = 0.45};
    const QRect crop = SearchAnalysis::faceCrop(catFace, cat.width(), cat.height());
    const auto catPrint = searchFacePrint(cat, catFace, crop);
    ASSERT_TRUE(catPrint);
    SearchEntry c;
    c.faces.push_back({{0.3, 0.05, 0.3, 0.45}, encodePrint(catPrint->values, catPrint->kind), std::nullopt});
    const auto groups = FaceGroups::group({{"/a.jpg", a}, {"/b.jpg", b}, {"/c.jpg", c}}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].photoKeys(), (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
}

// Two different people (the astronaut, and a man filming, in grey) end in different groups,
// while the astronaut's face in a second photo still joins hers.
TEST(FacePrints, TwoDifferentPeopleDoNotGroupTogether) {
    if (!vision::modelAvailable(vision::Model::faceDetector) || !vision::modelAvailable(vision::Model::faceEmbedding))
        GTEST_SKIP() << "no face models";
    SearchTools tools;
    tools.faces = cullFaces;
    tools.facePrint = searchFacePrint;
    const SearchEntry a = SearchAnalysis::analyse(astronaut(), tools);
    const SearchEntry b = SearchAnalysis::analyse(shiftedBrighter(astronaut()), tools);
    const SearchEntry man =
        SearchAnalysis::analyse(QImage(QString::fromUtf8(K58_SOURCE_DIR "/tests/fixtures/vision/camera.jpg")), tools);
    ASSERT_EQ(man.faces.size(), 1u) << "the man's face is not found";
    ASSERT_TRUE(man.faces[0].print);
    EXPECT_EQ(printKind(*man.faces[0].print), searchFacePrintKind());
    const auto groups = FaceGroups::group({{"/a.jpg", a}, {"/b.jpg", b}, {"/man.jpg", man}}, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].photoKeys(), (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
    // And alone, the two people make no group at all.
    EXPECT_TRUE(FaceGroups::group({{"/a.jpg", a}, {"/man.jpg", man}}, {}).empty());
}

// An index read before the face network keeps pattern prints; they never join a network print,
// even one with the very same numbers, and such an entry counts as outdated.
TEST(FacePrints, PrintsOfDifferentKindsNeverGroup) {
    std::vector<float> v(192, 0.0f);
    v[0] = 1;
    SearchEntry oldEntry, newEntry;
    oldEntry.faces.push_back({{0, 0, 0.2, 0.2}, encodePrint(v, PrintKind::pattern), std::nullopt});
    newEntry.faces.push_back({{0, 0, 0.2, 0.2}, encodePrint(v, PrintKind::faceNetwork), std::nullopt});
    EXPECT_TRUE(FaceGroups::group({{"/old.jpg", oldEntry}, {"/new.jpg", newEntry}}, {}).empty());
    EXPECT_EQ(FaceGroups::group({{"/old.jpg", oldEntry}, {"/old2.jpg", oldEntry}}, {}).size(), 1u);
    EXPECT_EQ(FaceGroups::group({{"/new.jpg", newEntry}, {"/new2.jpg", newEntry}}, {}).size(), 1u);
    EXPECT_TRUE(SearchAnalysis::outdatedFaces(oldEntry, PrintKind::faceNetwork));
    EXPECT_FALSE(SearchAnalysis::outdatedFaces(newEntry, PrintKind::faceNetwork));
    EXPECT_FALSE(SearchAnalysis::outdatedFaces(oldEntry, PrintKind::pattern));
    EXPECT_EQ(decodePrint(encodePrint(v, PrintKind::faceNetwork)), v);
    std::string unknown = encodePrint(v);
    unknown[4] = char(9);
    EXPECT_FALSE(printKind(unknown));
    EXPECT_FALSE(decodePrint(unknown));
}

// The object detector's labels reach search: each fixture answers to its own word, and the
// cat's photo not to the words of the others.
TEST(SearchLabels, EachFixtureAnswersToWhatItShows) {
    if (!vision::modelAvailable(vision::Model::objects)) GTEST_SKIP() << "no object detector model";
    SearchTools tools;
    tools.labels = searchLabels;
    const struct {
        const char* file;
        const char* word;
    } cases[] = {{"astronaut.jpg", "person"}, {"chelsea.jpg", "cats"}, {"coffee.jpg", "cup"}};
    std::vector<SearchEntry> entries;
    for (const auto& c : cases) {
        const QImage photo(QString::fromUtf8(K58_SOURCE_DIR "/tests/fixtures/vision/") + QString::fromUtf8(c.file));
        entries.push_back(SearchAnalysis::analyse(photo.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation), tools));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = 0; j < std::size(cases); ++j)
            EXPECT_EQ(SearchWords::match(entries[i], cases[j].word) > 0, i == j) << cases[i].file << " / " << cases[j].word;
}
