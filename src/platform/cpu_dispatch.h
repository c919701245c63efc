#pragma once
// Which vector code the pixel kernels run. Decided once, from the processor and from
// QUILLFERN_VECTOR ("scalar", "avx2" or "avx512"), which can only lower the width: a value
// above what the processor has means what it has, an unknown one is ignored with a "K-58: "
// line. Kernels ask here, never the processor, so one switch runs the whole program (or a
// test) at a narrower width, and every width gives the same pixels.

namespace k58::cpu {

// The widths kernels are written at: plain code (SSE2, which every x86-64 has), 256-bit AVX
// and AVX2, 512-bit AVX-512.
enum class VectorWidth { scalar, avx2, avx512 };

// What a family of kernels needs of the processor. AVX, AVX2, AVX2 with FMA and AVX's half
// conversions (F16C) belong to the avx2 width; the AVX-512 sets to avx512, each with the
// foundation (F) it builds on.
enum class Isa { avx, avx2, avx2Fma, avxF16c, avx512f, avx512fVl, avx512fBw };

// Whether kernels written for `isa` may run: the processor has it and the width in force
// reaches it. Cheap enough to ask once a row.
bool runs(Isa isa);

// The width in force: the widest the processor has, lowered by QUILLFERN_VECTOR or a test.
VectorWidth vectorWidth();

// The widest the processor has (avx512: AVX-512F; avx2: AVX2), whatever is forced.
VectorWidth processorVectorWidth();

// "scalar", "avx2", "avx512": the values QUILLFERN_VECTOR takes.
const char* widthName(VectorWidth width);

// The most a value of QUILLFERN_VECTOR lets kernels use (any case): avx512, no limit, where it
// is null or empty, and where it is none of the three names, with a "K-58: " line saying so.
VectorWidth widthAllowedBy(const char* value);

// For the width tables: kernels in every thread run at no more than `width` (and no more than
// the processor has) until the next call or unforceVectorWidth, which goes back to what the
// processor and QUILLFERN_VECTOR decided. Returns the width asked for before, which a later
// call takes to put it back.
VectorWidth forceVectorWidth(VectorWidth width);
void unforceVectorWidth();

// Whether anything asked the width in force (runs, vectorWidth) since the last
// clearWidthAsked: the test runs note which tests reach width-dispatched code, and runs at the
// narrower widths take only those.
bool widthAsked();
void clearWidthAsked();

}  // namespace k58::cpu
