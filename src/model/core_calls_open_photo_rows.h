#pragma once
// The open photo's rows of the core's table, each X(name, setter, type) as the photos section
// has it: one list for their reads (core_calls_open_photo.h) and their writes
// (core_calls_open_photo_set.h), whose readers differ.
#include <optional>
#include <string>

#include "model/model_types.h"

namespace k58 {
struct SourceInfo;
}  // namespace k58

#define K58_CORE_ROWS_OPEN_PHOTO(X)                              \
    X(info, setInfo, std::optional<SourceInfo>)                  \
    X(hasPhoto, setHasPhoto, bool)                               \
    X(isLoading, setIsLoading, bool)                             \
    X(isOfflineCopy, setIsOfflineCopy, bool)                     \
    X(errorMessage, setErrorMessage, std::optional<std::string>)
