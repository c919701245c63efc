#pragma once
// The inspector's sections, one row each, in the order the panels show them: the section
// table beside the field table (edit/field_table.h). Macros only and no includes, so that
// any header may expand it.
//
//   X(id, tab, title, column, kind, find, words)
//
//   id      the section's id: the field table's section column, the open sections the
//           window keeps, the find-a-control index
//   tab     the inspector tab that shows it (SectionTab in edit/field_info.h)
//   title   its heading
//   column  first or second: the half of a spread tab it stands in; below: under both
//   kind    fields: its Reset, change mark and bypass are the field table's rows of that
//           section; own: a section over records of its own (pins, layers, a mask layer)
//   find    the controls Find a Control lists in it, in panel order; () for none of its
//           own (the mask editor's sections are found by the Masks tab's controls)
//   words   other words its controls are found by, never shown ("" for none)
//
// A new section is one row.
#define K58_INSPECTOR_SECTIONS(X)                                                                                      \
    /* Adjust */                                                                                                       \
    X(quick, adjust, "Quick", first, own, ("Quick section"), "")                                                       \
    X(light, adjust, "Light", first, fields,                                                                           \
      ("Exposure", "Contrast", "Highlights", "Shadows", "Whites", "Blacks", "Auto light"), "")                         \
    X(color, adjust, "Colour", first, fields,                                                                          \
      ("Temperature", "White balance", "White balance picker", "White balance preset", "Tint", "Vibrance",             \
       "Saturation"), "")                                                                                              \
    X(presence, adjust, "Presence", first, fields, ("Texture", "Clarity", "Dehaze"), "")                               \
    X(vignette, adjust, "Vignette", first, fields,                                                                     \
      ("Vignette", "Post-crop vignette", "Midpoint", "Roundness", "Feather"), "")                                      \
    X(curve, adjust, "Curve", first, fields, ("Tone curve", "RGB curves"), "")                                         \
    X(grading, adjust, "Colour grading", second, fields, ("Colour grading wheels", "Balance", "Blending"), "")         \
    X(mixer, adjust, "Colour mixer", second, fields, ("Colour mixer", "HSL"), "")                                      \
    X(detail, adjust, "Detail", second, fields, ("Sharpening", "Noise reduction"), "")                                 \
    X(lens, adjust, "Lens", second, fields,                                                                            \
      ("Lens correction", "Lens profile", "Chromatic aberration", "Colour fringes", "Defringe", "Purple fringe",       \
       "Green fringe"), "")                                                                                            \
    X(retouch, adjust, "Retouch", second, fields,                                                                      \
      ("Retouch", "Spot removal", "Dust spots", "Remove", "Remove objects", "Content-aware fill"), "")                 \
    X(portrait, adjust, "Portrait", second, fields, ("Portrait", "Skin smoothing", "Eyes", "Teeth"), "")               \
    /* Film */                                                                                                         \
    X(fexposure, film, "Format and exposure", first, fields, ("Film format", "Rated at", "Film exposure"), "")         \
    X(grain, film, "Grain", first, fields,                                                                             \
      ("Grain amount", "Grain size", "Grain colour", "Tone response", "Grain softness", "Grain focus",                 \
       "Particle grain", "Dissolve", "Follows density", "Three colour layers"), "")                                    \
    X(glow, film, "Light", first, fields,                                                                              \
      ("Halation", "Halation size", "Halation colour", "Halation range", "Halation falloff",                           \
       "No anti-halation backing", "Remjet", "Bloom", "Vignette"), "")                                                 \
    X(filmcolour, film, "Film colour", second, fields,                                                                 \
      ("Colour unity", "Density", "Dye response", "Colour separation", "Interlayer", "Film stock", "Stock shift"), "") \
    X(lab, film, "Film lab", second, fields,                                                                           \
      ("Push / pull", "Edge effect", "Acutance", "Cross-processing", "Expired film", "Scanner"), "")                   \
    X(print, film, "Print", second, fields,                                                                            \
      ("Paper", "Highlight roll-off", "Paper tone", "Split-grade", "Toning", "Selenium", "Sepia", "Printer lights",    \
       "Printer points"), "")                                                                                          \
    X(dust, film, "Dust and scratches", second, fields, ("Dust and hair", "Scratches"), "")                            \
    X(footage, film, "Footage", below, own,                                                                            \
      ("Log format", "Log footage", "Gate weave", "Flicker"), "clip video camera log")                                 \
    X(negative, film, "Film negative", below, own, ("Film negative", "Invert a negative"), "")                         \
    /* Colour */                                                                                                       \
    X(pins, colour, "Pins", first, own, ("Colour pins", "Even out skin", "Keep greys neutral", "Smoothing"), "")       \
    X(curves, colour, "Hue curves", first, own, ("Hue curves", "Hue vs saturation", "Hue vs lightness"), "")           \
    X(palette, colour, "Palette & harmony", first, own, ("Palette", "Harmonise", "Match a reference photo"), "")       \
    X(layers, colour, "Layer looks", first, own, ("Layer looks"), "")                                                  \
    X(snapshots, colour, "Snapshots", first, own, ("Snapshots"), "")                                                   \
    /* Masks: the selected layer's editor */                                                                           \
    X(maskparts, masks, "Mask", first, own, (), "")                                                                    \
    X(masklight, masks, "Light", first, own, (), "")                                                                   \
    X(maskcolour, masks, "Colour", first, own, (), "")                                                                 \
    X(maskdetail, masks, "Detail", first, own, (), "")                                                                 \
    X(maskcurve, masks, "Curve", first, own, (), "")

// Find a Control's controls that stand on a tab of no section: the Looks tab, and the Masks
// tab's layer list above the selected layer's editor.
//
//   X(tab, place, find, words)   as the section table's columns
#define K58_FIND_TAB_CONTROLS(X)                                                                                       \
    X(looks, "Looks",                                                                                                  \
      ("Look strength", "Apply to subject or background", "Match a photo", "Learn a style",                            \
       "Calibrate from a film scan", "Import a LUT", "Save this edit as a look", "Blend two looks"), "")               \
    X(masks, "Masks",                                                                                                  \
      ("Subject mask", "People mask", "Background mask", "Sky mask", "Brush", "Linear gradient", "Radial gradient",    \
       "Colour range", "Luminance range"), "")
