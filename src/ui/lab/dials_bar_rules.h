#pragma once
// The dials bar's table and values: the five built-in dials of a look and its custom dials,
// read from and written into a look stack. Plain functions, so they are tested without a
// window.
#include <array>
#include <string>

#include "looks/look_stack.h"
#include "ui/controls/slider_maths.h"

namespace k58 {

struct BuiltInDial {
    const char* title;
    double LookDials::*field;
    ValueRange range;
    double defaultValue;
    bool percent;  // "100%"; otherwise signed ("+12", "0", "-7")
    const char* help;
};
const std::array<BuiltInDial, 5>& builtInDials();

inline constexpr ValueRange customDialRange{0, 100};
inline constexpr double customDialDefault = 100;

// The step a dial writes: "Dial " and its title (a custom dial named "Dial 2" writes
// "Dial Dial 2").
std::string dialStep(const std::string& title);
// The value as the dial shows it: whole numbers, halves away from zero, with "%" when
// `percent`, signed otherwise; "–" for a value that is not a number.
std::string dialText(double value, bool percent);
// The same without sign or unit, as custom dials show it.
std::string dialNumber(double value);

// The value of the first custom dial with that id; 100 when there is none.
double customDialValue(const LookStack& stack, const Uuid& dial);
// Sets the value of the first custom dial with that id; nothing without one.
void setCustomDialValue(LookStack& stack, const Uuid& dial, double value);
// Removes every custom dial with that id.
void removeCustomDial(LookStack& stack, const Uuid& dial);
// "Turns: " and the names of the linked layers still in the stack, in link order.
std::string customDialHelp(const LookStack& stack, const CustomDial& dial);

}  // namespace k58
