#pragma once
// The masks only the photo itself can reveal, gathered for a render: the subject and its
// instances, the people, the depth stored with the file, the sky and the faces. Each is a
// grey image (red = selection, 0…1) at a working size of its own; the render fits it to the
// picture. Every call is synchronous and slow, keeps no state and may run on any thread.
#include <filesystem>
#include <optional>
#include <vector>

#include "edit/portrait_settings.h"
#include "engine/subject_mask.h"
#include "platform/image.h"

class QUrl;

namespace k58 {

struct EditSettings;
struct ProcessOptions;  // engine/engine.h

inline constexpr int subjectWorkingEdge = 1024;
inline constexpr int peopleWorkingEdge = 1536;

// The found masks other than the subject and the sky.
struct AuxMasks {
    std::optional<Image> people;
    std::vector<Image> instances;  // a subject part's instance numbers are positions here
    std::optional<Image> depth;
    std::vector<FaceShape> faces;
};

struct FoundMasks {
    std::optional<Image> subject;
    std::optional<Image> sky;
    AuxMasks aux;
};

// The subjects of the image at a long edge of at most 1024 px: every subject together and at
// most six instances. None when nothing stands out.
std::optional<SubjectMasks> foundSubjects(const Image& image);

// The people of the image at a long edge of at most 1536 px; none when nobody is found.
std::optional<Image> peopleMask(const Image& image);

// The depth mask of the photo file at `size`: 0 nearest, 1 farthest; none without a usable
// depth map in the file.
std::optional<Image> depthMask(const std::filesystem::path& file, Extent size);
// The same for a photo's URL: a virtual copy reads the file it is a copy of.
std::optional<Image> depthMask(const QUrl& photo, Extent size);

// Every found mask the edit needs, each only when it does: subject and instances when the
// edit needs the subject mask or instances, the sky when it needs the sky, people, depth,
// and the faces when portrait smoothing, eyes, under-eyes or teeth is above 0. One mask that
// fails leaves the others.
FoundMasks masksFor(const EditSettings& edit, const Image& image, const std::filesystem::path& file);
FoundMasks masksFor(const EditSettings& edit, const Image& image, const QUrl& photo);

// Whether the portrait settings ask for faces (texture alone does not).
bool wantsFaces(const PortraitSettings& portrait);
// The masks handed to a render: the subject, the sky and the rest into its options.
void giveTo(FoundMasks masks, ProcessOptions& options);

// Whether the edit needs any mask only the photo can reveal (masksFor would find one).
bool needsFoundMasks(const EditSettings& edit);

}  // namespace k58
