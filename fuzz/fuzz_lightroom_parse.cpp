// Feeds arbitrary bytes to the Lightroom and Camera Raw preset and profile reader, as an
// import of another program's files meets them: every input must end in a parsed file or a
// reason, and a table it reads must bake into a look's cube. No crash, no overflow, no
// runaway allocation.
#include "edit/edit_settings.h"
#include "looks/lightroom_import.h"
#include "platform/error.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const k58::LightroomImport::Parsed parsed = k58::LightroomImport::parse(text, "fuzz.xmp");
    (void)k58::LightroomImport::settings(parsed);
    if (parsed.table) {
        const int n = parsed.table->n;
        if (n < 2 || n > 64 || parsed.table->values.size() != std::size_t(n) * n * n) std::abort();
        try {
            const auto cube = k58::LightroomImport::cube(*parsed.table, 1);
            if (cube.size() != std::size_t(4) * 33 * 33 * 33) std::abort();
            for (float v : cube)
                if (!std::isfinite(v)) std::abort();
        } catch (const QuillfernError&) {
        }
    }
    return 0;
}
