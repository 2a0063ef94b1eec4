#include "imaging/PnmCodec.h"

#include <algorithm>
#include <cstring>

#include "imaging/Quantize.h"

namespace vexa::img {

namespace {

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Fail(const std::string& why) { throw ImageError("PNM: " + why); }

// Header and ASCII raster tokens: numbers between whitespace and comments.
class Scanner {
 public:
  explicit Scanner(ByteView data, std::size_t pos = 0) : data_(data), pos_(pos) {}
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  std::uint8_t Peek() const { return data_[pos_]; }
  std::uint8_t Next() { return data_[pos_++]; }

  void SkipSpace() {
    while (pos_ < data_.size()) {
      if (IsSpace(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  std::uint32_t Number(const char* what) {
    SkipSpace();
    if (AtEnd()) Fail(std::string("truncated file (") + what + ")");
    if (!IsDigit(Peek())) Fail(std::string("bad ") + what);
    std::uint64_t v = 0;
    while (!AtEnd() && IsDigit(Peek())) {
      v = v * 10 + (Next() - '0');
      if (v > 0x7FFFFFFF) Fail(std::string(what) + " too large");
    }
    return static_cast<std::uint32_t>(v);
  }

  // The rest of the line, without the line end.
  std::string Line() {
    std::string s;
    while (!AtEnd() && Peek() != '\n' && Peek() != '\r') s.push_back(static_cast<char>(Next()));
    return s;
  }

  std::string Word() {
    std::string s;
    while (!AtEnd() && !IsSpace(Peek())) s.push_back(static_cast<char>(Next()));
    return s;
  }

 private:
  ByteView data_;
  std::size_t pos_;
};

enum class Tuple { Grey, GreyAlpha, Rgb, RgbAlpha };

int TupleSamples(Tuple t) { return t == Tuple::Grey ? 1 : t == Tuple::GreyAlpha ? 2 : t == Tuple::Rgb ? 3 : 4; }

struct PnmHeader {
  int kind = 0;  // 1..7, the digit of the magic number
  int width = 0, height = 0;
  std::uint32_t maxval = 1;
  int depth = 1;  // samples per pixel in the file
  Tuple tuple = Tuple::Grey;
  bool blackAndWhite = false;  // PAM BLACKANDWHITE tuples
  std::size_t dataStart = 0;

  bool Ascii() const { return kind <= 3; }
  bool Bitmap() const { return kind == 1 || kind == 4; }
};

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsSpace(static_cast<std::uint8_t>(s[b]))) ++b;
  while (e > b && IsSpace(static_cast<std::uint8_t>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

void ParsePamHeader(Scanner& s, PnmHeader& h) {
  bool gotWidth = false, gotHeight = false, gotDepth = false, gotMaxval = false;
  std::string tupleType;
  for (;;) {
    s.SkipSpace();
    if (s.AtEnd()) Fail("truncated header");
    const std::string key = s.Word();
    if (key == "ENDHDR") {
      s.Line();
      if (s.AtEnd()) Fail("truncated file");
      if (s.Next() == '\r' && !s.AtEnd() && s.Peek() == '\n') s.Next();
      break;
    }
    if (key == "WIDTH") {
      h.width = static_cast<int>(s.Number("width"));
      gotWidth = true;
    } else if (key == "HEIGHT") {
      h.height = static_cast<int>(s.Number("height"));
      gotHeight = true;
    } else if (key == "DEPTH") {
      h.depth = static_cast<int>(s.Number("depth"));
      gotDepth = true;
    } else if (key == "MAXVAL") {
      h.maxval = s.Number("maxval");
      gotMaxval = true;
    } else if (key == "TUPLTYPE") {
      // Several TUPLTYPE lines are joined with a space.
      const std::string t = Trim(s.Line());
      tupleType += (tupleType.empty() || t.empty() ? "" : " ") + t;
    } else {
      s.Line();  // an unknown header line
    }
  }
  if (!gotWidth || !gotHeight || !gotDepth || !gotMaxval) Fail("PAM header without WIDTH, HEIGHT, DEPTH or MAXVAL");
  if (h.depth < 1 || h.depth > 16) Fail("unsupported PAM depth " + std::to_string(h.depth));

  struct Known {
    const char* name;
    Tuple tuple;
    int depth;
    bool bw;
  };
  static constexpr Known kKnown[] = {
      {"BLACKANDWHITE", Tuple::Grey, 1, true},           {"GRAYSCALE", Tuple::Grey, 1, false},
      {"RGB", Tuple::Rgb, 3, false},                      {"BLACKANDWHITE_ALPHA", Tuple::GreyAlpha, 2, true},
      {"GRAYSCALE_ALPHA", Tuple::GreyAlpha, 2, false},    {"RGB_ALPHA", Tuple::RgbAlpha, 4, false},
  };
  if (tupleType.empty()) {
    if (h.depth > 4) Fail("PAM depth " + std::to_string(h.depth) + " without a tuple type");
    static constexpr Tuple kByDepth[] = {Tuple::Grey, Tuple::GreyAlpha, Tuple::Rgb, Tuple::RgbAlpha};
    h.tuple = kByDepth[h.depth - 1];
    return;
  }
  for (const Known& k : kKnown) {
    if (tupleType != k.name) continue;
    if (h.depth < k.depth) Fail("PAM depth " + std::to_string(h.depth) + " too small for " + tupleType);
    h.tuple = k.tuple;
    h.blackAndWhite = k.bw;
    return;
  }
  Fail("unsupported PAM tuple type " + tupleType);
}

PnmHeader ParseHeader(ByteView data) {
  if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '7' || !IsSpace(data[2]))
    Fail("not a PBM, PGM, PPM or PAM file");
  PnmHeader h;
  h.kind = data[1] - '0';
  Scanner s(data, 2);
  if (h.kind == 7) {
    ParsePamHeader(s, h);
  } else {
    h.width = static_cast<int>(s.Number("width"));
    h.height = static_cast<int>(s.Number("height"));
    if (!h.Bitmap()) h.maxval = s.Number("maxval");
    h.depth = (h.kind == 3 || h.kind == 6) ? 3 : 1;
    h.tuple = h.depth == 3 ? Tuple::Rgb : Tuple::Grey;
    if (!h.Ascii()) {
      // Exactly one whitespace byte before the raster.
      if (s.AtEnd()) Fail("truncated file");
      if (!IsSpace(s.Next())) Fail("bad header");
    }
  }
  h.dataStart = s.Pos();
  if (h.maxval < 1 || h.maxval > 65535) Fail("bad maxval " + std::to_string(h.maxval));
  if (!Image::SizeAllowed(h.width, h.height))
    Fail(Image::SizeRefusal(h.width, h.height));

  // Refuse a picture the data cannot hold before allocating it.
  const std::uint64_t w = static_cast<std::uint64_t>(h.width), rows = static_cast<std::uint64_t>(h.height);
  const std::uint64_t samples = w * rows * static_cast<std::uint64_t>(h.depth);
  const std::uint64_t left = data.size() - h.dataStart;
  std::uint64_t needed;
  if (h.kind == 4) needed = (w + 7) / 8 * rows;
  else if (h.kind == 1) needed = samples;      // one digit a pixel, separators optional
  else if (h.Ascii()) needed = samples * 2 - 1;  // a digit and a separator a sample
  else needed = samples * (h.maxval > 255 ? 2 : 1);
  if (needed > left) Fail("truncated file");
  return h;
}

FileParams ParamsOf(const PnmHeader& h) {
  FileParams p;
  p.FileType = ftPXM;
  p.Width = h.width;
  p.Height = h.height;
  p.BitsPerSample = h.Bitmap() || h.blackAndWhite ? 1 : h.maxval > 255 ? 16 : 8;
  p.SamplesPerPixel = h.tuple == Tuple::Grey ? 1 : h.tuple == Tuple::Rgb ? 3 : 4;
  return p;
}

void StorePixel(std::uint8_t* out, Tuple tuple, const std::uint8_t* v) {
  switch (tuple) {
    case Tuple::Grey:
      out[0] = out[1] = out[2] = v[0];
      out[3] = 255;
      break;
    case Tuple::GreyAlpha:
      out[0] = out[1] = out[2] = v[0];
      out[3] = v[1];
      break;
    case Tuple::Rgb:
    case Tuple::RgbAlpha:
      out[0] = v[2];
      out[1] = v[1];
      out[2] = v[0];
      out[3] = tuple == Tuple::RgbAlpha ? v[3] : 255;
      break;
  }
}

template <bool Wide>
void DecodeBinary(const std::uint8_t* p, const PnmHeader& h, const std::uint8_t* scale, Image& img) {
  const std::size_t skip = static_cast<std::size_t>(h.depth - TupleSamples(h.tuple)) * (Wide ? 2 : 1);
  auto sample = [&p, &h, scale]() {
    std::uint32_t v;
    if constexpr (Wide) {
      v = static_cast<std::uint32_t>(p[0] << 8 | p[1]);
      p += 2;
    } else {
      v = *p++;
    }
    return scale[std::min(v, h.maxval)];
  };
  for (int y = 0; y < h.height; ++y) {
    std::uint8_t* out = img.Row(y);
    for (int x = 0; x < h.width; ++x, out += 4) {
      switch (h.tuple) {
        case Tuple::Grey:
          out[0] = out[1] = out[2] = sample();
          out[3] = 255;
          break;
        case Tuple::GreyAlpha:
          out[0] = out[1] = out[2] = sample();
          out[3] = sample();
          break;
        case Tuple::Rgb:
        case Tuple::RgbAlpha:
          out[2] = sample();
          out[1] = sample();
          out[0] = sample();
          out[3] = h.tuple == Tuple::RgbAlpha ? sample() : 255;
          break;
      }
      p += skip;  // extra PAM planes
    }
  }
}

Image Decode(ByteView data, const PnmHeader& h) {
  Image img(h.width, h.height);
  const int w = h.width, depth = h.depth;

  if (h.Bitmap()) {
    // PBM: 1 is black.
    if (h.kind == 4) {
      const std::size_t rowBytes = (static_cast<std::size_t>(w) + 7) / 8;
      const std::uint8_t* p = data.data() + h.dataStart;
      for (int y = 0; y < h.height; ++y, p += rowBytes) {
        std::uint8_t* out = img.Row(y);
        for (int x = 0; x < w; ++x, out += 4) {
          const std::uint8_t v = ((p[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
          out[0] = out[1] = out[2] = v;
          out[3] = 255;
        }
      }
    } else {
      Scanner s(data, h.dataStart);
      for (int y = 0; y < h.height; ++y) {
        std::uint8_t* out = img.Row(y);
        for (int x = 0; x < w; ++x, out += 4) {
          s.SkipSpace();
          if (s.AtEnd()) Fail("truncated file");
          const std::uint8_t c = s.Next();
          if (c != '0' && c != '1') Fail("bad bitmap digit");
          out[0] = out[1] = out[2] = c == '1' ? 0 : 255;
          out[3] = 255;
        }
      }
    }
    return img;
  }

  std::vector<std::uint8_t> scale(h.maxval + 1);
  for (std::uint32_t v = 0; v <= h.maxval; ++v)
    scale[v] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + h.maxval / 2) / h.maxval);
  if (h.Ascii()) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(depth));
    Scanner s(data, h.dataStart);
    for (int y = 0; y < h.height; ++y) {
      std::uint8_t* out = img.Row(y);
      for (int x = 0; x < w; ++x, out += 4) {
        for (int c = 0; c < depth; ++c) px[c] = scale[std::min(s.Number("sample"), h.maxval)];
        StorePixel(out, h.tuple, px.data());
      }
    }
    return img;
  }

  if (h.maxval > 255) DecodeBinary<true>(data.data() + h.dataStart, h, scale.data(), img);
  else DecodeBinary<false>(data.data() + h.dataStart, h, scale.data(), img);
  return img;
}


bool OnlyBlackAndWhite(const Image& image) {
  const std::uint8_t* p = image.Bits();
  for (std::size_t i = 0; i < image.ByteSize(); i += 4) {
    const int v = p[i];
    if ((v != 0 && v != 255) || p[i + 1] != v || p[i + 2] != v) return false;
  }
  return true;
}

}  // namespace

bool IsPnm(ByteView data) {
  return data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' && IsSpace(data[2]);
}

FileParams ReadPnmParams(ByteView data) { return ParamsOf(ParseHeader(data)); }

Image ReadPnm(ByteView data, FileParams* params) {
  const PnmHeader h = ParseHeader(data);
  Image img = Decode(data, h);
  if (params) *params = ParamsOf(h);
  return img;
}

Bytes WritePnm(const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("PNM: empty picture");
  const bool alpha = image.HasAlpha();
  const Image flat = alpha ? OnWhite(image) : Image();
  const Image& pic = alpha ? flat : image;
  const int w = pic.Width(), h = pic.Height();

  ByteWriter out;
  const std::string size = std::to_string(w) + " " + std::to_string(h) + "\n";
  const bool blackAndWhite = OnlyBlackAndWhite(pic);
  if (params.BitsPerSample == 1 || blackAndWhite) {
    const std::size_t rowBytes = (static_cast<std::size_t>(w) + 7) / 8;
    IndexedImage mapped;
    const bool dither = !blackAndWhite;
    if (dither) mapped = MapToPalette(pic, {0xFF000000u, 0xFFFFFFFFu}, true);
    if (dither && mapped.Indices.size() != static_cast<std::size_t>(w) * h)
      throw ImageError("PNM: black and white reduction failed");
    out.Append("P4\n" + size);
    Bytes& b = out.Out();
    const std::size_t start = b.size();
    b.resize(start + rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = b.data() + start + rowBytes * y;
      const std::uint8_t* in = pic.Row(y);
      const std::uint8_t* idx = dither ? mapped.Indices.data() + static_cast<std::size_t>(y) * w : nullptr;
      for (int x = 0; x < w; ++x) {
        const bool black = dither ? idx[x] == 0 : in[x * 4] == 0;
        if (black) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
    }
  } else if (pic.IsGrey()) {
    out.Append("P5\n" + size + "255\n");
    Bytes& b = out.Out();
    const std::size_t start = b.size();
    b.resize(start + static_cast<std::size_t>(w) * h);
    std::uint8_t* o = b.data() + start;
    const std::uint8_t* in = pic.Bits();
    for (std::size_t i = 0; i < pic.ByteSize(); i += 4) *o++ = in[i];
  } else {
    out.Append("P6\n" + size + "255\n");
    Bytes& b = out.Out();
    const std::size_t start = b.size();
    b.resize(start + static_cast<std::size_t>(w) * h * 3);
    std::uint8_t* o = b.data() + start;
    const std::uint8_t* in = pic.Bits();
    for (std::size_t i = 0; i < pic.ByteSize(); i += 4, o += 3) {
      o[0] = in[i + 2];
      o[1] = in[i + 1];
      o[2] = in[i];
    }
  }
  return std::move(out.Out());
}

}  // namespace vexa::img
