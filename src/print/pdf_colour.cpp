/*
 * Loads a PDF into qpdf's object model, edits the picture dictionaries and the catalogue in
 * memory, and writes the result out in one pass. pdfColourOf supplies the plain on-screen choice
 * of profile, and both profiles travel as raw ICC bytes until iccStream wraps them in PDF streams.
 * The path overload owns its OutputFile and commits it, while the other overload leaves that step
 * to its caller.
 */
#include "print/pdf_colour.h"

#include <exception>

#include <lcms2.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/icc.h"

namespace k58 {

namespace {

std::string bytesOf(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The profile's channels (ICC's /N): 3 for RGB, 4 for CMYK, 1 for grey; 3 when it does not read.
int channelsOf(const std::string& icc) {
    cmsHPROFILE h = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!h) return 3;
    const int n = int(cmsChannelsOf(cmsGetColorSpace(h)));
    cmsCloseProfile(h);
    // Other channel counts fall back to 3, so /N is 1, 3 or 4, the counts that iccStream has an
    // /Alternate for.
    return n == 1 || n == 4 ? n : 3;
}

// /N has to agree with the embedded profile, so it is read from the bytes and not passed in. A
// reader that can't use the profile falls back to the device space in /Alternate.
QPDFObjectHandle iccStream(QPDF& pdf, const std::string& icc) {
    QPDFObjectHandle stream = pdf.newStream(icc);
    const int n = channelsOf(icc);
    stream.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(n));
    stream.getDict().replaceKey("/Alternate",
                                QPDFObjectHandle::newName(n == 4 ? "/DeviceCMYK" : n == 1 ? "/DeviceGray" : "/DeviceRGB"));
    return stream;
}

}  // namespace

PdfColour pdfColourOf(bool displayP3) {
    PdfColour c;
    c.imageProfile = bytesOf(iccProfile(displayP3 ? ColourSpace::displayP3 : ColourSpace::sRGB));
    return c;
}

void writeColouredPdf(const std::filesystem::path& from, const PdfColour& colour, const std::filesystem::path& to) {
    OutputFile out(to);
    writeColouredPdf(from, colour, out);
    // Reached only when the rewrite did not throw, so a half-written PDF is never committed.
    out.commit();
}

void writeColouredPdf(const std::filesystem::path& from, const PdfColour& colour, OutputFile& out) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(from.c_str());
        QPDFObjectHandle space = QPDFObjectHandle::newArray();
        space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
        space.appendItem(iccStream(pdf, colour.imageProfile));
        // As an indirect object the array is shared by reference, so many pictures still cost one
        // copy of the profile.
        space = pdf.makeIndirectObject(space);
        for (QPDFObjectHandle& object : pdf.getAllObjects()) {
            if (!object.isStream()) continue;
            QPDFObjectHandle dict = object.getDict();
            if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) continue;
            // Only the direct name matches: grey, CMYK and already profiled pictures keep their
            // space.
            if (dict.getKey("/ColorSpace").isNameAndEquals("/DeviceRGB")) dict.replaceKey("/ColorSpace", space);
        }
        if (colour.outputIntent) {
            QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
            intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
            intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFX"));
            intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newUnicodeString(colour.outputName));
            intent.replaceKey("/Info", QPDFObjectHandle::newUnicodeString(colour.outputName));
            intent.replaceKey("/DestOutputProfile", iccStream(pdf, *colour.outputIntent));
            QPDFObjectHandle intents = QPDFObjectHandle::newArray();
            intents.appendItem(pdf.makeIndirectObject(intent));
            pdf.getRoot().replaceKey("/OutputIntents", intents);
        }
        QPDFWriter writer(pdf, out.writingPath().c_str());
        // The pictures' data is copied as it is, never decoded and compressed again.
        writer.setDecodeLevel(qpdf_dl_none);
        // This affects streams that have no filter yet, such as the profiles added above.
        writer.setCompressStreams(true);
        writer.write();
    } catch (const std::exception& e) {
        // Trailing stops and newlines are cut because the message adds its own full stop: "disk
        // full.\n" becomes "disk full".
        std::string reason = e.what();
        while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
        throw QuillfernError("Couldn't write \u201c" + out.destination().filename().string() + "\u201d: " + reason + ".");
    }
}

}  // namespace k58
