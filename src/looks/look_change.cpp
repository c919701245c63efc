#include "looks/look_change.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"
#include "platform/json_record.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

std::string LookChange::next(std::string_view version) {
    std::vector<long long> numbers;
    size_t start = 0;
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!part.empty() && part[0] == '+') part.remove_prefix(1);
        long long value = 0;
        if (!part.empty() && part[0] != '+') {
            auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
            if (ec == std::errc() && end == part.data() + part.size()) numbers.push_back(value);
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (numbers.size() < 2 || numbers[1] == std::numeric_limits<long long>::max()) return "1.1";
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1] + 1);
}

std::string isoDate(LookDate date) {
    const std::time_t t = date.time_since_epoch().count();
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<LookDate> parseIsoDate(std::string_view s) {
    auto digits = [&](size_t at, size_t count, int& out) {
        if (at + count > s.size()) return false;
        out = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (s.size() < 20 || !digits(0, 4, year) || s[4] != '-' || !digits(5, 2, month) || s[7] != '-' ||
        !digits(8, 2, day) || s[10] != 'T' || !digits(11, 2, hour) || s[13] != ':' || !digits(14, 2, minute) ||
        s[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
    if (!ymd.ok()) return std::nullopt;
    long offset = 0;
    std::string_view zone = s.substr(19);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(20, 2, oh) || !digits(23, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = (zone[0] == '+' ? 1 : -1) * (oh * 3600L + om * 60L);
    } else {
        return std::nullopt;
    }
    return LookDate(sys_days(ymd).time_since_epoch() + hours(hour) + minutes(minute) + seconds(second) - seconds(offset));
}

LookDate lookDateNow() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

json IsoDateCodec::write(LookDate date) const { return isoDate(date); }

LookDate IsoDateCodec::read(const json& value) const {
    auto date = parseIsoDate(jr::text(value));
    if (!date) throw jr::JsonDecodeError("expected an ISO 8601 date");
    return *date;
}

namespace {

using jsonrecord::field;

constexpr auto kChangeMembers = jsonrecord::members(field("version", &LookChange::version),
                                                    field("date", &LookChange::date, IsoDateCodec{}),
                                                    field("note", &LookChange::note));

}  // namespace

json toJson(const LookChange& c) { return jsonrecord::writeRecord(c, kChangeMembers); }

LookChange fromJson(const json& j, LookChange*) { return jsonrecord::readRecord<LookChange>(j, kChangeMembers); }

}  // namespace k58
