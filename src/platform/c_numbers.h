#pragma once
// Qt's application sets the process's locale from the desktop's, and with it a decimal comma in
// much of Europe; numbers read and written through the C library (typed values, a DCTL's table, a
// phone's depth XMP, printed figures) must keep the point. Qt's own QLocale is not affected.
#include <clocale>

namespace k58 {

// Call right after making the application.
inline void keepNumbersInC() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace k58
