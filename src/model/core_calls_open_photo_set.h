#pragma once
// The core's writes of the open photo's state, each row X(name, setter, type) as the photos
// section of the core's table has it (their reads: core_calls_open_photo.h; the list's writes:
// core_calls_photo_list_set.h; the source's rows: core_calls_photo_source.h).
#include <optional>
#include <string>

#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

#define K58_CORE_WRITES_OPEN_PHOTO(X)                                \
    X(info, setInfo, std::optional<SourceInfo>)                      \
    X(hasPhoto, setHasPhoto, bool)                                   \
    X(isLoading, setIsLoading, bool)                                 \
    X(isOfflineCopy, setIsOfflineCopy, bool)                         \
    X(errorMessage, setErrorMessage, std::optional<std::string>)

namespace k58 {
struct SourceInfo;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_WRITES_OPEN_PHOTO(K58_CORE_CALL_DECLARE_SET)

}  // namespace k58::core_calls
