#pragma once
// The closed choices of an edit recipe. Each enumeration is one byte, its cases in a fixed
// order; EnumNames<E> holds the stored name (raw value) and the inspector label of every case,
// in that order, so rawValue, fromRawValue, allCases and the JSON readers all come from one table.
//
// JSON: every enumeration but CurveChannel is written as its stored name and has
//   nlohmann::json toJson(E);
//   E fromJson(const nlohmann::json&, E* /*tag*/);   // throws jsonread::JsonDecodeError
// (the same pattern as the records in sub_records.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

enum class LookTarget : std::uint8_t { all, subject, background };
enum class LogProfile : std::uint8_t { none, slog3, appleLog, vlog, canonLog3, fLog, fLog2, nLog };
enum class FilmFormat : std::uint8_t { f35, f120, f45 };
enum class GrainType : std::uint8_t { particle, fine, classic, coarse };
enum class DyeResponse : std::uint8_t { none, negative, slide };
enum class Paper : std::uint8_t { none, matte, neutral, glossy };
enum class Toning : std::uint8_t { none, selenium, sepia, gold, split };
enum class CrossProcess : std::uint8_t { none, slideAsNegative, negativeAsSlide };
enum class Scanner : std::uint8_t { none, frontier, noritsu, flat };
enum class CropRatio : std::uint8_t {
    original, free, square, fourFive, threeTwo, sixteenNine, scope,
    fourThree, fiveSeven, twoOne, flat, xpan, custom
};
// Which list of a CurveSet the curve editor shows; never stored, raw values 0...3.
enum class CurveChannel : std::uint8_t { master, red, green, blue };

// Reads any record or enumeration T that follows the pattern: decodeJson<T>(j).
template <class T>
T decodeJson(const nlohmann::json& j) { return fromJson(j, static_cast<T*>(nullptr)); }

template <class E> struct EnumNames;  // raw: stored names; label: inspector labels (or titles)

template <> struct EnumNames<LookTarget> {
    static constexpr std::array<const char*, 3> raw{"all", "subject", "background"};
    static constexpr std::array<const char*, 3> label{"Everything", "Subject", "Background"};
};
template <> struct EnumNames<LogProfile> {
    static constexpr std::array<const char*, 8> raw{"none", "slog3", "appleLog", "vlog",
                                                    "canonLog3", "fLog", "fLog2", "nLog"};
    static constexpr std::array<const char*, 8> label{
        "Rec.709 (normal)", "Sony S-Log3", "Apple Log", "Panasonic V-Log",
        "Canon Log 3", "Fujifilm F-Log", "Fujifilm F-Log2", "Nikon N-Log"};
};
template <> struct EnumNames<FilmFormat> {
    // Stored as "4x5" with the letter x; the label uses the multiplication sign.
    static constexpr std::array<const char*, 3> raw{"35mm", "120", "4x5"};
    static constexpr std::array<const char*, 3> label{"35 mm", "120", "4\u00D75"};
};
template <> struct EnumNames<GrainType> {
    static constexpr std::array<const char*, 4> raw{"particle", "fine", "classic", "coarse"};
    static constexpr std::array<const char*, 4> label{"Particles", "Fine", "Classic", "Coarse"};
};
template <> struct EnumNames<DyeResponse> {
    static constexpr std::array<const char*, 3> raw{"none", "negative", "slide"};
    static constexpr std::array<const char*, 3> label{"Off", "Negative", "Slide"};
};
template <> struct EnumNames<Paper> {
    static constexpr std::array<const char*, 4> raw{"none", "matte", "neutral", "glossy"};
    static constexpr std::array<const char*, 4> label{"Off", "Matte", "Neutral", "Glossy"};
};
template <> struct EnumNames<Toning> {
    static constexpr std::array<const char*, 5> raw{"none", "selenium", "sepia", "gold", "split"};
    static constexpr std::array<const char*, 5> label{"Off", "Selenium", "Sepia", "Gold", "Split"};
};
template <> struct EnumNames<CrossProcess> {
    static constexpr std::array<const char*, 3> raw{"none", "slideAsNegative", "negativeAsSlide"};
    static constexpr std::array<const char*, 3> label{"Off", "E-6 in C-41", "C-41 in E-6"};
};
template <> struct EnumNames<Scanner> {
    static constexpr std::array<const char*, 4> raw{"none", "frontier", "noritsu", "flat"};
    static constexpr std::array<const char*, 4> label{"Off", "Punchy", "Clean", "Flat"};
};
template <> struct EnumNames<CropRatio> {
    static constexpr std::array<const char*, 13> raw{
        "original", "free", "square", "fourFive", "threeTwo", "sixteenNine", "scope",
        "fourThree", "fiveSeven", "twoOne", "flat", "xpan", "custom"};
    static constexpr std::array<const char*, 13> label{
        "Original", "Free", "1:1", "4:5", "3:2", "16:9", "2.39:1",
        "4:3", "5:7", "2:1", "1.85:1", "65:24 (XPan)", "Custom"};
};
template <> struct EnumNames<CurveChannel> {
    static constexpr std::array<const char*, 4> label{"RGB", "Red", "Green", "Blue"};
};

template <class E>
constexpr std::size_t caseCount() { return EnumNames<E>::label.size(); }

// Every case in declaration order.
template <class E>
constexpr std::array<E, caseCount<E>()> allCases() {
    std::array<E, caseCount<E>()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = E(i);
    return out;
}

// The stored name of a case; it is also the case's id in lists and pickers.
template <class E>
constexpr std::string_view rawValue(E e) { return EnumNames<E>::raw[std::size_t(e)]; }

// The case whose stored name matches exactly (case-sensitive, whole string), or none.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view name) {
    for (std::size_t i = 0; i < EnumNames<E>::raw.size(); ++i)
        if (name == EnumNames<E>::raw[i]) return E(i);
    return std::nullopt;
}

template <class E>
constexpr std::string_view label(E e) { return EnumNames<E>::label[std::size_t(e)]; }

constexpr int rawValue(CurveChannel c) { return int(c); }
constexpr std::optional<CurveChannel> curveChannelFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return CurveChannel(raw);
}

constexpr std::string_view title(LogProfile p) { return label(p); }
constexpr std::string_view title(CropRatio r) { return label(r); }

// Size factor of the format's film structure: larger formats get finer grain.
constexpr double grainScale(FilmFormat f) {
    switch (f) {
        case FilmFormat::f35: return 1.0;
        case FilmFormat::f120: return 0.58;
        case FilmFormat::f45: return 0.32;
    }
    return 1.0;
}

// The panel tip shown for a chosen toning; empty for none.
std::string_view caption(Toning t);

// The six ratios the crop bar shows directly; the rest follow in allCases order.
constexpr std::array<CropRatio, 6> cropRatioCommon{
    CropRatio::original, CropRatio::free, CropRatio::square,
    CropRatio::fourFive, CropRatio::threeTwo, CropRatio::sixteenNine};

// The crop's width-to-height aspect for an image of aspect `forImage`; `flipped` swaps
// portrait and landscape (except for original and square); none for free.
std::optional<double> aspect(CropRatio r, double forImage, bool flipped, double custom);

nlohmann::json toJson(LookTarget);
nlohmann::json toJson(LogProfile);
nlohmann::json toJson(FilmFormat);
nlohmann::json toJson(GrainType);
nlohmann::json toJson(DyeResponse);
nlohmann::json toJson(Paper);
nlohmann::json toJson(Toning);
nlohmann::json toJson(CrossProcess);
nlohmann::json toJson(Scanner);
nlohmann::json toJson(CropRatio);

LookTarget fromJson(const nlohmann::json&, LookTarget*);
LogProfile fromJson(const nlohmann::json&, LogProfile*);
FilmFormat fromJson(const nlohmann::json&, FilmFormat*);
GrainType fromJson(const nlohmann::json&, GrainType*);
DyeResponse fromJson(const nlohmann::json&, DyeResponse*);
Paper fromJson(const nlohmann::json&, Paper*);
Toning fromJson(const nlohmann::json&, Toning*);
CrossProcess fromJson(const nlohmann::json&, CrossProcess*);
Scanner fromJson(const nlohmann::json&, Scanner*);
CropRatio fromJson(const nlohmann::json&, CropRatio*);

}  // namespace k58
