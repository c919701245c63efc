#pragma once
// Pictures of the Lab's inspectors and editors, one PNG each, drawn at the layers column's
// width on a look built for the purpose (a layer of every kind, a group, a dial and extras)
// in a Lab of their own, so the application's Lab is left as it was.
#include <string>
#include <vector>

namespace k58 {

class ModelState;

struct LabSheet {
    // The names of the pictures, in the order they are written.
    static const std::vector<std::string>& names();
    // Writes prefix + "-lab-" + name + ".png" for each and prints "panel sheet WxH -> path", or
    // "panel sheet: lab-NAME failed"; returns how many failed.
    static int write(ModelState& model, const std::string& prefix);
};

}  // namespace k58
