#pragma once
// The core's calls for the toast's rows, as the messages section of the core's table has them.
// Showing a toast is core_calls_toast.h's; the section's derived flags are core_calls_flags.h's,
// read by other views. Declared by hand, not from the rows' list (core_calls_messages_rows.h);
// core_calls.cpp checks that the two agree.
#include <optional>
#include <string>

#include "model/model_row_fwd.h"

namespace k58::core_calls {

const std::optional<std::string>& toast(const ModelState& model);
void setToast(ModelState& model, std::optional<std::string> value);
const std::optional<std::string>& toastFolder(const ModelState& model);
void setToastFolder(ModelState& model, std::optional<std::string> value);

}  // namespace k58::core_calls
