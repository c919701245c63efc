// Feeds arbitrary bytes to the reader of "Camera matches.json" through its store, which
// sets an unreadable file aside: a list that reads must write and read back the same.
#include "colour/camera_match.h"

#include <cstdlib>
#include <stdexcept>

#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = k58::fuzz::privateSupport() / "matches";
    k58::fuzz::clear(folder);
    k58::fuzz::put(folder / k58::CameraMatchStore::fileName, k58::fuzz::text(data, size));
    k58::CameraMatchStore::Cache store(folder / k58::CameraMatchStore::fileName);
    const auto matches = store.all();
    std::string written;
    try {
        written = k58::encodeCameraMatches(matches);
    } catch (const std::invalid_argument&) {
        return 0;  // a value JSON cannot hold is refused on writing, by design
    }
    if (!(k58::decodeCameraMatches(written) == matches)) std::abort();
    return 0;
}
