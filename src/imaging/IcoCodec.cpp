#include "imaging/IcoCodec.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imaging/BmpCodec.h"
#include "imaging/PngCodec.h"

namespace vexa::img {
namespace {

constexpr std::size_t kDirHeader = 6, kDirEntry = 16;
constexpr int kMaxEntrySide = 256;
// Larger entries are read (some tools write 512 or 1024), absurd ones are
// not: a small compressed entry must not claim a picture of a gigabyte.
constexpr int kMaxReadSide = 1024;

struct Entry {
  ByteView data;  // from its offset: its declared size, or to the end of the file when that is shorter
};

std::vector<Entry> ParseDirectory(ByteView data) {
  ByteReader r(data, "ICO");
  const std::uint16_t reserved = r.U16LE(), type = r.U16LE(), count = r.U16LE();
  if (reserved != 0 || (type != 1 && type != 2)) r.Fail("not an icon file");
  if (count == 0) r.Fail("no images");
  if (r.Left() / kDirEntry < count) r.Fail("truncated file");
  std::vector<Entry> entries;
  entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    r.Skip(8);  // width, height, colours, reserved, planes, bits (the entry's header says better)
    const std::uint32_t size = r.U32LE(), offset = r.U32LE();
    if (offset < kDirHeader + kDirEntry * count) r.Fail("bad image offset");
    if (offset >= data.size()) r.Fail("truncated file");
    const std::size_t left = data.size() - offset;
    entries.push_back({data.subspan(offset, size && size <= left ? size : left)});
  }
  return entries;
}

FileParams EntryParams(const Entry& e) {
  FileParams p = IsPng(e.data) ? ReadPngParams(e.data) : ReadIconBitmapParams(e.data);
  p.FileType = ftICO;
  if (p.Width > kMaxReadSide || p.Height > kMaxReadSide)
    throw ImageError("ICO: an entry of " + std::to_string(p.Width) + " x " + std::to_string(p.Height) +
                     " is larger than an icon may be");
  return p;
}

Image ReadEntry(const Entry& e, FileParams* params) {
  EntryParams(e);  // refuses absurd sizes before the decoder allocates
  FileParams p;
  Image img = IsPng(e.data) ? ReadPng(e.data, &p) : ReadIconBitmap(e.data, &p);
  if (params) {
    *params = p;
    params->FileType = ftICO;
  }
  return img;
}

// One pass of the area-averaging filter along x (horizontal) or y, on
// premultiplied channels B, G, R weighted by alpha, and alpha.
struct Tap {
  int index;
  float weight;
};

std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    const int first = static_cast<int>(std::floor(a));
    const int last = std::min(from - 1, static_cast<int>(std::ceil(b)) - 1);
    for (int s = first; s <= last; ++s) {
      const double w = std::min<double>(b, s + 1) - std::max<double>(a, s);
      if (w > 1e-9) taps[static_cast<std::size_t>(i)].push_back({s, static_cast<float>(w / scale)});
    }
  }
  return taps;
}

}  // namespace

Image FitIconSize(const Image& image, int maxSide) {
  if (maxSide <= 0) throw ImageError("ICO: bad icon size");
  const int w = image.Width(), h = image.Height();
  if (w <= maxSide && h <= maxSide) return image;
  int nw, nh;
  if (w >= h) {
    nw = maxSide;
    nh = std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * maxSide / w)));
  } else {
    nh = maxSide;
    nw = std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * maxSide / h)));
  }
  const auto tx = AreaTaps(w, nw), ty = AreaTaps(h, nh);

  // Horizontal pass: h rows of nw pixels, 4 floats each (B*a, G*a, R*a, a).
  std::vector<float> mid(static_cast<std::size_t>(nw) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = image.Row(y);
    float* dst = mid.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(nw) * 4;
    for (int x = 0; x < nw; ++x, dst += 4) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : tx[static_cast<std::size_t>(x)]) {
        const std::uint8_t* p = src + static_cast<std::size_t>(t.index) * 4;
        const float a = p[3] * t.weight;
        acc[0] += p[0] * a;
        acc[1] += p[1] * a;
        acc[2] += p[2] * a;
        acc[3] += a;
      }
      std::copy(acc, acc + 4, dst);
    }
  }
  Image out(nw, nh);
  for (int y = 0; y < nh; ++y) {
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < nw; ++x, dst += 4) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : ty[static_cast<std::size_t>(y)]) {
        const float* p =
            mid.data() +
            (static_cast<std::size_t>(t.index) * static_cast<std::size_t>(nw) + static_cast<std::size_t>(x)) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weight;
      }
      const float alpha = acc[3];  // 0..255
      const auto clamp8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
      dst[3] = clamp8(alpha);
      for (int c = 0; c < 3; ++c) dst[c] = alpha > 0 ? clamp8(acc[c] / alpha) : 0;
    }
  }
  return out;
}

bool IsIco(ByteView data) {
  if (data.size() < kDirHeader + kDirEntry) return false;
  const auto u16 = [&](std::size_t at) { return data[at] | (data[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  };
  const int type = u16(2), count = u16(4);
  if (u16(0) != 0 || (type != 1 && type != 2) || count == 0) return false;
  if (type == 1) {
    const int planes = u16(10), bits = u16(12);
    if (planes > 1) return false;
    if (bits != 0 && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return false;
  }
  return u32(14) != 0 && u32(18) >= kDirHeader + kDirEntry * static_cast<std::uint32_t>(count);
}

FileParams ReadIcoParams(ByteView data) {
  const auto entries = ParseDirectory(data);
  FileParams p = EntryParams(entries[0]);
  p.FrameIndex = 0;
  p.ImageCount = static_cast<int>(entries.size());
  return p;
}

Image ReadIco(ByteView data, FileParams* params, int frame) {
  const auto entries = ParseDirectory(data);
  const int count = static_cast<int>(entries.size());
  if (frame == kIcoBestFrame) {
    frame = -1;
    std::int64_t bestArea = -1;
    int bestDepth = -1;
    for (int i = 0; i < count; ++i) {
      FileParams p;
      try {
        p = EntryParams(entries[static_cast<std::size_t>(i)]);
      } catch (const ImageError&) {
        continue;  // a damaged entry is not the best one
      }
      const std::int64_t area = static_cast<std::int64_t>(p.Width) * p.Height;
      const int depth = p.BitsPerSample * p.SamplesPerPixel;
      if (area > bestArea || (area == bestArea && depth > bestDepth)) {
        bestArea = area;
        bestDepth = depth;
        frame = i;
      }
    }
    if (frame < 0) throw ImageError("ICO: no readable image");
  }
  if (frame < 0 || frame >= count)
    throw ImageError("ICO: no image " + std::to_string(frame) + " (the file has " + std::to_string(count) + ")");
  Image img = ReadEntry(entries[static_cast<std::size_t>(frame)], params);
  if (params) {
    params->FrameIndex = frame;
    params->ImageCount = count;
  }
  return img;
}

std::vector<Image> ReadIcoFrames(ByteView data, FileParams* params) {
  const auto entries = ParseDirectory(data);
  // All frames together within one picture's limit, checked before decoding.
  std::uint64_t total = 0;
  for (const Entry& e : entries) {
    const FileParams p = EntryParams(e);
    total += static_cast<std::uint64_t>(p.Width) * static_cast<std::uint64_t>(p.Height) * 4;
    if (total > Image::kMaxBytes) throw ImageError("ICO: images too large together");
  }
  std::vector<Image> frames;
  frames.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    FileParams p;
    frames.push_back(ReadEntry(entries[i], &p));
    if (i == 0 && params) {
      *params = p;
      params->FrameIndex = 0;
      params->ImageCount = static_cast<int>(entries.size());
    }
  }
  return frames;
}

Bytes WriteIco(const Image& image, const FileParams& params) { return WriteIcoFrames({image}, params); }

Bytes WriteIcoFrames(const std::vector<Image>& images, const FileParams&) {
  if (images.empty()) throw ImageError("ICO: no images to write");
  if (images.size() > 0xFFFF) throw ImageError("ICO: too many images");
  std::vector<Bytes> bitmaps;
  std::vector<std::pair<int, int>> sizes;
  bitmaps.reserve(images.size());
  for (const Image& img : images) {
    if (img.Empty()) throw ImageError("ICO: empty picture");
    const bool fits = img.Width() <= kMaxEntrySide && img.Height() <= kMaxEntrySide;
    const Image scaled = fits ? Image() : FitIconSize(img, kMaxEntrySide);
    const Image& entry = fits ? img : scaled;
    bitmaps.push_back(WriteIconBitmap(entry));
    sizes.emplace_back(entry.Width(), entry.Height());
  }
  ByteWriter out;
  out.U16LE(0);
  out.U16LE(1);
  out.U16LE(static_cast<std::uint16_t>(images.size()));
  std::uint64_t offset = kDirHeader + kDirEntry * images.size();
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    if (offset + bitmaps[i].size() > 0xFFFFFFFFull) throw ImageError("ICO: file too large");
    out.U8(static_cast<std::uint8_t>(sizes[i].first & 0xFF));  // 256 is written as 0
    out.U8(static_cast<std::uint8_t>(sizes[i].second & 0xFF));
    out.U8(0);      // colours: none in a 32-bit entry
    out.U8(0);      // reserved
    out.U16LE(1);   // planes
    out.U16LE(32);  // bits per pixel
    out.U32LE(static_cast<std::uint32_t>(bitmaps[i].size()));
    out.U32LE(static_cast<std::uint32_t>(offset));
    offset += bitmaps[i].size();
  }
  for (const Bytes& b : bitmaps) out.Append(ByteView(b));
  return std::move(out.Out());
}

}  // namespace vexa::img
