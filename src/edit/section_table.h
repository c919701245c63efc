#pragma once
// The inspector's sections, one row each, in the order the panels show them: the section
// table beside the field table (edit/field_table.h). Macros only and no includes, so that
// any header may expand it.
//
//   X(id, tab, title, column, kind)
//
//   id      the section's id: the field table's section column, the open sections the
//           window keeps, the find-a-control index
//   tab     the inspector tab that shows it (SectionTab in edit/field_info.h)
//   title   its heading
//   column  first or second: the half of a spread tab it stands in; below: under both
//   kind    fields: its Reset, change mark and bypass are the field table's rows of that
//           section; own: a section over records of its own (pins, layers, a mask layer)
//
// A new section is one row.
#define K58_INSPECTOR_SECTIONS(X)                              \
    /* Adjust */                                               \
    X(quick, adjust, "Quick", first, own)                      \
    X(light, adjust, "Light", first, fields)                   \
    X(color, adjust, "Colour", first, fields)                  \
    X(presence, adjust, "Presence", first, fields)             \
    X(vignette, adjust, "Vignette", first, fields)             \
    X(curve, adjust, "Curve", first, fields)                   \
    X(grading, adjust, "Colour grading", second, fields)       \
    X(mixer, adjust, "Colour mixer", second, fields)           \
    X(detail, adjust, "Detail", second, fields)                \
    X(lens, adjust, "Lens", second, fields)                    \
    X(retouch, adjust, "Retouch", second, fields)              \
    X(portrait, adjust, "Portrait", second, fields)            \
    /* Film */                                                 \
    X(fexposure, film, "Format and exposure", first, fields)   \
    X(grain, film, "Grain", first, fields)                     \
    X(glow, film, "Light", first, fields)                      \
    X(filmcolour, film, "Film colour", second, fields)         \
    X(lab, film, "Film lab", second, fields)                   \
    X(print, film, "Print", second, fields)                    \
    X(dust, film, "Dust and scratches", second, fields)        \
    X(footage, film, "Footage", below, own)                    \
    X(negative, film, "Film negative", below, own)             \
    /* Colour */                                               \
    X(pins, colour, "Pins", first, own)                        \
    X(curves, colour, "Hue curves", first, own)                \
    X(palette, colour, "Palette & harmony", first, own)        \
    X(layers, colour, "Layer looks", first, own)               \
    X(snapshots, colour, "Snapshots", first, own)              \
    /* Masks: the selected layer's editor */                   \
    X(maskparts, masks, "Mask", first, own)                    \
    X(masklight, masks, "Light", first, own)                   \
    X(maskcolour, masks, "Colour", first, own)                 \
    X(maskdetail, masks, "Detail", first, own)                 \
    X(maskcurve, masks, "Curve", first, own)
