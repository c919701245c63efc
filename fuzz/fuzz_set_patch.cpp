// Feeds arbitrary "--set" lists to the patcher of the command line. Input: one KEY=VALUE per
// line; a first line that starts with "{" is a stored edit to patch instead of the defaults.
// Every input must end in an edit that writes and reads back, with warnings at most: no
// crash, no exception out of the patcher, no recipe it cannot write. Seeds are in
// fuzz/corpus/fuzz_set_patch; run with -close_fd_mask=2, since the patcher warns on standard error.
//
// The fuzz targets link the colour, edit and platform libraries only, so the command line's
// option layer and the export option names it reads are compiled into this target.
#include "app/cli.cpp"
#include "app/cli_settings.cpp"
#include "engine/export_options.cpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    k58::EditSettings base;
    if (!lines.empty() && lines.front().rfind("{", 0) == 0) {
        if (auto read = k58::EditSettings::decode(lines.front())) base = *read;
        lines.erase(lines.begin());
    }
    const k58::EditSettings patched = k58::cli::applySetList(base, lines);
    const std::string written = patched.json(false);
    if (written.empty()) std::abort();
    if (!k58::EditSettings::decode(written)) std::abort();
    return 0;
}
