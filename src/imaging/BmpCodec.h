// Windows and OS/2 bitmaps (BMP), and the device-independent bitmaps that
// ICO and CUR entries store.
//
// Reading: 1, 2, 4 and 8 bits with a colour table, 16 bits (5-5-5, or any
// masks with BI_BITFIELDS), 24 bits, 32 bits (B, G, R and a fourth byte, or
// any masks with BI_BITFIELDS / BI_ALPHABITFIELDS), RLE8 and RLE4, bottom-up
// and top-down rows, OS/2 1.x and 2.x headers and every Windows header
// (BITMAPINFOHEADER to BITMAPV5HEADER). Alpha is taken from the pixels when
// the header has an alpha mask, or in a 32-bit BI_RGB file with a V4 or V5
// header; either way only when some alpha value is not zero (alpha zero
// everywhere is a writer that left it empty: the picture is opaque).
// Channels of fewer than 8 bits are widened by repeating their bits (5 bits
// as ImageMagick does). Pixels an RLE file skips take colour-table entry 0.
//
// Writing honours FileParams: SamplesPerPixel 1 with BitsPerSample 1 writes
// 1 bit black and white (dithered), with 4 bits 16 colours, with 8 bits 256
// colours (palettes from QuantizeImage); anything else writes 24 bits, or
// 32 bits BGRA with a BITMAPV5HEADER alpha mask when the picture has
// transparency and SamplesPerPixel is 4. Transparency the chosen depth cannot
// keep is composited on white. Rows are bottom-up, padded to 4 bytes.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

// "BM" followed by a header size one of the known headers has.
bool IsBmp(ByteView data);
// The picture; params, when given, receive FileType ftBMP, the size and the
// file's depth: BitsPerSample 1/2/4/8 with SamplesPerPixel 1 for colour
// tables, 8 with 3 for 16/24/32 bits, 8 with 4 when alpha is used.
Image ReadBmp(ByteView data, FileParams* params = nullptr);
// The same parameters without decoding (a 32-bit file whose header allows
// alpha has its pixels' alpha bytes looked at, nothing is allocated).
FileParams ReadBmpParams(ByteView data);
Bytes WriteBmp(const Image& image, const FileParams& params = FileParams{});

// The bitmap of an ICO or CUR entry: a BITMAPINFOHEADER (or larger) whose
// height counts the picture and its AND mask, the colour table, the pixels
// (uncompressed) and the 1-bit AND mask (1 = transparent). A 32-bit entry
// takes its alpha from its pixels, or from the AND mask when every alpha
// byte is zero; other depths take it from the mask. A 32-bit entry may lack
// its mask. Params as ReadBmp fills them for the stored depth (32 bits gives
// 8 with 4, 24 bits 8 with 3, a colour table its bits with 1), FileType left
// unchanged.
Image ReadIconBitmap(ByteView dib, FileParams* params = nullptr);
FileParams ReadIconBitmapParams(ByteView dib);
// A 32-bit BGRA icon bitmap with its AND mask (set where alpha is below 128).
Bytes WriteIconBitmap(const Image& image);

}  // namespace vexa::img
