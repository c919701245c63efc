#pragma once
// The command-line modes in their fixed test order, and the rule that picks the one to run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace k58::cli {

struct Mode {
    const char* flag;
    // Arguments that must follow the flag's first occurrence; -1 means the flag's presence
    // is enough (the mode checks its own operands).
    int operands;
    bool integerOperand = false;  // the one operand must read as a whole decimal integer
};

// The table, in test order.
const std::vector<Mode>& modeTable();

struct ModeChoice {
    const Mode* mode;
    int index;  // position of the flag's first occurrence
};

// The first mode whose flag is present with enough arguments after it; none otherwise.
std::optional<ModeChoice> chooseMode(const std::vector<std::string>& args);

// The first mode of the table whose flag is present without the arguments its row needs
// (a flag of a mode that chooseMode passed over); none when no such flag is present.
const Mode* modeShortOfOperands(const std::vector<std::string>& args);

}  // namespace k58::cli
