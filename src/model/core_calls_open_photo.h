#pragma once
// What few views read of the open photo's state: whether it is an offline copy, why it failed
// and its facts as the frame shows them (whether there is one and whether it is loading:
// core_calls_has_photo.h; what it is: core_calls_photo_info.h; the writes:
// core_calls_open_photo_set.h). Declared by hand, not from the rows' list
// (core_calls_open_photo_rows.h); core_calls.cpp checks that the two agree.
#include <optional>
#include <string>

#include "model/model_row_fwd.h"

namespace k58 {
struct SourceInfo;
}  // namespace k58

namespace k58::core_calls {

const bool& isOfflineCopy(const ModelState& model);
const std::optional<std::string>& errorMessage(const ModelState& model);

// The open photo's facts as the frame shows them (ModelState::frameInfo).
std::optional<SourceInfo> frameInfo(const ModelState& model);

}  // namespace k58::core_calls
