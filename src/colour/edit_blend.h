#pragma once
// A recipe part way between two recipes, made on their JSON form so every number at any depth
// moves without code of its own.
#include <nlohmann/json_fwd.hpp>

namespace k58 {

struct EditSettings;

// Every number moves from a's value towards b's by t (clamped to 0…1; a at 0, b at 1, both
// returned unchanged). What cannot be interpolated (texts, switches, lists of different
// length) and the whole crop come from the nearer edit: a below 0.5, b from 0.5 on. Two
// different looks cross-fade: a's keeps its place at (1 − t) of its strength and b's is laid
// over as a new last look layer at t of its strength. Any failure on the way gives the nearer
// edit unchanged.
EditSettings blend(const EditSettings& a, const EditSettings& b, double t);

// The inner step: numbers interpolated, arrays of equal length element by element, objects
// over x's keys (keys only y has are left out), anything else from x below 0.5, else from y.
nlohmann::json mix(const nlohmann::json& x, const nlohmann::json& y, double t);

}  // namespace k58
