#include "imaging/GifCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "imaging/Quantize.h"

namespace vexa::img {

namespace {

// Pixels decoded, drawn and disposed of while composing may not exceed this
// plus kComposeWorkPerByte per file byte: files that repeat huge frames with
// little data are refused instead of keeping the reader busy for minutes.
// Real files stay far below (LZW gives at most a few thousand pixels a byte).
constexpr std::uint64_t kComposeWorkBase = std::uint64_t{1} << 30;
constexpr std::uint64_t kComposeWorkPerByte = 8192;
constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B, kControlLabel = 0xF9;

struct FrameInfo {
  std::size_t descriptor = 0;  // offset of the image descriptor
  std::size_t end = 0;         // just past the frame's image data
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::size_t colorTable = 0;  // local colour table, when colorCount > 0
  int colorCount = 0;
  std::size_t data = 0;  // LZW minimum code size byte
  bool hasControl = false;
  int disposal = 0, transparent = -1, delayCs = 0;
};

struct GifLayout {
  int screenWidth = 0, screenHeight = 0;  // as written in the file
  std::uint8_t flags = 0, background = 0, aspect = 0;
  std::size_t colorTable = 0;  // global colour table, when colorCount > 0
  int colorCount = 0;
  std::size_t blocks = 0;  // first block after the global colour table
  std::size_t end = 0;     // just past the last complete block, trailer excluded
  std::vector<FrameInfo> frames;
};

void SkipSubBlocks(ByteReader& r) {
  for (std::uint8_t n = r.U8(); n; n = r.U8()) r.Skip(n);
}

// Walks the block structure without decoding pixels, keeping the first
// `maxFrames` frames; with walkToEnd it goes on past them to find the end. A
// damaged or truncated tail after at least one complete frame ends the walk;
// before it, it is an error.
GifLayout ParseLayout(ByteView data, std::size_t maxFrames, bool walkToEnd) {
  ByteReader r(data, "GIF");
  if (!IsGif(data)) r.Fail("not a GIF file");
  r.Skip(6);
  GifLayout layout;
  layout.screenWidth = r.U16LE();
  layout.screenHeight = r.U16LE();
  layout.flags = r.U8();
  layout.background = r.U8();
  layout.aspect = r.U8();
  if (layout.flags & 0x80) {
    layout.colorCount = 2 << (layout.flags & 7);
    layout.colorTable = r.Pos();
    r.Skip(static_cast<std::size_t>(layout.colorCount) * 3);
  }
  layout.blocks = layout.end = r.Pos();
  FrameInfo pending;
  try {
    while (r.Left() > 0) {
      const std::size_t blockStart = r.Pos();
      const std::uint8_t kind = r.U8();
      if (kind == kTrailer) break;
      if (kind == 0) {  // stray padding some writers leave between blocks
        layout.end = r.Pos();
        continue;
      }
      if (kind == kExtension) {
        const std::uint8_t label = r.U8();
        const std::uint8_t size = r.U8();
        if (size) {
          const ByteView body = r.Take(size);
          if (label == kControlLabel && size >= 4) {
            pending.hasControl = true;
            pending.disposal = (body[0] >> 2) & 7;
            pending.delayCs = body[1] | (body[2] << 8);
            pending.transparent = (body[0] & 1) ? body[3] : -1;
          }
          SkipSubBlocks(r);
        }
        layout.end = r.Pos();
        continue;
      }
      if (kind != kImage) r.Fail("unknown block");
      FrameInfo f = pending;
      f.descriptor = blockStart;
      f.left = r.U16LE();
      f.top = r.U16LE();
      f.width = r.U16LE();
      f.height = r.U16LE();
      const std::uint8_t flags = r.U8();
      f.interlaced = (flags & 0x40) != 0;
      if (flags & 0x80) {
        f.colorCount = 2 << (flags & 7);
        f.colorTable = r.Pos();
        r.Skip(static_cast<std::size_t>(f.colorCount) * 3);
      }
      f.data = r.Pos();
      r.U8();
      SkipSubBlocks(r);
      f.end = layout.end = r.Pos();
      pending = FrameInfo{};
      if (layout.frames.size() < maxFrames) layout.frames.push_back(f);
      if (layout.frames.size() == maxFrames && !walkToEnd) break;
    }
  } catch (const ImageError&) {
    if (layout.frames.empty()) throw;
  }
  if (layout.frames.empty()) r.Fail("no picture in the file");
  return layout;
}

struct ScreenSize {
  int width, height;
};

// The logical screen; files that leave it zero get the frames' extent.
ScreenSize ScreenOf(const GifLayout& layout) {
  std::int64_t w = layout.screenWidth, h = layout.screenHeight;
  if (w == 0 || h == 0)
    for (const FrameInfo& f : layout.frames) {
      w = std::max<std::int64_t>(w, f.left + f.width);
      h = std::max<std::int64_t>(h, f.top + f.height);
    }
  if (!Image::SizeAllowed(w, h))
    throw ImageError("GIF: logical screen: " + Image::SizeRefusal(w, h));
  return {static_cast<int>(w), static_cast<int>(h)};
}

int BitsOf(int colorCount) {
  int bits = 1;
  while ((1 << bits) < colorCount) ++bits;
  return bits;
}

FileParams ParamsOf(const GifLayout& layout, ScreenSize screen) {
  FileParams p;
  p.FileType = ftGIF;
  p.Width = screen.width;
  p.Height = screen.height;
  p.ImageCount = static_cast<int>(layout.frames.size());
  p.SamplesPerPixel = 1;
  const int count = layout.colorCount ? layout.colorCount : layout.frames[0].colorCount;
  const int bits = count ? BitsOf(count) : 8;
  p.BitsPerSample = bits <= 1 ? 1 : (bits <= 4 ? 4 : 8);
  return p;
}

// Decodes a frame's LZW data row by row; `row(index, pixels, count)` gets each
// row in file order (count < width only for a last, short row). Ends at the
// end-of-information code, when the frame is full, when `wanted` says no more
// rows are needed, or when the data runs out.
template <class RowSink, class Wanted>
void DecodeLzw(ByteView file, const FrameInfo& f, RowSink&& row, Wanted&& wanted) {
  ByteReader r(file, "GIF");
  r.Seek(f.data);
  const int minSize = r.U8();
  if (minSize < 1 || minSize > 8) r.Fail("bad LZW code size");
  if (f.width == 0 || f.height == 0) return;

  std::vector<std::uint8_t> bytes;
  for (std::uint8_t n = r.U8(); n; n = r.U8()) {
    const ByteView part = r.Take(n);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }

  const int clear = 1 << minSize, endCode = clear + 1;
  std::array<std::uint16_t, 4096> prefix;
  std::array<std::uint8_t, 4096> suffix, firstOf;
  std::array<std::uint8_t, 4097> stack;
  for (int i = 0; i < clear; ++i) suffix[i] = firstOf[i] = static_cast<std::uint8_t>(i);

  std::vector<std::uint8_t> line(static_cast<std::size_t>(f.width));
  int x = 0, rowsDone = 0;
  int codeSize = minSize + 1, next = endCode + 1, prev = -1;
  std::uint32_t acc = 0;
  int accBits = 0;
  std::size_t pos = 0;
  while (true) {
    while (accBits < codeSize && pos < bytes.size()) {
      acc |= static_cast<std::uint32_t>(bytes[pos++]) << accBits;
      accBits += 8;
    }
    if (accBits < codeSize) break;  // data ran out: the rest of the frame stays as it was
    const int code = static_cast<int>(acc & ((1u << codeSize) - 1));
    acc >>= codeSize;
    accBits -= codeSize;
    if (code == clear) {
      codeSize = minSize + 1;
      next = endCode + 1;
      prev = -1;
      continue;
    }
    if (code == endCode) break;
    int length = 0;
    if (prev < 0) {
      if (code > clear) r.Fail("bad LZW code");
      stack[length++] = static_cast<std::uint8_t>(code);
    } else {
      int c = code;
      if (code > next || (code == next && next >= 4096)) r.Fail("bad LZW code");
      if (code == next) {  // the string being defined: previous string plus its own first byte
        stack[length++] = firstOf[prev];
        c = prev;
      }
      while (c > endCode) {
        stack[length++] = suffix[c];
        c = prefix[c];
      }
      stack[length++] = static_cast<std::uint8_t>(c);
      if (next < 4096) {
        prefix[next] = static_cast<std::uint16_t>(prev);
        suffix[next] = stack[length - 1];
        firstOf[next] = firstOf[prev];
        ++next;
        if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
      }
    }
    prev = code;
    while (length > 0) {
      line[static_cast<std::size_t>(x++)] = stack[--length];
      if (x == f.width) {
        row(rowsDone++, line.data(), x);
        x = 0;
        if (rowsDone == f.height || !wanted(rowsDone)) return;
      }
    }
  }
  if (x > 0) row(rowsDone, line.data(), x);
}

// Rows in file order -> frame rows, for interlaced frames.
int InterlacedRow(int index, int height) {
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (index < rows) return kStart[pass] + index * kStep[pass];
    index -= rows;
  }
  return height;  // not reached for index < height
}

// Composes frames one after the other as a viewer shows them.
class Composer {
 public:
  Composer(ByteView file, const GifLayout& layout, ScreenSize screen)
      : file_(file),
        layout_(layout),
        canvas_(screen.width, screen.height),
        budget_(kComposeWorkBase + file.size() * kComposeWorkPerByte) {}

  const Image& Canvas() const { return canvas_; }
  Image TakeCanvas() { return std::move(canvas_); }

  void Draw(std::size_t index) {
    if (index > 0) Dispose(layout_.frames[index - 1]);
    const FrameInfo& f = layout_.frames[index];
    const Rect rc = Clip(f);
    const std::uint64_t area = static_cast<std::uint64_t>(rc.x1 - rc.x0) * static_cast<std::uint64_t>(rc.y1 - rc.y0);
    Spend(area * (f.disposal == 2 || f.disposal == 3 ? 2 : 1) + 1);
    if (f.disposal == 3) Save(rc);

    std::array<std::uint32_t, 256> colors;
    for (int i = 0; i < 256; ++i) colors[i] = Argb(255, i, i, i);  // no colour table at all: grey levels
    const std::size_t table = f.colorCount ? f.colorTable : layout_.colorTable;
    const int count = f.colorCount ? f.colorCount : layout_.colorCount;
    if (count) {
      std::fill(colors.begin(), colors.end(), Argb(255, 0, 0, 0));
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* rgb = &file_[table + static_cast<std::size_t>(i) * 3];
        colors[i] = Argb(255, rgb[0], rgb[1], rgb[2]);
      }
    }
    const int transparent = f.transparent;
    auto row = [&](int rowIndex, const std::uint8_t* line, int length) {
      Spend(static_cast<std::uint64_t>(length));
      const int y = f.top + (f.interlaced ? InterlacedRow(rowIndex, f.height) : rowIndex);
      if (y < rc.y0 || y >= rc.y1) return;
      std::uint32_t* out = reinterpret_cast<std::uint32_t*>(canvas_.Row(y));
      const int end = std::min(rc.x1, f.left + length);
      for (int x = rc.x0; x < end; ++x) {
        const std::uint8_t v = line[x - f.left];
        if (v != transparent) out[x] = colors[v];
      }
    };
    // Nothing below the screen matters, except for interlaced frames whose passes come back up.
    auto wanted = [&](int rowsDone) { return f.interlaced || f.top + rowsDone < rc.y1; };
    if (!EmptyRect(rc)) DecodeLzw(file_, f, row, wanted);
  }

 private:
  struct Rect {
    int x0, y0, x1, y1;
  };

  void Spend(std::uint64_t pixels) {
    work_ += pixels;
    if (work_ > budget_) throw ImageError("GIF: animation too large to compose");
  }

  Rect Clip(const FrameInfo& f) const {
    Rect rc{f.left, f.top, std::min(f.left + f.width, canvas_.Width()), std::min(f.top + f.height, canvas_.Height())};
    rc.x0 = std::min(rc.x0, canvas_.Width());
    rc.y0 = std::min(rc.y0, canvas_.Height());
    rc.x1 = std::max(rc.x1, rc.x0);
    rc.y1 = std::max(rc.y1, rc.y0);
    return rc;
  }

  static bool EmptyRect(const Rect& rc) { return rc.x0 == rc.x1 || rc.y0 == rc.y1; }

  void Save(const Rect& rc) {
    saved_.clear();
    if (EmptyRect(rc)) return;
    for (int y = rc.y0; y < rc.y1; ++y) {
      const std::uint8_t* p = canvas_.Row(y) + static_cast<std::size_t>(rc.x0) * 4;
      saved_.insert(saved_.end(), p, p + static_cast<std::size_t>(rc.x1 - rc.x0) * 4);
    }
  }

  void Dispose(const FrameInfo& f) {
    const Rect rc = Clip(f);
    if (EmptyRect(rc) || (f.disposal != 2 && f.disposal != 3)) return;
    const std::size_t bytes = static_cast<std::size_t>(rc.x1 - rc.x0) * 4;
    for (int y = rc.y0; y < rc.y1; ++y) {
      std::uint8_t* p = canvas_.Row(y) + static_cast<std::size_t>(rc.x0) * 4;
      if (f.disposal == 2) std::memset(p, 0, bytes);
      else if (f.disposal == 3) std::memcpy(p, saved_.data() + static_cast<std::size_t>(y - rc.y0) * bytes, bytes);
    }
  }

  ByteView file_;
  const GifLayout& layout_;
  Image canvas_;
  std::vector<std::uint8_t> saved_;
  std::uint64_t budget_, work_ = 0;
};

// ---- writing ----

int MaxColors(const FileParams& params) {
  const int bits = params.BitsPerSample >= 1 && params.BitsPerSample <= 8 ? params.BitsPerSample : 8;
  return 1 << bits;
}

// Colour table padded to a power of two (at least 2 entries); returns its bits.
int WriteColorTable(ByteWriter& w, const std::vector<std::uint32_t>& palette) {
  const int bits = BitsOf(static_cast<int>(std::max<std::size_t>(palette.size(), 2)));
  for (int i = 0; i < (1 << bits); ++i) {
    const std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
    w.U8(static_cast<std::uint8_t>(RedOf(c)));
    w.U8(static_cast<std::uint8_t>(GreenOf(c)));
    w.U8(static_cast<std::uint8_t>(BlueOf(c)));
  }
  return bits;
}

int TableBits(const std::vector<std::uint32_t>& palette) {
  return BitsOf(static_cast<int>(std::max<std::size_t>(palette.size(), 2)));
}

// Packs codes LSB first into data sub-blocks of up to 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(ByteWriter& w) : w_(w) {}
  void Put(int code, int size) {
    acc_ |= static_cast<std::uint64_t>(code) << bits_;
    bits_ += size;
    while (bits_ >= 8) {
      Byte(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void Finish() {
    if (bits_ > 0) Byte(static_cast<std::uint8_t>(acc_));
    acc_ = 0, bits_ = 0;
    Flush();
    w_.U8(0);
  }

 private:
  void Byte(std::uint8_t b) {
    block_[used_++] = b;
    if (used_ == 255) Flush();
  }
  void Flush() {
    if (!used_) return;
    w_.U8(static_cast<std::uint8_t>(used_));
    w_.Append(ByteView(block_.data(), used_));
    used_ = 0;
  }
  ByteWriter& w_;
  std::array<std::uint8_t, 255> block_{};
  std::size_t used_ = 0;
  std::uint64_t acc_ = 0;
  int bits_ = 0;
};

void WriteLzw(ByteWriter& w, const std::vector<std::uint8_t>& indices, int minSize) {
  w.U8(static_cast<std::uint8_t>(minSize));
  CodeWriter out(w);
  const int clear = 1 << minSize, endCode = clear + 1;
  int codeSize = minSize + 1, next = endCode + 1;
  out.Put(clear, codeSize);
  if (!indices.empty()) {
    // Child code of (prefix code, byte), 0 when absent; the keys used are
    // remembered so a clear costs only what was added. Small pictures never
    // reach the higher codes.
    const std::size_t codes = std::min<std::size_t>(4096, indices.size() + static_cast<std::size_t>(endCode) + 1);
    std::vector<std::uint16_t> child(codes * 256, 0);
    std::vector<std::uint32_t> used;
    used.reserve(4096);
    int prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
      const std::uint8_t c = indices[i];
      const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | c;
      if (child[key]) {
        prefix = child[key];
        continue;
      }
      out.Put(prefix, codeSize);
      if (next < 4096) {
        child[key] = static_cast<std::uint16_t>(next);
        used.push_back(key);
        if (next == (1 << codeSize)) ++codeSize;
        ++next;
      } else {
        out.Put(clear, codeSize);
        for (std::uint32_t k : used) child[k] = 0;
        used.clear();
        codeSize = minSize + 1;
        next = endCode + 1;
      }
      prefix = c;
    }
    out.Put(prefix, codeSize);
    // The reader adds one more string after that last code and may widen its codes.
    if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
  }
  out.Put(endCode, codeSize);
  out.Finish();
}

void WriteControl(ByteWriter& w, int disposal, int delayCs, int transparent) {
  w.U8(kExtension);
  w.U8(kControlLabel);
  w.U8(4);
  w.U8(static_cast<std::uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0)));
  w.U16LE(static_cast<std::uint16_t>(std::clamp(delayCs, 0, 65535)));
  w.U8(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
  w.U8(0);
}

// Image descriptor at (0, 0), optional local table, then the pixels.
void WriteFrameData(ByteWriter& w, const IndexedImage& q, bool localTable, int globalBits) {
  w.U8(kImage);
  w.U16LE(0);
  w.U16LE(0);
  w.U16LE(static_cast<std::uint16_t>(q.Width));
  w.U16LE(static_cast<std::uint16_t>(q.Height));
  int bits = globalBits;
  if (localTable) {
    bits = TableBits(q.Palette);
    w.U8(static_cast<std::uint8_t>(0x80 | (bits - 1)));
    WriteColorTable(w, q.Palette);
  } else {
    w.U8(0);
  }
  WriteLzw(w, q.Indices, std::max(2, bits));
}

void WriteScreen(ByteWriter& w, int width, int height, std::uint8_t flags, std::uint8_t background,
                 std::uint8_t aspect) {
  w.Append(std::string("GIF89a"));
  w.U16LE(static_cast<std::uint16_t>(width));
  w.U16LE(static_cast<std::uint16_t>(height));
  w.U8(flags);
  w.U8(background);
  w.U8(aspect);
}

Bytes WriteFrames(const std::vector<const Image*>& frames, const FileParams& params, int delayCs) {
  if (frames.empty()) throw ImageError("GIF: no frame to write");
  int width = 0, height = 0;
  for (const Image* f : frames) {
    if (f->Empty()) throw ImageError("GIF: empty frame");
    width = std::max(width, f->Width());
    height = std::max(height, f->Height());
  }
  const int maxColors = MaxColors(params);
  std::vector<IndexedImage> q;
  q.reserve(frames.size());
  for (const Image* f : frames) q.push_back(QuantizeImage(*f, maxColors, f->HasAlpha()));

  ByteWriter w;
  const int globalBits = TableBits(q[0].Palette);
  WriteScreen(w, width, height, static_cast<std::uint8_t>(0x80 | ((globalBits - 1) << 4) | (globalBits - 1)), 0, 0);
  WriteColorTable(w, q[0].Palette);
  const bool animated = frames.size() > 1;
  if (animated) {  // loop forever
    w.U8(kExtension);
    w.U8(0xFF);
    w.U8(11);
    w.Append(std::string("NETSCAPE2.0"));
    w.U8(3);
    w.U8(1);
    w.U16LE(0);
    w.U8(0);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (animated) {
      // Clear after the frame unless the next one (the first again when looping) hides it completely.
      const std::size_t n = (i + 1) % frames.size();
      const bool nextCovers =
          q[n].TransparentIndex < 0 && frames[n]->Width() == width && frames[n]->Height() == height;
      WriteControl(w, nextCovers ? 1 : 2, delayCs, q[i].TransparentIndex);
    } else if (q[i].TransparentIndex >= 0) {
      WriteControl(w, 0, 0, q[i].TransparentIndex);
    }
    WriteFrameData(w, q[i], i > 0 && q[i].Palette != q[0].Palette, globalBits);
  }
  w.U8(kTrailer);
  return std::move(w.Out());
}

}  // namespace

bool IsGif(ByteView data) {
  return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') &&
         data[5] == 'a';
}

FileParams ReadGifParams(ByteView data) {
  const GifLayout layout = ParseLayout(data, kGifMaxFrames, false);
  return ParamsOf(layout, ScreenOf(layout));
}

Image ReadGif(ByteView data, FileParams* params, int frame) {
  const GifLayout layout = ParseLayout(data, kGifMaxFrames, false);
  const ScreenSize screen = ScreenOf(layout);
  if (frame < 0 || static_cast<std::size_t>(frame) >= layout.frames.size())
    throw ImageError("GIF: no frame " + std::to_string(frame) + " (the file has " +
                     std::to_string(layout.frames.size()) + ")");
  if (params) {
    *params = ParamsOf(layout, screen);
    params->FrameIndex = frame;
  }
  Composer composer(data, layout, screen);
  for (int i = 0; i <= frame; ++i) composer.Draw(static_cast<std::size_t>(i));
  return composer.TakeCanvas();
}

std::vector<Image> ReadGifFrames(ByteView data, FileParams* params) {
  const GifLayout layout = ParseLayout(data, kGifMaxFrames, false);
  const ScreenSize screen = ScreenOf(layout);
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(screen.width) * static_cast<std::uint64_t>(screen.height) * 4 * layout.frames.size();
  if (bytes > Image::kMaxBytes) throw ImageError("GIF: too many frames to hold at once");
  if (params) *params = ParamsOf(layout, screen);
  Composer composer(data, layout, screen);
  std::vector<Image> frames;
  frames.reserve(layout.frames.size());
  for (std::size_t i = 0; i < layout.frames.size(); ++i) {
    composer.Draw(i);
    frames.push_back(composer.Canvas());
  }
  return frames;
}

Bytes WriteGif(const Image& image, const FileParams& params) { return WriteFrames({&image}, params, 0); }

Bytes WriteGifFrames(const std::vector<Image>& frames, const FileParams& params, int delayCs) {
  std::vector<const Image*> list;
  for (const Image& f : frames) list.push_back(&f);
  return WriteFrames(list, params, delayCs);
}

Bytes ReplaceGifFrame0(ByteView file, const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("GIF: empty picture");
  const GifLayout layout = ParseLayout(file, 1, true);
  const FrameInfo& first = layout.frames[0];
  const IndexedImage q = QuantizeImage(image, MaxColors(params), image.HasAlpha());

  ByteWriter w;
  WriteScreen(w, std::max(layout.screenWidth, image.Width()), std::max(layout.screenHeight, image.Height()),
              layout.flags, layout.background, layout.aspect);
  if (layout.colorCount)  // later frames may use it
    w.Append(file.subspan(layout.colorTable, static_cast<std::size_t>(layout.colorCount) * 3));

  // Blocks before frame 0 (looping, comments...) stay; its own control block is rewritten.
  ByteReader r(file, "GIF");
  r.Seek(layout.blocks);
  while (r.Pos() < first.descriptor) {
    const std::size_t start = r.Pos();
    if (r.U8() != kExtension) continue;  // stray padding
    const std::uint8_t label = r.U8();
    SkipSubBlocks(r);
    if (label != kControlLabel) w.Append(file.subspan(start, r.Pos() - start));
  }
  if (first.hasControl || q.TransparentIndex >= 0)
    WriteControl(w, first.hasControl ? first.disposal : 0, first.delayCs, q.TransparentIndex);
  WriteFrameData(w, q, true, 0);
  w.Append(file.subspan(first.end, layout.end - first.end));
  w.U8(kTrailer);
  return std::move(w.Out());
}

}  // namespace vexa::img
