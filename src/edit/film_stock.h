#pragma once
// The film stock chosen in an edit's film colour section. Stored under its case name; the
// stocks' colour profiles live with the colour pipeline.
#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "edit/enums.h"

namespace k58 {

enum class FilmStock : std::uint8_t {
    none, portrait160, portrait400, pastel400, vivid100, everyday200, snapshot400,
    cine500T, chrome50, mono100, mono400, mono3200, ortho80
};

template <> struct EnumNames<FilmStock> {
    static constexpr std::array<const char*, 13> raw{
        "none", "portrait160", "portrait400", "pastel400", "vivid100", "everyday200", "snapshot400",
        "cine500T", "chrome50", "mono100", "mono400", "mono3200", "ortho80"};
    static constexpr std::array<const char*, 13> label = raw;
};

nlohmann::json toJson(FilmStock);
FilmStock fromJson(const nlohmann::json&, FilmStock*);

}  // namespace k58
