/*
 * Blends the grades with and without the look through one subject mask.
 */
#include "engine/masked_look.h"

#include "edit/edit_settings.h"
#include "platform/filters.h"

namespace k58 {

bool maskedLookActive(const EditSettings& s) { return s.lookTarget != LookTarget::all && s.lookID.has_value(); }

Image maskedLook(const Image& graded, const Image& base, const Image& subjectMask, LookTarget target) {
    // For the background the pictures swap places, so the mask needs no inverting; `all` would
    // take that branch too.
    return target == LookTarget::subject ? blendWithMask(graded, base, subjectMask)
                                         : blendWithMask(base, graded, subjectMask);
}

}  // namespace k58
