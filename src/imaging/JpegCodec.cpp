#include "imaging/JpegCodec.h"

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include "core/Parallel.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace vexa::img {

namespace {

// libjpeg reports fatal errors through error_exit; we jump back to the
// calling C++ frame and throw from there.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 16] = "damaged JPEG file";
};

void OnErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  char buf[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buf);
  std::snprintf(err->message, sizeof err->message, "JPEG: %s", buf);
  std::longjmp(err->jump, 1);
}

void OnOutputMessage(j_common_ptr) {}

// A file that ends early is refused rather than shown half grey.
void OnEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "JPEG: truncated file");
    std::longjmp(err->jump, 1);
  }
}

// Hostile progressive files can carry thousands of scans; real ones have few.
struct ScanLimit {
  jpeg_progress_mgr pub;
};
void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > 1000) {
      auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
      std::snprintf(err->message, sizeof err->message, "JPEG: too many scans");
      std::longjmp(err->jump, 1);
    }
  }
}

}  // namespace

bool IsJpeg(ByteView data) { return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

namespace {

// The decoder state lives in the caller's frame; the two phases below hold
// only plain values, so jumping back out of libjpeg skips no destructor.
struct DecodeState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  ScanLimit progress;
  bool isCmyk = false;
};

bool ReadHeaderPhase(DecodeState& s, ByteView data, int maxSide) {
  if (setjmp(s.err.jump)) return false;
  jpeg_mem_src(&s.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&s.cinfo, TRUE);
  if (maxSide > 0) {
    const unsigned longer = std::max(s.cinfo.image_width, s.cinfo.image_height);
    unsigned denom = 1;
    while (denom < 8 && longer / (denom * 2) >= static_cast<unsigned>(maxSide)) denom *= 2;
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = denom;
    s.cinfo.dct_method = JDCT_IFAST;
    s.cinfo.do_fancy_upsampling = FALSE;
  }
  s.isCmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.cinfo.out_color_space = s.isCmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&s.cinfo);
  return true;
}

bool DecodePhase(DecodeState& s, std::uint8_t* const* rows, std::uint8_t* cmykRow) {
  if (setjmp(s.err.jump)) return false;
  jpeg_start_decompress(&s.cinfo);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    std::uint8_t* row = rows[s.cinfo.output_scanline];
    JSAMPROW target = s.isCmyk ? cmykRow : row;
    jpeg_read_scanlines(&s.cinfo, &target, 1);
    if (s.isCmyk) {
      // Adobe writes CMYK inverted; each channel times K gives RGB.
      for (std::size_t x = 0; x < s.cinfo.output_width; ++x) {
        const int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], ye = cmykRow[4 * x + 2], k = cmykRow[4 * x + 3];
        row[4 * x + 0] = static_cast<std::uint8_t>(ye * k / 255);
        row[4 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
        row[4 * x + 2] = static_cast<std::uint8_t>(c * k / 255);
        row[4 * x + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

Image Decode(ByteView data, FileParams* params, int maxSide, bool headerOnly, FileParams* headerOut) {
  if (!IsJpeg(data)) throw ImageError("JPEG: not a JPEG file");
  DecodeState s;
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = OnErrorExit;
  s.err.pub.output_message = OnOutputMessage;
  s.err.pub.emit_message = OnEmitMessage;
  jpeg_create_decompress(&s.cinfo);
  s.cinfo.mem->max_memory_to_use = Image::kMaxBytes;
  s.progress.pub.progress_monitor = OnProgress;
  s.cinfo.progress = &s.progress.pub;
  struct Destroy {
    jpeg_decompress_struct* c;
    ~Destroy() { jpeg_destroy_decompress(c); }
  } destroy{&s.cinfo};

  if (!ReadHeaderPhase(s, data, maxSide)) throw ImageError(s.err.message);
  FileParams p;
  p.FileType = ftJPEG;
  p.Width = static_cast<int>(s.cinfo.image_width);
  p.Height = static_cast<int>(s.cinfo.image_height);
  p.BitsPerSample = 8;
  p.SamplesPerPixel = s.cinfo.num_components == 1 ? 1 : 3;
  if (headerOnly) {
    *headerOut = p;
    return Image();
  }
  if (!Image::SizeAllowed(p.Width, p.Height))
    throw ImageError("JPEG: " + Image::SizeRefusal(p.Width, p.Height));
  Image image(static_cast<int>(s.cinfo.output_width), static_cast<int>(s.cinfo.output_height));
  std::vector<std::uint8_t*> rows(static_cast<std::size_t>(image.Height()));
  for (int y = 0; y < image.Height(); ++y) rows[static_cast<std::size_t>(y)] = image.Row(y);
  Bytes cmyk(s.isCmyk ? image.Stride() : 0);
  if (!DecodePhase(s, rows.data(), cmyk.data())) throw ImageError(s.err.message);
  if (params) {
    p.JpegQuality = EstimateJpegQuality(data);
    *params = p;
  }
  return image;
}

}  // namespace

Image ReadJpeg(ByteView data, FileParams* params, int maxSide) { return Decode(data, params, maxSide, false, nullptr); }

FileParams ReadJpegParams(ByteView data) {
  FileParams p;
  Decode(data, nullptr, 0, true, &p);
  p.JpegQuality = EstimateJpegQuality(data);
  return p;
}

namespace {
struct EncodeState {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// Only plain values here: libjpeg may jump back out of any call.
// A row as JPEG gets it: transparent parts shown over white, in `scratch`
// only when the row has any.
const std::uint8_t* OpaqueRow(const std::uint8_t* row, int width, std::uint8_t* scratch) {
  int x = 0;
  while (x < width && row[4 * x + 3] == 255) ++x;
  if (x == width) return row;
  for (x = 0; x < width; ++x) {
    const std::uint8_t* p = row + 4 * x;
    std::uint8_t* d = scratch + 4 * x;
    const int a = p[3];
    for (int c = 0; c < 3; ++c) d[c] = OverWhite(p[c], a);
    d[3] = 255;
  }
  return scratch;
}

// Only plain values here: libjpeg may jump back out of any call.
// Rows first .. end-1 of `src` as a JPEG of their own; with restarts, a
// restart marker closes every row of MCUs.
bool EncodePhase(EncodeState& s, const Image& src, int first, int end, int quality, bool restarts,
                 std::uint8_t* scratch) {
  if (setjmp(s.err.jump)) return false;
  jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
  s.cinfo.image_width = static_cast<JDIMENSION>(src.Width());
  s.cinfo.image_height = static_cast<JDIMENSION>(end - first);
  s.cinfo.input_components = 4;
  s.cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  // Bands joined into one stream must share the standard Huffman tables.
  s.cinfo.optimize_coding = FALSE;
  const int sampling = quality >= 90 ? 1 : 2;
  s.cinfo.comp_info[0].h_samp_factor = sampling;
  s.cinfo.comp_info[0].v_samp_factor = sampling;
  if (restarts) s.cinfo.restart_in_rows = 1;
  jpeg_start_compress(&s.cinfo, TRUE);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    const int y = first + static_cast<int>(s.cinfo.next_scanline);
    JSAMPROW row = const_cast<JSAMPROW>(OpaqueRow(src.Row(y), src.Width(), scratch));
    jpeg_write_scanlines(&s.cinfo, &row, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  return true;
}

Bytes EncodeRows(const Image& image, int first, int end, int quality, bool restarts) {
  Bytes scratch(image.Stride());
  EncodeState s;
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = OnErrorExit;
  s.err.pub.output_message = OnOutputMessage;
  jpeg_create_compress(&s.cinfo);
  const bool ok = EncodePhase(s, image, first, end, quality, restarts, scratch.data());
  jpeg_destroy_compress(&s.cinfo);
  Bytes out;
  if (ok) out.assign(s.buffer, s.buffer + s.size);
  std::free(s.buffer);
  if (!ok) throw ImageError(s.err.message);
  return out;
}

// Where the entropy-coded data of a file we wrote starts, and where its
// frame header is.
struct Layout {
  std::size_t frame = 0, data = 0;
};

Layout FindScan(const Bytes& b) {
  Layout l;
  std::size_t pos = 2;
  while (pos + 4 <= b.size() && b[pos] == 0xFF) {
    const int marker = b[pos + 1];
    const std::size_t len = static_cast<std::size_t>((b[pos + 2] << 8) | b[pos + 3]);
    if (marker == 0xC0) l.frame = pos;
    if (marker == 0xDA) {
      l.data = pos + 2 + len;
      break;
    }
    pos += 2 + len;
  }
  if (!l.frame || !l.data || l.data + 2 > b.size() || b[b.size() - 2] != 0xFF || b[b.size() - 1] != 0xD9)
    throw ImageError("JPEG: unexpected encoder output");
  return l;
}

}  // namespace

// Large pictures are encoded in bands of rows on every processor, each band
// a stream with a restart marker after every row of MCUs; the bands then
// join into one baseline stream, the marker between two bands taking its
// place in the count. Bands start on multiples of eight MCU rows, so the
// markers inside each band are already numbered as in the whole.
Bytes WriteJpeg(const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("JPEG: empty picture");
  const int quality = std::clamp(params.JpegQuality, 1, 100);
  const int mcuRows = quality >= 90 ? 8 : 16;
  const int unit = 8 * mcuRows;
  const int units = (image.Height() + unit - 1) / unit;
  // Small pictures gain nothing from threads.
  const std::int64_t pixels = static_cast<std::int64_t>(image.Width()) * image.Height();
  int count = std::min({ProcessorCount(), 8, units, static_cast<int>(pixels / (1 << 18))});
  if (count <= 1) return EncodeRows(image, 0, image.Height(), quality, false);

  std::vector<Bytes> bands(static_cast<std::size_t>(count));
  std::vector<int> starts(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i)
    starts[static_cast<std::size_t>(i)] = std::min(image.Height(), unit * (units * i / count));
  RunParallel(count, [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    bands[k] = EncodeRows(image, starts[k], starts[k + 1], quality, true);
  });

  const Layout head = FindScan(bands[0]);
  std::size_t size = head.data + 2;
  for (const Bytes& b : bands) size += b.size() + 2;
  Bytes out;
  out.reserve(size);
  out.assign(bands[0].begin(), bands[0].begin() + static_cast<std::ptrdiff_t>(head.data));
  // The frame header gives the whole height.
  out[head.frame + 5] = static_cast<std::uint8_t>(image.Height() >> 8);
  out[head.frame + 6] = static_cast<std::uint8_t>(image.Height());
  for (int i = 0; i < count; ++i) {
    const Bytes& b = bands[static_cast<std::size_t>(i)];
    const std::size_t from = i == 0 ? head.data : FindScan(b).data;
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.end() - 2);
    if (i + 1 < count) {
      const int lastRow = starts[static_cast<std::size_t>(i) + 1] / mcuRows - 1;
      out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(0xD0 + (lastRow & 7)));
    }
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

namespace {
// The tables of the JPEG standard's annex K, in natural (row-major) order.
constexpr int kStdLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kStdChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Zig-zag position -> natural position.
constexpr int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

int Scaled(int base, int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  return std::clamp((base * scale + 50) / 100, 1, 255);
}
}  // namespace

int EstimateJpegQuality(ByteView data) {
  if (!IsJpeg(data)) return 0;
  int tables[2][64];
  bool have[2] = {false, false};
  std::size_t pos = 2;
  // Walk the marker segments up to the first scan; every length is checked.
  while (pos + 4 <= data.size()) {
    if (data[pos] != 0xFF) return 0;
    const int marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t len = static_cast<std::size_t>((data[pos + 2] << 8) | data[pos + 3]);
    if (len < 2 || pos + 2 + len > data.size()) return 0;
    if (marker == 0xDB) {
      std::size_t q = pos + 4, end = pos + 2 + len;
      while (q < end) {
        const int precision = data[q] >> 4, id = data[q] & 0x0F;
        const std::size_t bytes = precision ? 128 : 64;
        if (q + 1 + bytes > end) return 0;
        if (id < 2) {
          for (int i = 0; i < 64; ++i) {
            const std::size_t at = q + 1 + (precision ? 2 * static_cast<std::size_t>(i) : static_cast<std::size_t>(i));
            const int v = precision ? (data[at] << 8) | data[at + 1] : data[at];
            tables[id][kZigZag[i]] = v;
          }
          have[id] = true;
        }
        q += 1 + bytes;
      }
    }
    pos += 2 + len;
  }
  if (!have[0]) return 0;
  // The quality whose scaled standard tables come closest.
  int best = 0;
  long bestError = -1;
  for (int quality = 1; quality <= 100; ++quality) {
    long error = 0;
    for (int i = 0; i < 64; ++i) {
      error += std::abs(tables[0][i] - Scaled(kStdLuminance[i], quality));
      if (have[1]) error += std::abs(tables[1][i] - Scaled(kStdChrominance[i], quality));
    }
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = quality;
    }
  }
  return best;
}

}  // namespace vexa::img
