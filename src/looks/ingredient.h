#pragma once
// The Lab's ready-made layers ("ingredients") on their shelves.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "edit/sub_records.h"
#include "looks/look_layer.h"

namespace k58 {

struct Ingredient {
    std::string id;
    std::string name;    // also the name of the layer it makes
    std::string shelf;   // one of shelves
    std::string symbol;  // the icon shown beside it
    std::string note;    // also the layer's note
    std::function<LookLayer()> make;  // a new layer, with a fresh id, each call

    static const std::array<const char*, 4>& shelves();
    // The 19 ingredients in catalogue order; built once.
    static const std::vector<Ingredient>& all();
    // Curve points from (x, y) pairs, in order.
    static std::vector<Point> pts(std::initializer_list<std::pair<double, double>> pairs);
};

}  // namespace k58
