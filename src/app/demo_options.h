#pragma once
// The demonstration options: applied once after the opened photo is first shown, in a
// fixed order, to put the window into a prepared state for a screenshot. Each row names its
// option and what it does to the model; options whose features are not in this build have
// no row yet and are ignored like any unknown option.
#include <functional>
#include <string>
#include <vector>

namespace k58 {

class AppModel;

struct DemoRow {
    const char* option;
    std::function<void(AppModel&, const std::vector<std::string>& args)> apply;
};

// The rows in their order.
const std::vector<DemoRow>& demonstrationRows();
// Applies every row whose option is present.
void applyDemonstration(AppModel& model, const std::vector<std::string>& args);

// Numbers split on ",", empty pieces and pieces that are not numbers dropped.
std::vector<double> numberList(const std::string& text);

}  // namespace k58
