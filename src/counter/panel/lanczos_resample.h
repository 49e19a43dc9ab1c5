#pragma once

// Lanczos resampling of 8-bit grey images, as raster imaging libraries do it for their "LANCZOS" filter: a sinc
// windowed by a wider sinc over 3 pixels each side (Lanczos-3), widened by the reduction factor when an axis is
// shrunk, applied in two separable passes (rows first, then columns), each pass in fixed point and rounded back
// to 8 bits. An axis whose size does not change is not resampled.
//
// Unlike a bilinear enlargement, the filter keeps edges sharp: next to an edge it overshoots on the bright side
// and undershoots on the dark side, which is what keeps enlarged glyphs crisp for the OCR engine.

#include <QImage>
#include <QSize>

namespace velmora::counter {

// Half-width of the filter, in source pixels at scale 1.
inline constexpr double LANCZOS_SUPPORT = 3.0;

// The Lanczos-3 kernel: sinc(x) × sinc(x / 3) for -3 <= x < 3, 0 elsewhere (sinc(x) = sin(πx) / (πx), 1 at 0).
double lanczos3(double x);

// The grey image resized to `size` (each dimension at least 1) with the Lanczos-3 filter. The input is read as
// 8-bit grey (converted first when it has another format); the answer is Format_Grayscale8. An empty input or
// an empty size gives an empty image.
QImage lanczos_resize(const QImage& grey, QSize size);

} // namespace velmora::counter
