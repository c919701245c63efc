#pragma once
// The open photo's rows of the core's table, each X(name, setter, type) as the photos section
// has it, for the state class (model_state.h says why it is only macros) and core_calls.cpp.
// Their calls are declared by hand, by who reads them (core_calls_has_photo.h,
// core_calls_photo_info.h, core_calls_open_photo.h and the writes core_calls_open_photo_set.h),
// so an edit to the list does not reach those headers' many readers; core_calls.cpp checks
// that the two agree.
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
#define K58_CORE_READS_OPEN_PHOTO(X) K58_CORE_ROWS_OPEN_PHOTO(X)
#define K58_CORE_WRITES_OPEN_PHOTO(X) K58_CORE_ROWS_OPEN_PHOTO(X)
