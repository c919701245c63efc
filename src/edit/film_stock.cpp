#include "edit/film_stock.h"

#include <string>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

nlohmann::json toJson(FilmStock s) { return std::string(rawValue(s)); }

FilmStock fromJson(const nlohmann::json& j, FilmStock*) {
    return jsonread::enumFromName<FilmStock>(j, EnumNames<FilmStock>::raw);
}

}  // namespace k58
