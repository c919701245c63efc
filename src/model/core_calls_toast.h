#pragma once
// Showing a toast, which many model sources and views do without reading the messages' rows
// (core_calls_messages.h), so a change there does not rebuild them.
#include <filesystem>
#include <string>

#include "model/model_row_fwd.h"

namespace k58::core_calls {

void showToast(ModelState& model, const std::string& message);
// A toast about a folder: clicking it shows the folder.
void showToast(ModelState& model, const std::string& message, const std::filesystem::path& folder);

}  // namespace k58::core_calls
