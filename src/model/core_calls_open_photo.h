#pragma once
// What views read of the open photo's state: whether there is one, whether it is loading, what
// it is and why it failed, each row X(name, setter, type) as the photos section of the core's
// table has it (their writes: core_calls_open_photo_set.h).
#include <optional>
#include <string>

#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

#define K58_CORE_READS_OPEN_PHOTO(X)                 \
    X(info, setInfo, std::optional<SourceInfo>)      \
    X(hasPhoto, setHasPhoto, bool)                   \
    X(isLoading, setIsLoading, bool)                 \
    X(isOfflineCopy, setIsOfflineCopy, bool)         \
    X(errorMessage, setErrorMessage, std::optional<std::string>)

namespace k58 {
struct SourceInfo;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_READS_OPEN_PHOTO(K58_CORE_CALL_DECLARE_GET)

}  // namespace k58::core_calls
