#include "imaging/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "imaging/Quantize.h"

namespace vexa::img {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng reports through longjmp; the message is kept here and thrown as an
// ImageError once control is back in C++ frames.
struct PngContext {
  std::jmp_buf jump;
  char message[200] = "damaged PNG file";
  ByteView input;
  std::size_t readPos = 0;
  Bytes* output = nullptr;
};

void OnError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "PNG: %s", msg ? msg : "error");
  std::longjmp(ctx->jump, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (n > ctx->input.size() - ctx->readPos) png_error(png, "truncated file");
  std::memcpy(out, ctx->input.data() + ctx->readPos, n);
  ctx->readPos += n;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  ctx->output->insert(ctx->output->end(), data, data + n);
}

void Flush(png_structp) {}

// Header fields straight from IHDR, which must be the first chunk.
FileParams ParseHeader(ByteView data) {
  if (!IsPng(data) || data.size() < 33) throw ImageError("PNG: not a PNG file");
  ByteReader r(data, "PNG");
  r.Seek(8);
  if (r.U32BE() != 13 || r.U32BE() != 0x49484452u) throw ImageError("PNG: missing header chunk");
  FileParams p;
  p.FileType = ftPNG;
  p.Width = static_cast<int>(r.U32BE() & 0x7FFFFFFF);
  p.Height = static_cast<int>(r.U32BE() & 0x7FFFFFFF);
  p.BitsPerSample = r.U8();
  const int colorType = r.U8();
  switch (colorType) {
    case 0: p.SamplesPerPixel = 1; break;  // grey
    case 2: p.SamplesPerPixel = 3; break;  // RGB
    case 3: p.SamplesPerPixel = 1; break;  // palette
    case 4: p.SamplesPerPixel = 2; break;  // grey + alpha
    case 6: p.SamplesPerPixel = 4; break;  // RGBA
    default: throw ImageError("PNG: unknown colour type");
  }
  return p;
}

}  // namespace

bool IsPng(ByteView data) { return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0; }

FileParams ReadPngParams(ByteView data) { return ParseHeader(data); }

namespace {
// Only plain values here: libpng may jump back out of any call.
bool ReadPhase(PngContext& ctx, png_structp png, png_infop info, png_bytep* rows, const FileParams& header,
               std::size_t stride) {
  if (setjmp(ctx.jump)) return false;
  png_set_read_fn(png, &ctx, ReadBytes);
  png_set_user_limits(png, Image::kMaxSide, Image::kMaxSide);
  // Text and colour-profile chunks are never used; skipping them unread also
  // keeps their decompression, a source of past libpng faults, out of reach.
  static const png_byte unused[] = "iCCP\0iTXt\0tEXt\0zTXt\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, 4);
  png_read_info(png, info);
  if (static_cast<int>(png_get_image_width(png, info)) != header.Width ||
      static_cast<int>(png_get_image_height(png, info)) != header.Height)
    png_error(png, "inconsistent header");
  // Everything becomes 8-bit BGRA.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout");
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}
}  // namespace

Image ReadPng(ByteView data, FileParams* params) {
  const FileParams header = ParseHeader(data);
  if (!Image::SizeAllowed(header.Width, header.Height))
    throw ImageError("PNG: picture size " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
                     " not allowed");
  Image image(header.Width, header.Height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(header.Height));
  for (int y = 0; y < header.Height; ++y) rows[static_cast<std::size_t>(y)] = image.Row(y);

  PngContext ctx;
  ctx.input = data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && ReadPhase(ctx, png, info, rows.data(), header, image.Stride());
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) throw ImageError(png ? ctx.message : "PNG: out of memory");
  if (params) *params = header;
  return image;
}

namespace {

// Rows in the layout being written, all in one buffer.
struct Prepared {
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::size_t rowBytes = 0;
  Bytes pixels;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  bool direct = false;  // rows are the picture's own BGRA rows
};

Prepared Prepare(const Image& image, const FileParams& params) {
  Prepared out;
  const int w = image.Width(), h = image.Height();
  const bool alpha = image.HasAlpha();
  const bool indexed = params.SamplesPerPixel == 1 && !alpha;
  if (indexed && params.BitsPerSample == 8 && image.IsGrey()) {
    out.colorType = PNG_COLOR_TYPE_GRAY;
    out.rowBytes = static_cast<std::size_t>(w);
    out.pixels.resize(out.rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = image.Row(y);
      std::uint8_t* d = out.pixels.data() + out.rowBytes * static_cast<std::size_t>(y);
      for (int x = 0; x < w; ++x) d[x] = s[4 * x];
    }
    return out;
  }
  if (indexed || (alpha && params.SamplesPerPixel == 1)) {
    const int bits = params.BitsPerSample == 1 ? 1 : params.BitsPerSample == 4 ? 4 : 8;
    const IndexedImage q = QuantizeImage(image, 1 << bits, alpha);
    out.colorType = PNG_COLOR_TYPE_PALETTE;
    out.bitDepth = bits;
    for (std::uint32_t c : q.Palette) {
      out.palette.push_back({static_cast<png_byte>(RedOf(c)), static_cast<png_byte>(GreenOf(c)),
                             static_cast<png_byte>(BlueOf(c))});
      out.paletteAlpha.push_back(static_cast<png_byte>(AlphaOf(c)));
    }
    // Only the entries up to the last non-opaque one need a tRNS value.
    while (!out.paletteAlpha.empty() && out.paletteAlpha.back() == 255) out.paletteAlpha.pop_back();
    const int perByte = 8 / bits;
    out.rowBytes = static_cast<std::size_t>((w + perByte - 1) / perByte);
    out.pixels.assign(out.rowBytes * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = q.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      std::uint8_t* d = out.pixels.data() + out.rowBytes * static_cast<std::size_t>(y);
      for (int x = 0; x < w; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        d[x / perByte] = static_cast<std::uint8_t>(d[x / perByte] | (s[x] << shift));
      }
    }
    return out;
  }
  // Colour rows go to libpng as they are; it swaps B and R and drops the
  // fourth byte itself, which saves a copy of the whole picture.
  out.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  out.direct = true;
  return out;
}

// Only plain values here: libpng may jump back out of any call.
bool WritePhase(PngContext& ctx, png_structp png, png_infop info, Prepared& prepared, png_bytep* rows, int width,
                int height) {
  if (setjmp(ctx.jump)) return false;
  png_set_write_fn(png, &ctx, WriteBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), prepared.bitDepth,
               prepared.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (prepared.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, prepared.palette.data(), static_cast<int>(prepared.palette.size()));
    if (!prepared.paletteAlpha.empty())
      png_set_tRNS(png, info, prepared.paletteAlpha.data(), static_cast<int>(prepared.paletteAlpha.size()), nullptr);
  }
  // Screen pictures: the Up filter alone is about a fifth faster than the
  // adaptive choice, for files under a tenth larger (measured on screen-like
  // pictures); palettes and small depths do best unfiltered.
  png_set_compression_level(png, 6);
  png_set_compression_mem_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 prepared.colorType == PNG_COLOR_TYPE_PALETTE || prepared.bitDepth < 8 ? PNG_FILTER_NONE
                                                                                      : PNG_FILTER_UP);
  png_write_info(png, info);
  if (prepared.direct) {
    png_set_bgr(png);
    if (prepared.colorType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

Bytes WritePng(const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("PNG: empty picture");
  Prepared prepared = Prepare(image, params);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.Height()));
  for (int y = 0; y < image.Height(); ++y)
    rows[static_cast<std::size_t>(y)] =
        prepared.direct ? const_cast<png_bytep>(image.Row(y))
                        : prepared.pixels.data() + prepared.rowBytes * static_cast<std::size_t>(y);
  Bytes out;
  out.reserve(image.ByteSize() / 16 + 1024);

  PngContext ctx;
  ctx.output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && WritePhase(ctx, png, info, prepared, rows.data(), image.Width(), image.Height());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) throw ImageError(png ? ctx.message : "PNG: out of memory");
  return out;
}

}  // namespace vexa::img
