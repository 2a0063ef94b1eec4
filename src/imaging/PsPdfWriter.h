// PostScript and PDF output of one picture.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

// A one-page DSC PostScript file (Level 2) showing the picture at 72 dpi,
// one pixel a point, on a page of the picture's size: RGB 8-bit, LZW and
// ASCII85 encoded, transparency composited on white.
Bytes WritePostScript(const Image& image, const FileParams& params = FileParams{});

// A one-page PDF 1.4 file. The page is params.PdfPageWidth x PdfPageHeight
// points when both are positive, else the picture's size (one pixel a
// point); the picture fills the page. Pixels are Flate-compressed RGB 8-bit,
// with a grey soft mask when the picture has transparency. The output
// depends only on its inputs (no dates).
Bytes WritePdf(const Image& image, const FileParams& params = FileParams{});

// Saving on a paper size: paperIndex 0..9 is A0, A1, A2, A3, A4, A5, A6, B5,
// Letter, Legal. A landscape picture is turned a quarter clockwise, then
// scaled (Lanczos3) to the paper's height in points with the width in
// proportion, and written with WritePdf on a page of exactly that size.
// Throws ImageError for another index (the caller writes the picture's own
// size with WritePdf) or an empty picture.
Bytes WritePdfPage(const Image& image, int paperIndex);

// The paper heights in points used by WritePdfPage, by index.
inline constexpr int kPdfPaperHeights[10] = {3368, 2380, 1684, 1190, 842, 595, 421, 709, 792, 1008};

}  // namespace vexa::img
