/*
 * Matches the command line against a static table of flags and picks at most one mode to run. The
 * order of the table decides, not the order of the arguments: with both --masks a b and --bench 5
 * given, --bench is chosen because its row comes first. Both lookups share the same operand test,
 * so a flag that one passes over is a flag the other can report.
 */
#include "app/dispatch.h"

#include "app/cli.h"

namespace k58::cli {

const std::vector<Mode>& modeTable() {
    // Built on the first call and kept for the life of the program, so the Mode pointers handed
    // out below stay valid.
    static const std::vector<Mode> table{
        {"--render", -1},
        {"--make-test-clip", 2},
        {"--render-video", 2},
        {"--retouch-debug", 2},
        {"--portrait-test", 2},
        {"--chart-test", 1},
        {"--presence-test", 2},
        {"--lr-decode-test", 1},
        {"--c1-style", 2},
        {"--write-chart", 1},
        {"--c1-compare", 4},
        {"--backup-now", 0},
        {"--bench-library", 1, true},
        {"--bench-live", 1},
        {"--bench", 1},
        {"--lightroom", 2},
        {"--video-lut", 1},
        {"--learn-style", 3},
        {"--auto-baseline", 0},
        {"--install-lightroom-plugin", 0},
        {"--list-looks", 0},
        {"--color-cloud", 2},
        {"--render-scope", 3},
        {"--masks", 2},
        {"--guided-test", 0},
        {"--library-get", 0},
        {"--library-set", 3},
    };
    return table;
}

namespace {

// Position of the flag's first occurrence, or -1.
int firstIndex(const std::vector<std::string>& args, const Mode& mode) {
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == mode.flag) return int(i);
    return -1;
}

// Whether the arguments after the flag at `index` are the ones its row needs.
bool hasOperands(const std::vector<std::string>& args, const Mode& mode, int index) {
    // Operands are counted by position: a flag at index 1 that needs 2 requires at least 4
    // arguments. Rows with 0 or -1 skip the count.
    if (mode.operands > 0 && !(size_t(index) + size_t(mode.operands) < args.size())) return false;
    // Relies on the count above having shown that this argument exists, so a row with
    // integerOperand needs at least one operand.
    if (mode.integerOperand && !parseInteger(args[size_t(index) + 1])) return false;
    return true;
}

}  // namespace

std::optional<ModeChoice> chooseMode(const std::vector<std::string>& args) {
    for (const Mode& mode : modeTable()) {
        const int index = firstIndex(args, mode);
        // A flag short of operands does not end the search; a later row can still be chosen.
        if (index >= 0 && hasOperands(args, mode, index)) return ModeChoice{&mode, index};
    }
    return std::nullopt;
}

const Mode* modeShortOfOperands(const std::vector<std::string>& args) {
    for (const Mode& mode : modeTable()) {
        const int index = firstIndex(args, mode);
        // Can return a row even when chooseMode finds a different one, since each flag is judged
        // separately.
        if (index >= 0 && !hasOperands(args, mode, index)) return &mode;
    }
    return nullptr;
}

}  // namespace k58::cli
