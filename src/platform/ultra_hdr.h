#pragma once
// The Ultra HDR JPEG container: a primary JPEG whose XMP holds a container directory and
// whose APP2 segment holds a Multi-Picture Format index, followed by the gain-map JPEG with
// its own XMP.
#include <cstdint>
#include <string>
#include <vector>

namespace k58::HDRGain {

// The XMP packets of the gain-map JPEG and of the primary's container directory.
std::string gainMapPacket(double stops);
// The container's packet also carries the descriptions of `primaryXMP` (the SDR picture's
// own packet, which the file cannot keep beside it), so rights and contact details survive.
std::string containerPacket(std::size_t gainLength, const std::string& primaryXMP = {});

// The APP1 segment carrying an XMP packet. Throws std::length_error for a packet longer
// than one segment holds.
std::vector<std::uint8_t> app1XMP(const std::string& packet);
// The JPEG less its SOI and its XMP APP1 segments; anything that is not a JPEG is
// returned unchanged.
std::vector<std::uint8_t> withoutXMP(const std::vector<std::uint8_t>& jpeg);
// The 90-byte APP2 Multi-Picture Format index of a primary and one gain-map image;
// offsets count from the MP header, 8 bytes into the segment.
std::vector<std::uint8_t> app2MPF(std::int64_t primaryLength, std::int64_t gainLength, std::int64_t gainOffset);
// The Ultra HDR file: the primary (SOI, container XMP, MPF, the SDR JPEG's body) followed
// by the gain-map JPEG with its own XMP.
std::vector<std::uint8_t> ultraHDR(const std::vector<std::uint8_t>& sdrJPEG, const std::vector<std::uint8_t>& gainJPEG,
                                   double stops, const std::string& primaryXMP = {});

}  // namespace k58::HDRGain
