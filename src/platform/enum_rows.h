#pragma once
// An enumeration's texts as one table, a row a value in the enumeration's order, in place of a
// switch over every value for each text: a new value is one row, and a table that misses or
// moves one fails to compile (static_assert(inEnumOrder(rows)) beside it).
#include <array>
#include <cstddef>

namespace k58 {

// True when row i is of value i (each row's `value`).
template <class Row, std::size_t N>
constexpr bool inEnumOrder(const std::array<Row, N>& rows) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].value) != i) return false;
    return true;
}

// A text of a value's row ("" for a value past the table, a cast from a bad number).
template <class Row, std::size_t N, class E>
constexpr const char* textOf(const std::array<Row, N>& rows, E value, const char* Row::*text) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? rows[i].*text : "";
}

}  // namespace k58
