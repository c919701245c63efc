#pragma once
// A look aimed at the subject or the background: the look shows only there, the grade
// without the look elsewhere.
#include "edit/enums.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;

// A look is chosen and aimed at the subject or the background (the mask must exist too).
bool maskedLookActive(const EditSettings& settings);

// `graded` (with the look) where the look is aimed, `base` (without it) elsewhere.
Image maskedLook(const Image& graded, const Image& base, const Image& subjectMask, LookTarget target);

}  // namespace k58
