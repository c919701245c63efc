#pragma once
// The colour of a PDF's pictures. Qt's PDF writer marks every picture DeviceRGB, which each
// reader takes for a colour space of its own; here the PDF is rewritten (with qpdf) so that
// each RGB picture carries the ICC profile its pixels are in, and a page made for one printer
// names that printer's profile as its output intent.
#include <filesystem>
#include <optional>
#include <string>

namespace k58 {

struct PdfColour {
    std::string imageProfile;                 // ICC bytes of the pictures' RGB
    std::optional<std::string> outputIntent;  // ICC bytes of the printer profile the page is for
    std::string outputName;                   // the output condition's name: the printer profile's
    friend bool operator==(const PdfColour&, const PdfColour&) = default;
};

// Pictures in Display P3, or in sRGB, for no printer in particular.
PdfColour pdfColourOf(bool displayP3);

class OutputFile;

// Writes the PDF at `from` to `to` (a new file put in place whole) with every DeviceRGB picture
// in an ICCBased colour space of `colour.imageProfile` and, with an output intent, the
// document's output intent. Nothing else of the file changes: picture data stays as it was.
// Throws QuillfernError "Couldn't write NAME: REASON." naming `to`.
void writeColouredPdf(const std::filesystem::path& from, const PdfColour& colour, const std::filesystem::path& to);
// The same into a file being written, which the caller commits (or drops).
void writeColouredPdf(const std::filesystem::path& from, const PdfColour& colour, OutputFile& into);

}  // namespace k58
