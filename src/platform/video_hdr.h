#pragma once
// Clips recorded in high dynamic range: HLG (an iPhone's or a camera's HDR video, a broadcast)
// and PQ (HDR10), both in BT.2020. Their codes are not the sRGB curve's, nor their primaries
// sRGB's: taken as they stand, such a clip shows flat and half its colour. Here they become the
// working space's light, the reference white of BT.2408 (203 cd/m², HLG's 75 % signal) at 1, the
// highlights above it above 1, as a raw photo's are before its tone curve.
#include <array>
#include <cstddef>

namespace k58::videohdr {

enum class Signal : unsigned char { none, hlg, pq };

// The signal of a frame's transfer tag (FFmpeg's AVColorTransferCharacteristic).
Signal signalOf(int transfer);

// For each 16-bit code, the light it stands for before the pass below: HLG's scene light (its
// inverse OETF, 0…1), PQ's display light relative to the reference white.
const std::array<float, 65536>& linearTable(Signal signal);

// Finishes `count` RGBA pixels (alpha last, untouched) decoded through linearTable: HLG's
// system gamma of BT.2100 for a 1000 cd/m² display taken from the scene light, and the BT.2020
// primaries turned into the working space's (linear sRGB; colours outside it keep their
// negative parts, as the working space keeps them).
void toWorking(float* rgba, std::size_t count, Signal signal);

}  // namespace k58::videohdr
