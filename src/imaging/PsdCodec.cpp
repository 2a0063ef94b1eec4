#include "imaging/PsdCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <optional>

namespace vexa::img {

namespace {

enum ColourMode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };
constexpr int kMaxPsdSide = 30000;

struct PsdInfo {
  int channels = 0, width = 0, height = 0, depth = 0, mode = 0;
  int colourChannels = 0;
  ByteView colourData, resources, layerInfo;
  std::size_t imagePos = 0;
  int layerCount = 0;         // as stored: negative when the merged alpha is transparency
  bool mergedAlpha = false;   // the first extra merged channel is the picture's alpha

  std::size_t RowBytes() const {
    return depth == 1 ? (static_cast<std::size_t>(width) + 7) / 8
                      : static_cast<std::size_t>(width) * static_cast<std::size_t>(depth / 8);
  }
  int UsedChannels() const { return colourChannels + (mergedAlpha ? 1 : 0); }
};

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// The layer info block: at the start of the layer section, or (16 and 32-bit
// documents) in a tagged block after the global mask info.
ByteView FindLayerInfo(ByteView section) {
  if (section.size() < 4) return {};
  const std::uint32_t len = Be32(section.data());
  if (len > section.size() - 4) return {};
  if (len > 0) return section.subspan(4, len);
  std::size_t pos = 4;
  if (section.size() - pos < 4) return {};
  const std::uint32_t maskLen = Be32(section.data() + pos);
  pos += 4;
  if (maskLen > section.size() - pos) return {};
  pos += maskLen;
  while (section.size() - pos >= 12) {
    const std::uint8_t* b = section.data() + pos;
    if (std::memcmp(b, "8BIM", 4) != 0 && std::memcmp(b, "8B64", 4) != 0) break;
    const std::uint32_t blockLen = Be32(b + 8);
    pos += 12;
    if (blockLen > section.size() - pos) break;
    if (std::memcmp(b + 4, "Lr16", 4) == 0 || std::memcmp(b + 4, "Lr32", 4) == 0 || std::memcmp(b + 4, "Layr", 4) == 0)
      return section.subspan(pos, blockLen);
    pos += blockLen;
  }
  return {};
}

PsdInfo ParseInfo(ByteView data) {
  ByteReader r(data, "PSD");
  PsdInfo info;
  if (data.size() < 4 || std::memcmp(data.data(), "8BPS", 4) != 0) r.Fail("not a Photoshop file");
  r.Skip(4);
  const int version = r.U16BE();
  if (version == 2) r.Fail("large document (PSB) files are not supported");
  if (version != 1) r.Fail("unknown version " + std::to_string(version));
  r.Skip(6);
  info.channels = r.U16BE();
  const std::uint32_t height = r.U32BE(), width = r.U32BE();
  info.depth = r.U16BE();
  info.mode = r.U16BE();
  if (info.channels < 1 || info.channels > 56) r.Fail("bad channel count " + std::to_string(info.channels));
  if (!Image::SizeAllowed(width, height))
    r.Fail(Image::SizeRefusal(width, height));
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  switch (info.mode) {
    case kBitmap:
    case kGrey:
    case kIndexed:
    case kDuotone: info.colourChannels = 1; break;
    case kRgb: info.colourChannels = 3; break;
    case kCmyk: info.colourChannels = 4; break;
    case kMultichannel: r.Fail("unsupported colour mode (multichannel)");
    case kLab: r.Fail("unsupported colour mode (Lab)");
    default: r.Fail("unsupported colour mode " + std::to_string(info.mode));
  }
  if (info.depth == 32) r.Fail("32-bit (floating point) documents are not supported");
  if (info.depth != 1 && info.depth != 8 && info.depth != 16) r.Fail("bad depth " + std::to_string(info.depth));
  if ((info.depth == 1) != (info.mode == kBitmap)) r.Fail("bad depth for the colour mode");
  if (info.mode == kIndexed && info.depth != 8) r.Fail("bad depth for an indexed document");
  if (info.channels < info.colourChannels) r.Fail("too few channels for the colour mode");

  info.colourData = r.Take(r.U32BE());
  if (info.mode == kIndexed && info.colourData.size() < 768) r.Fail("indexed document without a palette");
  info.resources = r.Take(r.U32BE());
  info.layerInfo = FindLayerInfo(r.Take(r.U32BE()));
  info.imagePos = r.Pos();
  if (info.layerInfo.size() >= 2)
    info.layerCount = static_cast<std::int16_t>((info.layerInfo[0] << 8) | info.layerInfo[1]);
  info.mergedAlpha = info.layerCount < 0 && info.channels > info.colourChannels && info.mode != kIndexed &&
                     info.mode != kBitmap;
  return info;
}

FileParams ParamsOf(const PsdInfo& info) {
  FileParams p;
  p.FileType = ftPSD;
  p.Width = info.width;
  p.Height = info.height;
  p.BitsPerSample = info.depth;
  p.SamplesPerPixel = info.mergedAlpha ? 4 : info.colourChannels == 1 ? 1 : 3;
  return p;
}

// The transparent palette entry an indexed document names, or -1.
int TransparentIndex(ByteView resources) {
  std::size_t pos = 0;
  const std::size_t n = resources.size();
  while (n - pos >= 7) {
    const std::uint8_t* b = resources.data() + pos;
    const int id = (b[4] << 8) | b[5];
    std::size_t nameLen = b[6] + 1u;
    nameLen += nameLen & 1;
    pos += 6;
    if (n - pos < nameLen + 4) break;
    pos += nameLen;
    const std::uint32_t size = Be32(resources.data() + pos);
    pos += 4;
    if (size > n - pos) break;
    if (id == 0x0417 && size >= 2) return (resources[pos] << 8) | resources[pos + 1];
    pos += size + (size & 1);
    if (pos > n) break;
  }
  return -1;
}

void UnpackBits(ByteView in, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0, o = 0;
  while (o < n) {
    if (i >= in.size()) throw ImageError("PSD: damaged RLE data");
    const int head = static_cast<std::int8_t>(in[i++]);
    if (head >= 0) {
      const std::size_t k = static_cast<std::size_t>(head) + 1;
      if (k > in.size() - i) throw ImageError("PSD: damaged RLE data");
      const std::size_t m = std::min(k, n - o);
      std::memcpy(out + o, in.data() + i, m);
      o += m;
      i += k;
    } else if (head != -128) {
      if (i >= in.size()) throw ImageError("PSD: damaged RLE data");
      const std::size_t m = std::min(static_cast<std::size_t>(1 - head), n - o);
      std::memset(out + o, in[i++], m);
      o += m;
    }
  }
}

// The rows of one channel, raw or PackBits.
class Plane {
 public:
  // Raw rows from `data`, which must hold them all.
  static Plane Raw(ByteView data, std::size_t rowBytes, int rows) {
    Plane p;
    p.rowBytes_ = rowBytes;
    p.data_ = data;
    p.start_.resize(static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) p.start_[y] = static_cast<std::size_t>(y) * rowBytes;
    return p;
  }
  // RLE rows whose byte counts are `counts` (big-endian 16-bit) and data
  // begins at `data`; `skip` bytes of other rows come first.
  static Plane Rle(ByteView counts, ByteView data, std::size_t skip, std::size_t rowBytes, int rows) {
    Plane p;
    p.rle_ = true;
    p.rowBytes_ = rowBytes;
    p.data_ = data;
    p.start_.resize(static_cast<std::size_t>(rows));
    p.len_.resize(static_cast<std::size_t>(rows));
    // The shortest PackBits form of a row: two bytes per 128.
    const std::size_t shortest = (rowBytes + 127) / 128 * 2;
    std::size_t pos = skip;
    for (int y = 0; y < rows; ++y) {
      const std::size_t len = static_cast<std::size_t>(counts[y * 2] << 8 | counts[y * 2 + 1]);
      if (len < shortest || pos > data.size() || len > data.size() - pos) throw ImageError("PSD: truncated RLE data");
      p.start_[y] = pos;
      p.len_[y] = static_cast<std::uint32_t>(len);
      pos += len;
    }
    p.end_ = pos;
    return p;
  }

  std::size_t End() const { return end_; }

  // Row y, 8 bits a pixel: 16-bit samples scaled, 1-bit pixels 0 (set) or 255.
  void Row8(int y, int width, int depth, std::vector<std::uint8_t>& scratch, std::uint8_t* out) const {
    const std::uint8_t* raw;
    if (rle_) {
      scratch.resize(rowBytes_);
      UnpackBits(data_.subspan(start_[y], len_[y]), scratch.data(), rowBytes_);
      raw = scratch.data();
    } else {
      raw = data_.data() + start_[y];
    }
    if (depth == 8) {
      std::memcpy(out, raw, static_cast<std::size_t>(width));
    } else if (depth == 16) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t v = static_cast<std::uint32_t>(raw[2 * x] << 8 | raw[2 * x + 1]);
        out[x] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
      }
    } else {
      for (int x = 0; x < width; ++x) out[x] = ((raw[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
    }
  }

 private:
  ByteView data_;
  bool rle_ = false;
  std::size_t rowBytes_ = 0, end_ = 0;
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> len_;
};

// The merged image's planes: colour channels, then alpha when used.
std::vector<Plane> MergedPlanes(ByteView data, const PsdInfo& info) {
  ByteReader r(data, "PSD");
  r.Seek(info.imagePos);
  const int compression = r.U16BE();
  const std::size_t rowBytes = info.RowBytes();
  const std::size_t rows = static_cast<std::size_t>(info.height);
  const int used = info.UsedChannels();
  std::vector<Plane> planes;
  if (compression == 0) {
    const std::size_t plane = rowBytes * rows;
    if (static_cast<std::uint64_t>(plane) * static_cast<std::uint64_t>(used) > r.Left()) r.Fail("truncated image data");
    for (int c = 0; c < used; ++c) planes.push_back(Plane::Raw(data.subspan(r.Pos() + c * plane, plane), rowBytes, info.height));
  } else if (compression == 1) {
    const std::size_t tableBytes = 2 * rows * static_cast<std::size_t>(info.channels);
    const ByteView table = r.Take(tableBytes);
    const ByteView body = data.subspan(r.Pos());
    std::size_t skip = 0;
    for (int c = 0; c < used; ++c) {
      planes.push_back(Plane::Rle(table.subspan(c * rows * 2, rows * 2), body, skip, rowBytes, info.height));
      skip = planes.back().End();
    }
  } else if (compression == 2 || compression == 3) {
    r.Fail("ZIP-compressed image data is not supported");
  } else {
    r.Fail("unknown compression " + std::to_string(compression));
  }
  return planes;
}

// Turns planes (colour channels, then alpha when `alpha`) into a picture.
Image Compose(const PsdInfo& info, const std::vector<Plane>& planes, bool alpha, ByteView resources) {
  const int w = info.width;
  std::array<std::uint32_t, 256> pal{};
  if (info.mode == kIndexed) {
    const std::uint8_t* c = info.colourData.data();
    for (int i = 0; i < 256; ++i) pal[i] = Argb(255, c[i], c[256 + i], c[512 + i]);
    const int t = TransparentIndex(resources);
    if (t >= 0 && t < 256) pal[t] &= 0x00FFFFFFu;
  }
  Image img(w, info.height);
  std::vector<std::vector<std::uint8_t>> rows(planes.size(), std::vector<std::uint8_t>(static_cast<std::size_t>(w)));
  std::vector<std::uint8_t> scratch;
  const int cc = info.colourChannels;
  for (int y = 0; y < info.height; ++y) {
    for (std::size_t k = 0; k < planes.size(); ++k) planes[k].Row8(y, w, info.depth, scratch, rows[k].data());
    std::uint8_t* out = img.Row(y);
    const std::uint8_t* a = alpha ? rows[cc].data() : nullptr;
    for (int x = 0; x < w; ++x, out += 4) {
      switch (info.mode) {
        case kIndexed: std::memcpy(out, &pal[rows[0][x]], 4); continue;
        case kRgb:
          out[0] = rows[2][x];
          out[1] = rows[1][x];
          out[2] = rows[0][x];
          break;
        case kCmyk: {
          // Stored inverted: 255 is no ink.
          const int k = rows[3][x];
          out[0] = static_cast<std::uint8_t>((rows[2][x] * k + 127) / 255);
          out[1] = static_cast<std::uint8_t>((rows[1][x] * k + 127) / 255);
          out[2] = static_cast<std::uint8_t>((rows[0][x] * k + 127) / 255);
          break;
        }
        default: out[0] = out[1] = out[2] = rows[0][x]; break;
      }
      out[3] = a ? a[x] : 255;
    }
  }
  return img;
}


// Takes merged colours back off the white they were put over.
void Unblend(Image& img) {
  std::uint8_t* p = img.Bits();
  for (std::size_t i = 0; i < img.ByteSize(); i += 4) {
    const int a = p[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const int v = (255 * (p[i + c] + a - 255) + a / 2) / a;
      p[i + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

// The single layer's pixels, when the file has one plain full-size layer.
std::optional<Image> SingleLayer(const PsdInfo& info) {
  if (info.layerCount != -1 && info.layerCount != 1) return std::nullopt;
  if (info.mode == kIndexed || info.mode == kBitmap) return std::nullopt;
  try {
    ByteReader r(info.layerInfo, "PSD layer");
    r.Skip(2);
    const std::int32_t top = static_cast<std::int32_t>(r.U32BE()), left = static_cast<std::int32_t>(r.U32BE());
    const std::int32_t bottom = static_cast<std::int32_t>(r.U32BE()), right = static_cast<std::int32_t>(r.U32BE());
    if (top != 0 || left != 0 || bottom != info.height || right != info.width) return std::nullopt;
    const int count = r.U16BE();
    std::vector<std::pair<int, std::uint32_t>> channels;
    for (int i = 0; i < count; ++i) {
      const int id = static_cast<std::int16_t>(r.U16BE());
      channels.emplace_back(id, r.U32BE());
    }
    const ByteView sig = r.Take(4), blend = r.Take(4);
    const int opacity = r.U8(), clipping = r.U8(), flags = r.U8();
    r.Skip(1);
    if (std::memcmp(sig.data(), "8BIM", 4) != 0 || std::memcmp(blend.data(), "norm", 4) != 0 || opacity != 255 ||
        clipping != 0 || (flags & 2) != 0)
      return std::nullopt;
    r.Skip(r.U32BE());

    const std::size_t rowBytes = info.RowBytes();
    const std::size_t rows = static_cast<std::size_t>(info.height);
    std::vector<std::optional<Plane>> byId(static_cast<std::size_t>(info.colourChannels) + 1);
    for (const auto& [id, length] : channels) {
      const ByteView chunk = r.Take(length);
      if (id < -1 || id >= info.colourChannels) continue;
      ByteReader c(chunk, "PSD layer");
      const int compression = c.U16BE();
      std::optional<Plane> plane;
      if (compression == 0) {
        plane = Plane::Raw(c.Take(rowBytes * rows), rowBytes, info.height);
      } else if (compression == 1) {
        const ByteView table = c.Take(rows * 2);
        plane = Plane::Rle(table, chunk.subspan(c.Pos()), 0, rowBytes, info.height);
      } else {
        return std::nullopt;
      }
      byId[id < 0 ? info.colourChannels : id] = std::move(plane);
    }
    std::vector<Plane> planes;
    for (auto& p : byId) {
      if (!p) return std::nullopt;
      planes.push_back(std::move(*p));
    }
    return Compose(info, planes, true, {});
  } catch (const ImageError&) {
    return std::nullopt;  // a damaged layer: the merged picture stands
  }
}

// Colours put over white are never darker than the white showing through;
// some writers (ImageMagick) store the merged colours as they are instead.
bool CouldBeOverWhite(const Image& img) {
  const std::uint8_t* p = img.Bits();
  for (std::size_t i = 0; i < img.ByteSize(); i += 4) {
    const int least = 255 - p[i + 3] - 1;
    if (p[i] < least || p[i + 1] < least || p[i + 2] < least) return false;
  }
  return true;
}

// The layer's pixels put over white give the merged picture.
bool LayerMatchesMerged(const Image& layer, const Image& merged) {
  const std::uint8_t* l = layer.Bits();
  const std::uint8_t* m = merged.Bits();
  for (std::size_t i = 0; i < layer.ByteSize(); i += 4) {
    const int a = l[i + 3];
    if (a != m[i + 3]) return false;
    for (int c = 0; c < 3; ++c)
      if (std::abs(OverWhite(l[i + c], a) - m[i + c]) > 1) return false;
  }
  return true;
}

// ---- writing ----

void PackBits(const std::uint8_t* p, std::size_t n, Bytes& out) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (run < 128 && i + run < n && p[i + run] == p[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    // A literal stretch, up to the next run of three.
    const std::size_t start = i;
    while (i < n && i - start < 128 && !(i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2])) ++i;
    out.push_back(static_cast<std::uint8_t>(i - start - 1));
    out.insert(out.end(), p + start, p + i);
  }
}

// PackBits rows of the given BGRA byte slots (one plane per slot), with the
// byte count of each row.
void EncodePlanes(const Image& img, const std::vector<int>& slots, std::vector<std::uint16_t>& counts, Bytes& body) {
  const int w = img.Width();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
  for (int slot : slots)
    for (int y = 0; y < img.Height(); ++y) {
      const std::uint8_t* in = img.Row(y) + slot;
      for (int x = 0; x < w; ++x) row[x] = in[x * 4];
      const std::size_t before = body.size();
      PackBits(row.data(), row.size(), body);
      counts.push_back(static_cast<std::uint16_t>(body.size() - before));
    }
}

}  // namespace

bool IsPsd(ByteView data) {
  return data.size() >= 26 && std::memcmp(data.data(), "8BPS", 4) == 0 && data[4] == 0 && (data[5] == 1 || data[5] == 2);
}

FileParams ReadPsdParams(ByteView data) { return ParamsOf(ParseInfo(data)); }

Image ReadPsd(ByteView data, FileParams* params) {
  const PsdInfo info = ParseInfo(data);
  const std::vector<Plane> planes = MergedPlanes(data, info);
  Image merged = Compose(info, planes, info.mergedAlpha, info.resources);
  if (info.mergedAlpha) {
    std::optional<Image> layer = SingleLayer(info);
    if (layer && (*layer == merged || LayerMatchesMerged(*layer, merged))) merged = std::move(*layer);
    else if (CouldBeOverWhite(merged)) Unblend(merged);
  }
  if (params) *params = ParamsOf(info);
  return merged;
}

Bytes WritePsd(const Image& image, const FileParams&) {
  if (image.Empty()) throw ImageError("PSD: empty picture");
  const int w = image.Width(), h = image.Height();
  if (w > kMaxPsdSide || h > kMaxPsdSide) throw ImageError("PSD: at most 30000 pixels a side");
  const bool alpha = image.HasAlpha();
  const int channels = alpha ? 4 : 3;

  ByteWriter out;
  out.Append(std::string("8BPS"));
  out.U16BE(1);
  for (int i = 0; i < 6; ++i) out.U8(0);
  out.U16BE(static_cast<std::uint16_t>(channels));
  out.U32BE(static_cast<std::uint32_t>(h));
  out.U32BE(static_cast<std::uint32_t>(w));
  out.U16BE(8);
  out.U16BE(kRgb);
  out.U32BE(0);  // colour mode data
  out.U32BE(0);  // image resources

  const std::vector<int> rgbSlots = {2, 1, 0};
  if (!alpha) {
    out.U32BE(0);  // layer and mask information
  } else {
    // One layer with the exact pixels; its channels: alpha (-1), red, green, blue.
    const std::vector<int> ids = {-1, 0, 1, 2};
    const std::vector<int> slots = {3, 2, 1, 0};
    std::vector<Bytes> channelData;
    for (int slot : slots) {
      std::vector<std::uint16_t> counts;
      Bytes body;
      EncodePlanes(image, {slot}, counts, body);
      ByteWriter c;
      c.U16BE(1);
      for (std::uint16_t n : counts) c.U16BE(n);
      c.Append(body);
      channelData.push_back(std::move(c.Out()));
    }
    ByteWriter info;
    info.U16BE(static_cast<std::uint16_t>(-1));  // one layer; the merged alpha is transparency
    info.U32BE(0);
    info.U32BE(0);
    info.U32BE(static_cast<std::uint32_t>(h));
    info.U32BE(static_cast<std::uint32_t>(w));
    info.U16BE(4);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      info.U16BE(static_cast<std::uint16_t>(ids[i]));
      info.U32BE(static_cast<std::uint32_t>(channelData[i].size()));
    }
    info.Append(std::string("8BIMnorm"));
    info.U8(255);  // opacity
    info.U8(0);    // clipping
    info.U8(0);    // flags: visible
    info.U8(0);
    const std::string name = "Layer 1";  // Pascal string padded to 4 bytes
    info.U32BE(8 + 8);
    info.U32BE(0);  // no mask
    info.U32BE(0);  // no blending ranges
    info.U8(static_cast<std::uint8_t>(name.size()));
    info.Append(name);
    for (const Bytes& c : channelData) info.Append(c);
    if (info.Size() & 1) info.U8(0);
    out.U32BE(static_cast<std::uint32_t>(4 + info.Size() + 4));
    out.U32BE(static_cast<std::uint32_t>(info.Size()));
    out.Append(info.Out());
    out.U32BE(0);  // global layer mask
  }

  // The merged picture; with alpha its colours are over white, as Photoshop stores them.
  Image onWhite;
  if (alpha) {
    onWhite = image;
    std::uint8_t* p = onWhite.Bits();
    for (std::size_t i = 0; i < onWhite.ByteSize(); i += 4)
      for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(OverWhite(p[i + c], p[i + 3]));
  }
  std::vector<std::uint16_t> counts;
  Bytes body;
  body.reserve(static_cast<std::size_t>(w) * h * channels / 2);
  std::vector<int> slots = rgbSlots;
  if (alpha) slots.push_back(3);
  EncodePlanes(alpha ? onWhite : image, slots, counts, body);
  out.U16BE(1);
  for (std::uint16_t n : counts) out.U16BE(n);
  out.Append(body);
  return std::move(out.Out());
}

}  // namespace vexa::img
