#pragma once
// What a printed PDF shows: its page size and where a photo landed, read with poppler's tools.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "edit/sub_records.h"
#include "print_fixtures.h"

namespace k58::test {

// The first page's size in points, from pdfinfo; none when it cannot be read.
std::optional<Size> pdfPageSize(const std::filesystem::path& pdf);
// How many pages, from pdfinfo.
int pdfPages(const std::filesystem::path& pdf);
// Page `page` (from 1) drawn at `dpi` by pdftoppm.
std::optional<Rgb8> pdfPage(const std::filesystem::path& pdf, int page, int dpi);
// The rectangle of the pixels that are not white (each channel below 250), in points; none
// when the page is blank.
std::optional<Rect> inkedArea(const Rgb8& page, int dpi);
// A field of pdfinfo's report ("Title", "Creator"), blanks trimmed; none when it has none.
std::optional<std::string> pdfInfoField(const std::filesystem::path& pdf, const std::string& field);
// A picture of a PDF as its own dictionary says, read with qpdf (the plain reader): the
// colour space's name ("/DeviceRGB", "/ICCBased", ...) and, for an ICC-based one, the
// profile's bytes and channels.
struct PdfPicture {
    std::string space;
    std::string profile;
    int channels = 0;
};
std::vector<PdfPicture> pdfPictures(const std::filesystem::path& pdf);
// The profile of the PDF's output intent and its condition's name; none without one.
std::optional<std::pair<std::string, std::string>> pdfOutputIntent(const std::filesystem::path& pdf);
// The "color" column of `pdfimages -list` for each picture ("icc", "rgb", ...); empty when
// pdfimages is not installed.
std::vector<std::string> pdfimagesColours(const std::filesystem::path& pdf);

// The text of a PDF, from pdftotext.
std::string pdfText(const std::filesystem::path& pdf);

}  // namespace k58::test
