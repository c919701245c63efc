#pragma once
// The edit's number controls that a dial, a quick control or a scripted drag can reach by
// the field's name: title, field, range, default and how the value is written. They are the
// recipe's sliders that have a quick title in the field table.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_settings.h"
#include "edit/field_info.h"

namespace k58 {

enum class ValueStyle { signed_, plain, ev, percent, stops, temperature };

// The text of a value in a style ("+0.00 EV", "−7" is written with a hyphen-minus as the
// formatters write it, "100%", "+0.5"). Temperature is written as signed here; the dial
// shows the model's readout instead.
std::string formatValue(ValueStyle style, double value);

// The style of a field's panel text when the field is pinned or on a dial: the plain form,
// without words or typographic minus signs.
ValueStyle quickStyle(FieldFormat format);

struct QuickControl {
    std::string key;
    std::string title;
    double EditSettings::*field = nullptr;
    double lower = 0;
    double upper = 0;
    double defaultValue = 0;
    ValueStyle style = ValueStyle::plain;

    // Every control by its field name.
    static const std::map<std::string, QuickControl, std::less<>>& all();
    static const QuickControl* find(std::string_view key);
};

}  // namespace k58
