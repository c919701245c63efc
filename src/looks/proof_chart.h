#pragma once
// The synthetic test chart of the Lab's proof board: a grey wedge, rows of OKLab hues,
// skin tones, the classic 24 colour-checker patches and a smooth gradient.
class QImage;

namespace k58::ProofChart {

// The chart as an 8-bit sRGB image (alpha premultiplied, last) of w × h pixels; a null
// image when it cannot be made.
QImage image(int width, int height);

}  // namespace k58::ProofChart
