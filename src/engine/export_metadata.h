#pragma once
// The author, rights, contact, keyword and caption fields an export writes into a file.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/metadata.h"

namespace k58 {

// All fields empty means "nothing to write".
struct ExportMetadata {
    std::string creator;
    std::string copyright;  // "{year}" already replaced
    std::string website;
    std::string email;
    std::string usage;  // rights usage terms
    std::vector<std::string> keywords;
    std::string caption;
    // The catalogue's marks, as darktable, digiKam and Lightroom read them.
    int rating = 0;      // stars 0…5
    int flag = 0;        // 1 pick, -1 reject
    std::string label;   // the colour label's title ("Red" … "Purple"); empty for none
    // The catalogue holds the photo's marks: its rating, pick or reject, label and keywords
    // replace the source's, a cleared one included. Otherwise the source's stay where these
    // fields are empty.
    bool catalogueMarks = false;

    bool empty() const;
    bool operator==(const ExportMetadata&) const = default;

    // Writes every non-empty field into the file's metadata, replacing values under the
    // same keys and leaving every other entry alone: creator as IPTC by-line and TIFF
    // artist, copyright as IPTC copyright notice and TIFF copyright, usage as the IPTC
    // rights usage terms, website and e-mail as the IPTC creator's contact info, caption as
    // IPTC caption and TIFF image description; and creator, copyright and caption also as
    // XMP dc:creator, dc:rights and dc:description, which PNG and HEIC keep. Keywords go as
    // Lightroom, darktable and digiKam write them: each whole path ("Travel|France|Lyon", a
    // flat keyword as a path of one level) in lr:hierarchicalSubject and digiKam's tag list
    // where the source has one, each last level once in dc:subject and the IPTC keywords.
    // The stars go into xmp:Rating (a reject as -1) and the source's EXIF rating, the label
    // into xmp:Label and the source's digiKam colour label, and a pick or reject also into
    // digiKam's pick label (3 accepted, 1 rejected). With `catalogueMarks`, marks the
    // catalogue cleared are cleared in the file too (no stars written as 0).
    void apply(Metadata& to) const;
};

nlohmann::json toJson(const ExportMetadata& metadata);
// Strict: every key present with the right type (throws jsonread::JsonDecodeError).
ExportMetadata exportMetadataFromJson(const nlohmann::json& value);

}  // namespace k58
