#include "engine/export_metadata.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"
#include "platform/metadata_internal.h"

namespace k58 {

namespace {

// IPTC Core keeps the rights usage terms and the creator's contact details in XMP; the
// IIM datasets have no place for them.
constexpr const char* usageKey = "Xmp.xmpRights.UsageTerms";
constexpr const char* contactKey = "Xmp.iptc.CreatorContactInfo";
constexpr const char* webKey = "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiUrlWork";
constexpr const char* emailKey = "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork";

void setOne(Metadata& to, const char* key, const std::string& value) {
    to.erase(key);
    to.setText(key, value);
}

void setContact(Metadata& to, const std::string& website, const std::string& email) {
    to.eraseWithPrefix(contactKey);
    try {
        const detail::ExivGuard guard;
        Exiv2::XmpData& xmp = to.data().xmp;
        Exiv2::XmpTextValue parent;
        parent.setXmpStruct();
        xmp.add(Exiv2::XmpKey(contactKey), &parent);
        if (!website.empty()) xmp[webKey] = website;
        if (!email.empty()) xmp[emailKey] = email;
    } catch (const std::exception&) {
        to.eraseWithPrefix(contactKey);
    }
}

// An XMP language alternative holding one default-language text.
void setAlt(Metadata& to, const char* key, const std::string& value) {
    to.erase(key);
    to.setText(key, "lang=x-default " + value);
}

}  // namespace

bool ExportMetadata::empty() const {
    return creator.empty() && copyright.empty() && website.empty() && email.empty() && usage.empty() &&
           keywords.empty() && caption.empty() && rating == 0 && flag == 0 && label.empty();
}

void ExportMetadata::apply(Metadata& to) const {
    // Each field also goes into XMP (IPTC Core's own mapping), which every format carries:
    // PNG and HEIC have no standard place for the IIM datasets.
    if (!creator.empty()) {
        setOne(to, "Iptc.Application2.Byline", creator);
        setOne(to, "Exif.Image.Artist", creator);
        to.erase("Xmp.dc.creator");
        to.appendText("Xmp.dc.creator", creator);
    }
    if (!copyright.empty()) {
        setOne(to, "Iptc.Application2.Copyright", copyright);
        setOne(to, "Exif.Image.Copyright", copyright);
        setAlt(to, "Xmp.dc.rights", copyright);
    }
    if (!usage.empty()) setOne(to, usageKey, usage);
    if (!website.empty() || !email.empty()) setContact(to, website, email);
    if (!keywords.empty()) {
        to.erase("Iptc.Application2.Keywords");
        to.erase("Xmp.dc.subject");
        for (const std::string& k : keywords) {
            to.appendText("Iptc.Application2.Keywords", k);
            to.appendText("Xmp.dc.subject", k);
        }
    }
    if (!caption.empty()) {
        setOne(to, "Iptc.Application2.Caption", caption);
        setOne(to, "Exif.Image.ImageDescription", caption);
        setAlt(to, "Xmp.dc.description", caption);
    }
    if (rating != 0 || flag != 0) setOne(to, "Xmp.xmp.Rating", std::to_string(flag == -1 ? -1 : std::clamp(rating, 0, 5)));
    if (flag == 1 || flag == -1) setOne(to, "Xmp.digiKam.PickLabel", flag == 1 ? "3" : "1");
    if (!label.empty()) setOne(to, "Xmp.xmp.Label", label);
}

nlohmann::json toJson(const ExportMetadata& m) {
    return {{"creator", m.creator}, {"copyright", m.copyright}, {"website", m.website}, {"email", m.email},
            {"usage", m.usage},     {"keywords", m.keywords},   {"caption", m.caption},
            {"rating", m.rating},   {"flag", m.flag},           {"label", m.label}};
}

ExportMetadata exportMetadataFromJson(const nlohmann::json& value) {
    using namespace jsonread;
    ExportMetadata m;
    m.creator = text(value, "creator");
    m.copyright = text(value, "copyright");
    m.website = text(value, "website");
    m.email = text(value, "email");
    m.usage = text(value, "usage");
    m.keywords = list(member(value, "keywords"), [](const json& v) { return text(v); });
    m.caption = text(value, "caption");
    m.rating = int(integer(value, "rating"));
    m.flag = int(integer(value, "flag"));
    m.label = text(value, "label");
    return m;
}

}  // namespace k58
