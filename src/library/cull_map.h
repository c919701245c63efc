#pragma once
// Each photo's cull result by name only: what a header needs to declare calls that take or hand
// back the results, without the culler's types or QImage. A unit that reads a result reads
// culler.h.
#include <map>

class QUrl;

namespace k58 {

struct CullResult;
// Each photo's result, as the library's state holds them.
using CullMap = std::map<QUrl, CullResult>;

}  // namespace k58
