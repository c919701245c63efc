/*
 * Keeps the recipe's fields as one macro of rows and hands each row to a macro the caller names,
 * so a single list can yield declarations, tables or checks. K58_EDIT_SETTINGS_FIELDS passes every
 * row on with its nine columns, through K58_FIELD_ROW_CALL. K58_FILM_PRESET_FIELDS sends the same
 * rows through K58_FILM_PRESET_ROW, which pastes the section token onto K58_FILM_SECTION_ and so
 * keeps or drops the row. Nothing here declares a type or holds state: the types and enumerators
 * in a row must be known only where an expansion puts them into code. Rows carry no separator
 * between them, so the caller's macro must write its own semicolon or comma.
 */
#pragma once
// The recipe's field table: one row per EditSettings field, everything the program knows of
// the field written once. Macros only and no includes, so that any header may expand it.
//
//   X(A, name, type, default, group, section, role, feeds, slider, label)
//
//   A        passed through untouched (the film preset's own expander rides on it)
//   group    the EditGroup that copies, syncs and compares the field
//   section  the inspector section whose Reset, change mark and bypass cover the field
//            ("none": no section's rules)
//   role     how that section treats it (SectionRole in edit/field_info.h):
//              zero   the bypass sets the type's zero (0, false, the first choice)
//              base   the bypass sets the default
//              keep   the bypass leaves it
//              quiet  as keep, and it raises no change mark of its own: it only shapes
//                     another field's effect
//              apart  shown in the section (and so part of the film preset) but its
//                     Reset, change mark and bypass leave it alone; no film key
//            every role but apart goes back to its default on the section's Reset
//   feeds    what a change of the field must redo (Feed in edit/field_feeds.h), from
//              cubes   the colour cubes (the field is part of ColorKey)
//              decode  the decoded picture (DecodeKey)
//              raw     the decoded picture of a raw file only (DecodeKey)
//              decodeSwitch  the decoded picture by its on/off switch alone (DecodeKey::flat)
//              masks   which subject, sky, people and depth masks are computed
//              thumbs  the cached edited thumbnail (its name)
//              lookThumbs  the look thumbnails and the palette, rendered from the photo
//   slider   () when the field has no slider of its own, else
//            (label, lower, upper, format, quick title): the panel's title and range, the
//            value text (FieldFormat) and the title the field has when pinned to the Quick
//            section or shown on a dial ("" when it cannot be pinned)
//   label    (name, words): the field's name in the edit history ("Exposure +0.50") and other
//            words Find a Control finds it by, never shown ("" for none)
//
// Rows are in declaration order; a new field is one row.
#define K58_EDIT_SETTINGS_ROWS(X, A)                                                                                              \
    /* look */                                                                                                                    \
    X(A, lookID, std::optional<std::string>, std::nullopt, look, none, keep, (cubes, masks, thumbs), (), ("Look", ""))            \
    X(A, strength, double, 100, look, none, keep, (cubes, thumbs),                                                                \
      ("Strength", 0, 150, percent, "Look strength"), ("Look strength", ""))                                                      \
    X(A, lookTarget, LookTarget, LookTarget::all, look, none, keep, (masks, thumbs), (), ("Look on", ""))                         \
    X(A, warmth, double, 0, look, none, keep, (cubes, thumbs), ("Warmth", -100, 100, signed_, "Warmth"), ("Warmth", ""))          \
    X(A, fade, double, 0, look, none, keep, (cubes, thumbs), ("Fade", 0, 100, plain, "Fade"), ("Fade", ""))                       \
    X(A, skin, double, 0, look, none, keep, (cubes, thumbs),                                                                      \
      ("Protect skin tones", 0, 100, plain, "Protect skin tones"), ("Protect skin", ""))                                          \
    /* light, white balance, presence */                                                                                          \
    X(A, exposure, double, 0, light, light, zero, (thumbs, lookThumbs), ("Exposure", -4, 4, ev, "Exposure"), ("Exposure", ""))    \
    X(A, contrast, double, 0, light, light, zero, (cubes, thumbs),                                                                \
      ("Contrast", -100, 100, signed_, "Contrast"), ("Contrast", ""))                                                             \
    X(A, highlights, double, 0, light, light, zero, (thumbs, lookThumbs),                                                         \
      ("Highlights", -100, 100, signed_, "Highlights"), ("Highlights", ""))                                                       \
    X(A, shadows, double, 0, light, light, zero, (thumbs, lookThumbs),                                                            \
      ("Shadows", -100, 100, signed_, "Shadows"), ("Shadows", ""))                                                                \
    X(A, whites, double, 0, light, light, zero, (cubes, thumbs), ("Whites", -100, 100, signed_, "Whites"), ("Whites", ""))        \
    X(A, blacks, double, 0, light, light, zero, (cubes, thumbs), ("Blacks", -100, 100, signed_, "Blacks"), ("Blacks", ""))        \
    X(A, temp, double, 0, whiteBalance, color, zero, (raw, thumbs, lookThumbs),                                                   \
      ("Temperature", -100, 100, temperature, "Temperature"), ("Temperature", ""))                                                \
    X(A, tint, double, 0, whiteBalance, color, zero, (raw, thumbs, lookThumbs),                                                   \
      ("Tint", -100, 100, signed_, "Tint"), ("Tint", ""))                                                                         \
    X(A, vibrance, double, 0, presence, color, zero, (cubes, thumbs),                                                             \
      ("Vibrance", -100, 100, signed_, "Vibrance"), ("Vibrance", ""))                                                             \
    X(A, saturation, double, 0, presence, color, zero, (cubes, thumbs),                                                           \
      ("Saturation", -100, 100, signed_, "Saturation"), ("Saturation", ""))                                                       \
    X(A, subjectLight, double, 0, masks, none, keep, (masks, thumbs), (), ("Subject light", ""))                                  \
    X(A, backgroundLight, double, 0, masks, none, keep, (masks, thumbs), (), ("Background light", ""))                            \
    /* curves, grading, mixer */                                                                                                  \
    X(A, curve, CurveSet, {}, toneColour, curve, base, (cubes, thumbs), (), ("Curve", ""))                                        \
    X(A, gradeShadows, GradeWheel, {}, toneColour, grading, base, (cubes, thumbs), (), ("Shadow grade", ""))                      \
    X(A, gradeMidtones, GradeWheel, {}, toneColour, grading, base, (cubes, thumbs), (), ("Midtone grade", ""))                    \
    X(A, gradeHighlights, GradeWheel, {}, toneColour, grading, base, (cubes, thumbs), (), ("Highlight grade", ""))                \
    X(A, gradeBalance, double, 0, toneColour, grading, base, (cubes, thumbs),                                                     \
      ("Balance", -100, 100, signed_, ""), ("Grading balance", ""))                                                               \
    X(A, gradeBlending, double, 50, toneColour, grading, keep, (cubes, thumbs),                                                   \
      ("Blending", 0, 100, plain, ""), ("Grading blending", ""))                                                                  \
    X(A, mixer, std::vector<MixerBand>, MixerBand::defaultMixer(), toneColour, mixer, base, (cubes, thumbs),                      \
      (), ("Colour mixer", ""))                                                                                                   \
    /* detail and lens */                                                                                                         \
    X(A, sharpening, double, 25, detail, detail, zero, (thumbs),                                                                  \
      ("Sharpening", 0, 100, plain, "Sharpening"), ("Sharpening", ""))                                                            \
    X(A, texture, double, 0, presence, presence, zero, (thumbs), ("Texture", -100, 100, signed_, "Texture"), ("Texture", ""))     \
    X(A, clarity, double, 0, presence, presence, zero, (thumbs), ("Clarity", -100, 100, signed_, "Clarity"), ("Clarity", ""))     \
    X(A, dehaze, double, 0, presence, presence, zero, (thumbs), ("Dehaze", -100, 100, signed_, "Dehaze"), ("Dehaze", ""))         \
    X(A, noiseReduction, double, 0, detail, detail, base, (decode, thumbs),                                                       \
      ("Noise reduction", 0, 100, noise, "Noise reduction"), ("Noise reduction", ""))                                             \
    X(A, lensCorrection, bool, true, detail, lens, keep, (decode, thumbs), (), ("Lens correction", ""))                           \
    X(A, removeCA, bool, false, detail, lens, zero, (thumbs), (), ("Remove c a", ""))                                             \
    X(A, caRed, double, 0, detail, lens, quiet, (thumbs), ("Red / cyan", -40, 40, shift, ""), ("Ca red", ""))                     \
    X(A, caBlue, double, 0, detail, lens, quiet, (thumbs), ("Blue / yellow", -40, 40, shift, ""), ("Ca blue", ""))                \
    X(A, defringePurple, double, 0, detail, lens, zero, (thumbs), ("Purple fringe", 0, 100, plain, ""), ("Defringe purple", ""))  \
    X(A, defringeGreen, double, 0, detail, lens, zero, (thumbs), ("Green fringe", 0, 100, plain, ""), ("Defringe green", ""))     \
    /* post-crop vignette */                                                                                                      \
    X(A, postVignette, double, 0, presence, vignette, zero, (thumbs), ("Amount", -100, 100, signed_, ""), ("Post vignette", ""))  \
    X(A, vignetteMidpoint, double, 50, presence, vignette, keep, (thumbs),                                                        \
      ("Midpoint", 0, 100, plain, ""), ("Vignette midpoint", ""))                                                                 \
    X(A, vignetteRoundness, double, 0, presence, vignette, keep, (thumbs),                                                        \
      ("Roundness", -100, 100, signed_, ""), ("Vignette roundness", ""))                                                          \
    X(A, vignetteFeather, double, 50, presence, vignette, keep, (thumbs),                                                         \
      ("Feather", 0, 100, plain, ""), ("Vignette feather", ""))                                                                   \
    /* film: switch, format, grain, dust, halation, glow */                                                                       \
    X(A, filmOn, bool, false, texture, none, keep, (thumbs), (), ("Film", ""))                                                    \
    X(A, format, FilmFormat, FilmFormat::f35, texture, fexposure, keep, (thumbs), (), ("Film format", ""))                        \
    X(A, grain, double, 18, texture, grain, zero, (thumbs), ("Amount", 0, 100, plain, "Grain"), ("Grain", ""))                    \
    X(A, grainSize, double, 35, texture, grain, keep, (thumbs), ("Size", 0, 100, plain, "Grain size"), ("Grain size", ""))        \
    X(A, grainColor, double, 0, texture, grain, keep, (thumbs), ("Colour", 0, 100, plain, "Grain colour"), ("Grain colour", ""))  \
    X(A, halation, double, 12, texture, glow, zero, (masks, thumbs), ("Halation", 0, 100, plain, "Halation"), ("Halation", ""))   \
    X(A, bloom, double, 0, texture, glow, zero, (thumbs), ("Bloom", 0, 100, plain, "Bloom"), ("Bloom", ""))                       \
    X(A, vignette, double, 20, texture, glow, zero, (thumbs), ("Vignette", 0, 100, plain, "Vignette"), ("Vignette", ""))          \
    X(A, grainType, GrainType, GrainType::particle, texture, grain, keep, (thumbs), (), ("Grain type", ""))                       \
    X(A, grainTone, double, 70, texture, grain, keep, (thumbs),                                                                   \
      ("Tone response", 0, 100, plain, "Tone response"), ("Grain tone", ""))                                                      \
    X(A, grainSoftness, double, 15, texture, grain, keep, (thumbs),                                                               \
      ("Softness", 0, 100, plain, "Grain softness"), ("Grain softness", ""))                                                      \
    X(A, grainDensity, double, 0, texture, grain, keep, (thumbs),                                                                 \
      ("Follows density", 0, 100, plain, "Follows density"), ("Grain density", ""))                                               \
    X(A, grainLayers, bool, false, texture, grain, keep, (thumbs), (), ("Grain layers", ""))                                      \
    X(A, dust, double, 0, texture, dust, zero, (thumbs), ("Dust and hair", 0, 100, plain, "Dust and hair"), ("Dust", ""))         \
    X(A, scratches, double, 0, texture, dust, zero, (thumbs), ("Scratches", 0, 100, plain, "Scratches"), ("Scratches", ""))       \
    X(A, dustLight, bool, true, texture, dust, quiet, (thumbs), (), ("Dust light", ""))                                           \
    X(A, dissolve, double, 0, texture, grain, keep, (thumbs), ("Dissolve", 0, 100, plain, "Dissolve"), ("Dissolve", ""))          \
    X(A, halationSize, double, 40, texture, glow, keep, (thumbs),                                                                 \
      ("Halation size", 0, 100, plain, "Halation size"), ("Halation size", ""))                                                   \
    X(A, halationProtect, bool, false, texture, glow, keep, (masks, thumbs), (), ("Halation off subject", ""))                    \
    X(A, halationHue, double, 30, texture, glow, keep, (thumbs),                                                                  \
      ("Halation colour", 0, 100, halationColour, "Halation colour"), ("Halation colour", ""))                                    \
    X(A, grainFocus, double, 0, texture, grain, keep, (thumbs), ("Focus", 0, 100, plain, "Grain focus"), ("Grain focus", ""))     \
    X(A, halationRange, double, 50, texture, glow, keep, (thumbs),                                                                \
      ("Range", 0, 100, plain, "Halation range"), ("Halation range", ""))                                                         \
    X(A, halationFalloff, double, 50, texture, glow, keep, (thumbs),                                                              \
      ("Falloff", 0, 100, falloff, "Halation falloff"), ("Halation falloff", ""))                                                 \
    X(A, halationNoBacking, bool, false, texture, glow, keep, (thumbs), (), ("No anti-halation backing", ""))                     \
    X(A, edgeEffect, double, 0, texture, lab, zero, (thumbs),                                                                     \
      ("Edge effect", 0, 100, plain, "Edge effect"), ("Edge effect", ""))                                                         \
    /* film colour, print, lab */                                                                                                 \
    X(A, colorUnity, double, 0, filmColour, filmcolour, zero, (cubes, thumbs),                                                    \
      ("Colour unity", 0, 100, plain, "Colour unity"), ("Colour unity", ""))                                                      \
    X(A, density, double, 0, filmColour, filmcolour, zero, (cubes, thumbs),                                                       \
      ("Density", 0, 100, plain, "Density"), ("Density", ""))                                                                     \
    X(A, dye, DyeResponse, DyeResponse::none, filmColour, filmcolour, zero, (cubes, thumbs), (), ("Dye response", ""))            \
    X(A, colorSeparation, double, 0, filmColour, filmcolour, zero, (cubes, thumbs),                                               \
      ("Separation", 0, 100, plain, "Colour separation"), ("Colour separation", ""))                                              \
    X(A, stock, FilmStock, FilmStock::none, filmColour, filmcolour, zero, (cubes, thumbs), (), ("Film stock", ""))                \
    X(A, stockAmount, double, 60, filmColour, filmcolour, quiet, (cubes, thumbs),                                                 \
      ("Stock shift", 0, 100, plain, "Stock shift"), ("Stock shift", ""))                                                         \
    X(A, paper, Paper, Paper::none, filmColour, print, zero, (cubes, thumbs), (), ("Paper", ""))                                  \
    X(A, rolloff, double, 0, filmColour, print, zero, (cubes, thumbs),                                                            \
      ("Roll-off", 0, 100, plain, "Highlight roll-off"), ("Roll-off", ""))                                                        \
    X(A, paperTone, double, 0, filmColour, print, zero, (cubes, thumbs),                                                          \
      ("Paper tone", -100, 100, paperTone, "Paper tone"), ("Paper tone", ""))                                                     \
    X(A, shadowGrade, double, 2, filmColour, print, base, (cubes, thumbs),                                                        \
      ("Shadows grade", -1, 5, grade, ""), ("Shadow grade", ""))                                                                  \
    X(A, highlightGrade, double, 2, filmColour, print, base, (cubes, thumbs),                                                     \
      ("Highlights grade", -1, 5, grade, ""), ("Highlight grade", ""))                                                            \
    X(A, toning, Toning, Toning::none, filmColour, print, zero, (cubes, thumbs), (), ("Toning", ""))                              \
    X(A, toningAmount, double, 60, filmColour, print, quiet, (cubes, thumbs),                                                     \
      ("Amount", 0, 100, plain, "Toning"), ("Toning amount", ""))                                                                 \
    X(A, toneShadowHue, double, 230, filmColour, print, apart, (cubes, thumbs),                                                   \
      ("Shadows", 0, 360, degrees, ""), ("Tone shadow hue", ""))                                                                  \
    X(A, toneHighlightHue, double, 55, filmColour, print, apart, (cubes, thumbs),                                                 \
      ("Highlights", 0, 360, degrees, ""), ("Tone highlight hue", ""))                                                            \
    X(A, printerRed, double, 0, filmColour, print, zero, (cubes, thumbs),                                                         \
      ("Red", -12, 12, points, "Printer red"), ("Printer light (red)", ""))                                                       \
    X(A, printerGreen, double, 0, filmColour, print, zero, (cubes, thumbs),                                                       \
      ("Green", -12, 12, points, "Printer green"), ("Printer light (green)", ""))                                                 \
    X(A, printerBlue, double, 0, filmColour, print, zero, (cubes, thumbs),                                                        \
      ("Blue", -12, 12, points, "Printer blue"), ("Printer light (blue)", ""))                                                    \
    X(A, filmExposure, double, 0, filmColour, fexposure, zero, (cubes, thumbs),                                                   \
      ("Rated at", -2, 3, boxSpeed, "Rated at"), ("Film exposure", ""))                                                           \
    X(A, push, double, 0, filmColour, lab, zero, (cubes, thumbs),                                                                 \
      ("Push / pull", -2, 3, boxSpeed, "Push / pull"), ("Push / pull", ""))                                                       \
    X(A, crossProcess, CrossProcess, CrossProcess::none, filmColour, lab, zero, (cubes, thumbs), (), ("Cross-processing", ""))    \
    X(A, crossAmount, double, 70, filmColour, lab, quiet, (cubes, thumbs),                                                        \
      ("Amount", 0, 100, plain, ""), ("Cross-process amount", ""))                                                                \
    X(A, expired, double, 0, filmColour, lab, zero, (cubes, thumbs), ("Expired", 0, 100, plain, "Expired"), ("Expired", ""))      \
    X(A, scanner, Scanner, Scanner::none, filmColour, lab, zero, (cubes, thumbs), (), ("Scan", ""))                               \
    /* sky, earlier local controls, retouching, portrait */                                                                       \
    X(A, skyLight, double, 0, masks, none, keep, (masks, thumbs), (), ("Sky light", ""))                                          \
    X(A, skySaturation, double, 0, masks, none, keep, (masks, thumbs), (), ("Sky saturation", ""))                                \
    X(A, brush, BrushLayer, {}, masks, none, keep, (thumbs), (), ("Brush", ""))                                                   \
    X(A, spots, std::vector<RetouchSpot>, {}, retouch, retouch, keep, (thumbs), (), ("Spots", ""))                                \
    X(A, removals, std::vector<RemoveRegion>, {}, retouch, retouch, keep, (thumbs), (), ("Removals", ""))                         \
    X(A, cameraMatch, std::optional<std::string>, std::nullopt, whiteBalance, none, keep, (cubes, thumbs),                        \
      (), ("Camera match", ""))                                                                                                   \
    X(A, portrait, PortraitSettings, {}, portrait, portrait, keep, (thumbs), (), ("Portrait", ""))                                \
    /* footage */                                                                                                                 \
    X(A, logProfile, LogProfile, LogProfile::none, video, none, keep, (thumbs), (), ("Log footage", "clip video camera log"))     \
    X(A, gateWeave, double, 0, video, none, keep, (thumbs), ("Gate weave", 0, 100, plain, ""), ("Gate weave", "jitter shake"))    \
    X(A, flicker, double, 0, video, none, keep, (thumbs), ("Flicker", 0, 100, plain, ""), ("Flicker", "pulse strobe"))            \
    X(A, trimStart, double, 0, video, none, keep, (thumbs), (), ("Trim start", ""))                                               \
    X(A, trimEnd, double, 0, video, none, keep, (thumbs), (), ("Trim end", ""))                                                   \
    /* crop, negative, lens profile, colour tab, masks */                                                                         \
    X(A, crop, CropSettings, {}, crop, none, keep, (thumbs, lookThumbs), (), ("Crop", ""))                                        \
    X(A, negative, NegativeSettings, {}, filmColour, none, keep, (decodeSwitch, thumbs), (), ("Negative", ""))                    \
    X(A, useLensProfile, bool, true, detail, none, keep, (thumbs), (), ("Use lens profile", ""))                                  \
    X(A, colour, ColorEdit, {}, colourTab, none, keep, (cubes, thumbs), (), ("Colour tab", ""))                                   \
    X(A, masks, std::vector<MaskLayer>, {}, masks, none, keep, (masks, thumbs), (), ("Masks", ""))

// Every row as X(name, type, default, group, section, role, feeds, slider, label).
#define K58_EDIT_SETTINGS_FIELDS(X) K58_EDIT_SETTINGS_ROWS(K58_FIELD_ROW_CALL, X)
// The A column holds the caller's macro, and this step calls it with the rest of the row:
// K58_FIELD_ROW_CALL(M, fade, double, 0, ...) becomes M(fade, double, 0, ...). Feeds, slider and
// label each arrive as one argument because parentheses shield their commas; angle brackets and
// braces do not, so a type such as a two-parameter template or a default such as {1, 2} would
// shift every later column. The columns are macro-expanded on the way, so an object-like macro
// sharing a row's word would replace it before M can stringize it. M cannot expand the table again
// inside a row, since the preprocessor does not re-enter a macro being expanded.
#define K58_FIELD_ROW_CALL(X, ...) X(__VA_ARGS__)

// The Film tab's field sections (edit/section_table.h), for the preprocessor: their fields
// are the film preset, and moving one of their numbers turns film on.
// K58_FILM_SECTION_<section>(x) keeps x for those and drops it for every other section; a
// compile-time check in edit/field_info.cpp holds it to the section table.
#define K58_FILM_SECTION_fexposure(x) x
// The section column alone decides, so dissolve is kept here although its name says nothing of
// grain. Kept rows come out in declaration order, not section by section: grainColor is followed
// by halation, bloom and vignette from glow before grainType returns to this section, and
// grainFocus comes later still. A macro given to K58_FILM_PRESET_FIELDS must not expect the fields
// of one section to be adjacent.
#define K58_FILM_SECTION_grain(x) x
// The role column plays no part in the choice: dust and scratches are zero and dustLight is quiet,
// yet all three are kept. In the first of these rows the word dust is both the member and the
// section, and the two stay apart by position: the row gives K58_FILM_SECTION_dust(X(double, dust,
// 0)), where only the pasted word is the section.
#define K58_FILM_SECTION_dust(x) x
// The member named vignette has the section glow, so it is kept here with its default of 20. The
// post-crop vignette is another set of fields, under the section vignette, and is dropped below.
// Changing the section of the vignette row to match its name would silently take it out of the
// film preset.
#define K58_FILM_SECTION_glow(x) x
// The suffix must match the section token letter for letter. These rows have the group filmColour
// and the section filmcolour, and only the second is pasted, so the capital C must not creep into
// this name. The rows also include enum members, such as dye with DyeResponse::none and stock with
// FilmStock::none, so a macro that takes the preset's fields cannot treat every one as a number.
#define K58_FILM_SECTION_filmcolour(x) x
// One section can gather fields of several edit groups: edgeEffect is in the group texture, while
// push, expired and scanner are in filmColour. All are kept because they share the section lab.
// Copying or syncing by group therefore cuts the fields differently from the film preset, and a
// change to a row's group leaves the preset's list as it was.
#define K58_FILM_SECTION_lab(x) x
// The two toning hues, toneShadowHue at 230 and toneHighlightHue at 55, have the role apart and
// still pass through here, which is what keeps them in the film preset while the section's Reset
// and bypass leave them alone. Giving them the section none to exempt them from those rules would
// also drop them from the preset.
#define K58_FILM_SECTION_print(x) x
// The empty replacement discards its argument, so the caller's macro leaves no text at all for
// such a row, not even a stray comma or semicolon. The word none needs its own macro because the
// paste is done for every row, with or without a section. Two rows close to film end here: filmOn,
// so the preset's fields do not include the switch itself, and negative, although its group is
// filmColour.
#define K58_FILM_SECTION_none(x)
// In these rows the word light stands twice, first as the group and then as the section, and the
// paste takes the second. The exposure row becomes K58_FILM_SECTION_light(X(double, exposure, 0))
// and vanishes. The similarly named filmExposure has the section fexposure and is kept, so the two
// exposures are independent fields.
#define K58_FILM_SECTION_light(x)
// Spelt color here, while the film section is filmcolour and the Colour tab's group is colourTab;
// the three are unrelated tokens. This section covers temp and tint from the group whiteBalance
// and vibrance and saturation from the group presence, so it matches no single group.
#define K58_FILM_SECTION_color(x)
// Only texture, clarity and dehaze have this section. The group of the same name is wider, taking
// in vibrance and the post-crop vignette as well. The word texture needs care too: as a member it
// is this dropped number, but as a group it marks the rows of film, grain, dust and glow.
#define K58_FILM_SECTION_presence(x)
// The curve is the first of the dropped rows here whose value is a struct. The rows that are kept
// hold only a double, a bool or an enum, so code built on K58_FILM_PRESET_FIELDS may have come to
// rely on such simple values. Giving x back here would pass it a CurveSet whose default is a bare
// {}, which has no type of its own and must be joined to the type column.
#define K58_FILM_SECTION_curve(x)
// The members gradeShadows and gradeHighlights belong here and are dropped, while shadowGrade and
// highlightGrade, the paper grades, belong to print and are kept. The names differ only in word
// order, so check the section column before moving or copying one of these rows.
#define K58_FILM_SECTION_grading(x)
// Dropped text never reaches the compiler, so a header that expands only the preset's fields needs
// no declaration of MixerBand or its defaultMixer(). It does need the enum types of the kept rows,
// such as FilmFormat and GrainType, if its macro uses the type or default column.
#define K58_FILM_SECTION_mixer(x)
// The section covers sharpening and noiseReduction only, while the group detail also holds the
// lens rows. A dropped row loses nothing elsewhere: sharpening still reaches every user of
// K58_EDIT_SETTINGS_FIELDS with its default of 25, since that path does not consult these macros.
#define K58_FILM_SECTION_detail(x)
// The lens corrections have the group detail but a section of their own, so they need this line
// beside the one for detail. The row useLensProfile does not come through here: its section is
// none, in spite of its name and group.
#define K58_FILM_SECTION_lens(x)
// This is the post-crop vignette: postVignette with its midpoint, roundness and feather. The film
// vignette is kept under glow, so of the two vignettes only that one is in the preset.
#define K58_FILM_SECTION_vignette(x)
// Both rows here, spots and removals, hold vectors, with {} as their default. The related brush
// and masks rows are dropped as well, but through none, because they have no inspector section
// with rules.
#define K58_FILM_SECTION_retouch(x)
// A new section token in the table needs a line in this set, either returning x or empty. Without
// one the paste makes a name that is no macro, and the text K58_FILM_SECTION_ with that token
// stays in the expansion, where it normally stops the build. Renaming a section likewise means
// renaming its macro here together with its rows.
#define K58_FILM_SECTION_portrait(x)

// The rows of the Film tab's sections as X(type, name, default): the film preset's fields.
#define K58_FILM_PRESET_FIELDS(X) K58_EDIT_SETTINGS_ROWS(K58_FILM_PRESET_ROW, X)
// The row's first column is the caller's macro, and the trailing ... swallows role, feeds, slider
// and label. The call is rebuilt with the type before the name, the reverse of
// K58_EDIT_SETTINGS_FIELDS, so one macro cannot serve both lists. For bloom the result is
// K58_FILM_SECTION_glow(X(double, bloom, 0)), which leaves X(double, bloom, 0); for clarity it is
// K58_FILM_SECTION_presence(X(double, clarity, 0)), which leaves nothing. The ## uses the section
// word exactly as written in the row. The inner call is a single argument, so commas that X itself
// produces do not split it.
#define K58_FILM_PRESET_ROW(X, name, type, init, group, section, ...) K58_FILM_SECTION_##section(X(type, name, init))
