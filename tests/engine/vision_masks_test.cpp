// Gathering an edit's found masks: each only when the edit needs it, one failure leaving the
// others. With the models missing, any request for one would say so on standard error, which
// tells a request made from none.
#include "engine/vision_masks.h"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "edit/edit_settings.h"
#include "engine/face_finder.h"
#include "platform/codec.h"
#include "platform/vision.h"
#include "support/mask_values.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

const std::filesystem::path kAstronaut = std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision/astronaut.jpg";

// An edit with a single mask layer, holding one part of each kind in the order given and all other
// settings at their defaults.
EditSettings withLayer(std::initializer_list<MaskPart::Kind> kinds) {
    EditSettings s;
    MaskLayer layer;
    for (auto k : kinds) layer.parts.push_back(MaskPart(k));
    s.masks = {layer};
    return s;
}

TEST(VisionMasks, AnEditThatNeedsNothingAsksForNothing) {
    test::TempDir empty;
    // The variable belongs to the whole process, so it must be set before masksFor runs and
    // removed at the end. The checks in between are EXPECTs, which carry on after a failure and so
    // still reach the unsetenv.
    setenv("K58_MODELS", empty.path().c_str(), 1);
    const Image photo = readImage(kAstronaut);
    EditSettings textureOnly;
    // Texture is a portrait setting that needs no faces, so a portrait edit alone must not start
    // the face finder.
    textureOnly.portrait.texture = 100;
    for (const EditSettings& edit : {EditSettings(), textureOnly}) {
        // Capture starts after the photo is read, so the text searched below comes from masksFor
        // alone.
        testing::internal::CaptureStderr();
        const FoundMasks found = masksFor(edit, photo, kAstronaut);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(found.subject);
        EXPECT_FALSE(found.sky);
        EXPECT_FALSE(found.aux.people);
        EXPECT_TRUE(found.aux.instances.empty());
        EXPECT_FALSE(found.aux.depth);
        EXPECT_TRUE(found.aux.faces.empty());
        EXPECT_EQ(said.find("vision model"), std::string::npos) << said;
    }
    unsetenv("K58_MODELS");
}

// "Could not look" (the model missing) stays apart from "looked, nobody there".
TEST(VisionMasks, TheFaceFinderTellsAMissingModelFromNoFaces) {
    const Image photo = readImage(kAstronaut);
    {
        test::TempDir empty;
        setenv("K58_MODELS", empty.path().c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FaceFinder::find(photo));
        // Fetching the text also ends the capture and gives standard error back; the message
        // itself is expected and dropped.
        testing::internal::GetCapturedStderr();
        unsetenv("K58_MODELS");
    }
    // An image without pixels also counts as "could not look". It is checked before the skip, so
    // it runs with or without the model.
    EXPECT_FALSE(FaceFinder::find(Image()));
    if (!vision::modelAvailable(vision::Model::faceDetector)) GTEST_SKIP() << "no face detector model";
    const auto none = FaceFinder::find(Image::constant({320, 240}, 0.4f, 0.4f, 0.4f));
    // An optional that holds an empty list means "looked, nobody there", so it has to be engaged
    // before the list is read.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto one = FaceFinder::find(photo);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
}

TEST(VisionMasks, FacesAreWantedForSmoothingEyesUnderEyesOrTeethOnly) {
    // Pointers to members let the loop below raise one setting at a time on fresh settings.
    const struct {
        double PortraitSettings::*field;
        bool wanted;
    } cases[] = {{&PortraitSettings::smoothing, true}, {&PortraitSettings::eyes, true}, {&PortraitSettings::underEyes, true},
                 {&PortraitSettings::teeth, true},     {&PortraitSettings::texture, false}};
    for (const auto& c : cases) {
        PortraitSettings p;
        // Cleared so that a default texture plays no part in the other cases; the texture case
        // sets it again on the next line.
        p.texture = 0;
        p.*c.field = 20;
        EXPECT_EQ(wantsFaces(p), c.wanted);
    }
    EXPECT_FALSE(wantsFaces(PortraitSettings()));
}

TEST(VisionMasks, APhotoWithoutDepthStillGetsItsPeopleAndFaces) {
    if (!vision::modelAvailable(vision::Model::faceDetector) || !vision::modelAvailable(vision::Model::selfie))
        GTEST_SKIP() << "the vision models are not in " << vision::modelFolder().string() << ": run scripts/setup-deps";
    const Image photo = readImage(kAstronaut);
    // Depth is asked for on purpose although this photo has none, to see that its absence does not
    // cost the edit the people mask or the faces.
    EditSettings edit = withLayer({MaskPart::Kind::people, MaskPart::Kind::depth});
    edit.portrait.smoothing = 30;
    const FoundMasks found = masksFor(edit, photo, kAstronaut);
    EXPECT_FALSE(found.aux.depth);  // a plain JPEG
    ASSERT_TRUE(found.aux.people);
    EXPECT_GT(found.aux.people->pixel(230, 128)[0], 0.8f);
    ASSERT_EQ(found.aux.faces.size(), 1u);
    // The edit has no subject part, so none is returned even though a person was found.
    EXPECT_FALSE(found.subject);
    // Face shapes have their origin at the bottom left: her face is in the upper part.
    const FaceShape& face = found.aux.faces.front();
    // The origin is the box's lower edge, so above 0.5 the whole face lies in the upper half.
    EXPECT_GT(face.box.origin.y, 0.5);
    EXPECT_FALSE(face.leftEye.empty());
    // The eye must be in the upper half of the face box. This catches a flip applied to the box
    // and not to the points, or the other way round.
    for (const Point& p : face.leftEye) EXPECT_GT(p.y, face.box.origin.y + face.box.size.height / 2);
}

TEST(VisionMasks, FaceShapesFlipTheVisionLayersRows) {
    vision::Face f;
    // The vision layer counts rows down from the top. The box's origin there is its top edge and
    // here its bottom edge, so flipping it takes the height in too, while a point needs only 1 −
    // y.
    f.box = {0.2, 0.1, 0.3, 0.4};
    f.leftEye = {{0.25, 0.2}, {0.3, 0.25}};
    const FaceShape s = faceShape(f);
    EXPECT_DOUBLE_EQ(s.box.origin.x, 0.2);
    EXPECT_DOUBLE_EQ(s.box.origin.y, 0.5);  // 1 − (0.1 + 0.4)
    EXPECT_DOUBLE_EQ(s.box.size.width, 0.3);
    EXPECT_DOUBLE_EQ(s.box.size.height, 0.4);
    ASSERT_EQ(s.leftEye.size(), 2u);
    EXPECT_DOUBLE_EQ(s.leftEye[1].x, 0.3);
    // 1 − 0.25.
    EXPECT_DOUBLE_EQ(s.leftEye[1].y, 0.75);
    EXPECT_TRUE(s.rightEye.empty() && s.nose.empty());
}

TEST(VisionMasks, FacesTwoPercentOfTheWidthOrNarrowerAreLeftOut) {
    std::vector<vision::Face> faces(3);
    // Exactly 0.02 is left out, 0.021 stays and 0.019 goes. All three have the same height, so
    // width alone decides, and the x of the survivor tells which face it was.
    faces[0].box = {0.1, 0.1, 0.02, 0.03};
    faces[1].box = {0.3, 0.1, 0.021, 0.03};
    faces[2].box = {0.5, 0.1, 0.019, 0.03};
    const auto shapes = faceShapes(faces);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_DOUBLE_EQ(shapes[0].box.origin.x, 0.3);
}

TEST(VisionMasks, InstancesAndSubjectComeTogether) {
    const Image photo = readImage(std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision/coffee.jpg");
    // The path is empty, so the subject has to come from the pixels passed in.
    const FoundMasks found = masksFor(withLayer({MaskPart::Kind::subject}), photo, std::filesystem::path());
    ASSERT_TRUE(found.subject);
    EXPECT_FALSE(found.aux.instances.empty());
    EXPECT_LE(found.aux.instances.size(), 6u);
    // The mask comes back at the photo's own size, so the two pixels below are photo coordinates.
    EXPECT_EQ(found.subject->extent(), photo.extent());
    EXPECT_GT(found.subject->pixel(290, 150)[0], 0.5f);  // the cup
    EXPECT_LT(found.subject->pixel(560, 30)[0], 0.5f);   // the table
}

}  // namespace
}  // namespace k58

#include <QUrl>

#include "edit/photo_url.h"
#include "support/heic_depth_writer.h"

namespace k58 {
namespace {

TEST(VisionMasks, AVirtualCopyReadsTheDepthOfItsPhotoFile) {
    test::TempDir dir;
    std::vector<std::uint8_t> depth(128 * 96);
    // A ramp from 255 at the left to 255 − 2 × 127 = 1 at the right, which never drops below zero
    // and so never wraps in a byte.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) depth[std::size_t(y * 128 + x)] = std::uint8_t(255 - 2 * x);
    const auto file = dir / "photo #1.heic";
    ASSERT_TRUE(test::writeHeicWithDepth(file, 128, 96, depth));
    // fromLocalFile keeps the '#' as part of the path. Parsed as URL text, the name would end at
    // "photo " and the rest would become a fragment.
    const QUrl photo = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    for (const QUrl& url : {photo, withCopy(photo, 2)}) {
        const auto mask = depthMask(url, {64, 48});
        ASSERT_TRUE(mask) << url.toString().toStdString();
        // The mask runs against the stored bytes: the left edge, stored as 255, comes out near 0
        // and the right edge, stored as 1, near 1.
        EXPECT_LT(mask->pixel(0, 24)[0], 0.1f);
        EXPECT_GT(mask->pixel(63, 24)[0], 0.9f);
    }
    // The picture is a flat grey with no depth in it, so the mask can only come from the file
    // behind the copy's URL. It must also fit the 64 × 48 picture, not the 128 × 96 file.
    const FoundMasks found = masksFor(withLayer({MaskPart::Kind::depth}), Image::constant({64, 48}, 0.5f, 0.5f, 0.5f),
                                      withCopy(photo, 3));
    ASSERT_TRUE(found.aux.depth);
    EXPECT_EQ(found.aux.depth->extent(), (Extent{64, 48}));
}


// Every found mask of an edit comes out the same for a photo on each call of a session, whatever
// photo went before: a second export writes what the first did.
std::vector<float> valuesOf(const FoundMasks& found) {
    // Everything goes into one flat list in a fixed order, so two results can be compared with a
    // single ==. A face is represented by its box's left, bottom and width.
    std::vector<float> out;
    for (const auto* mask : {&found.subject, &found.sky, &found.aux.people, &found.aux.depth}) test::appendMaskValues(out, *mask);
    for (const Image& instance : found.aux.instances) test::appendMaskValues(out, instance);
    for (const FaceShape& face : found.aux.faces)
        out.insert(out.end(), {float(face.box.origin.x), float(face.box.origin.y), float(face.box.size.width)});
    return out;
}

TEST(VisionMasks, APhotoGetsTheSameMasksOnEveryCallWhateverCameBefore) {
    if (!vision::modelAvailable(vision::Model::faceDetector) || !vision::modelAvailable(vision::Model::selfie))
        GTEST_SKIP() << "the vision models are not in " << vision::modelFolder().string() << ": run scripts/setup-deps";
    test::TempDir dir;
    std::vector<std::uint8_t> depth(128 * 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) depth[std::size_t(y * 128 + x)] = std::uint8_t((x * 7 + y * y) % 256);
    const auto heic = dir / "depth.heic";
    ASSERT_TRUE(test::writeHeicWithDepth(heic, 128, 96, depth));
    const std::filesystem::path fixtures = std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision";
    const std::filesystem::path files[] = {fixtures / "coffee.jpg", kAstronaut, fixtures / "chelsea.jpg", heic};
    EditSettings edit = withLayer({MaskPart::Kind::subject, MaskPart::Kind::sky, MaskPart::Kind::people, MaskPart::Kind::depth});
    // Smoothing is what makes masksFor look for faces, on top of the four mask kinds.
    edit.portrait.smoothing = 30;
    const struct {
        const char* what;
        std::function<std::vector<float>(const Image&, const std::filesystem::path&)> run;
    } cases[] = {
        {"subjects",
         [](const Image& p, const std::filesystem::path&) {
             std::vector<float> out;
             // With no subject found the list stays empty, and the later calls must then come back
             // empty too.
             if (const auto found = foundSubjects(p)) {
                 test::appendMaskValues(out, found->all);
                 for (const Image& instance : found->instances) test::appendMaskValues(out, instance);
             }
             return out;
         }},
        {"people",
         [](const Image& p, const std::filesystem::path&) {
             std::vector<float> out;
             test::appendMaskValues(out, peopleMask(p));
             return out;
         }},
        {"every mask", [&](const Image& p, const std::filesystem::path& f) { return valuesOf(masksFor(edit, p, f)); }},
    };
    std::vector<Image> photos;
    // Each photo is read once and its pixels shared by all the calls, so a difference can only
    // arise in finding the masks, not in decoding.
    for (const auto& f : files) photos.push_back(readImage(f));
    for (const auto& c : cases)
        for (std::size_t i = 0; i < photos.size(); ++i) {
            // The last photo wraps round to the first: (3 + 1) % 4 = 0.
            const std::size_t next = (i + 1) % photos.size();
            const std::vector<float> first = c.run(photos[i], files[i]);
            // Calls 2 and 3 follow straight on the first, to catch anything a call leaves behind
            // for the same photo.
            std::vector<std::vector<float>> again{c.run(photos[i], files[i]), c.run(photos[i], files[i])};
            // The result is not needed. The call is there so that another photo, of other content,
            // comes between the third call and the fourth.
            c.run(photos[next], files[next]);
            again.push_back(c.run(photos[i], files[i]));
            // again[0] is the second call, hence k + 2 in the message. The floats must be equal,
            // with no tolerance.
            for (std::size_t k = 0; k < again.size(); ++k)
                EXPECT_TRUE(again[k] == first) << c.what << " of " << files[i].filename() << ", call " << k + 2;
        }
}

}  // namespace
}  // namespace k58
