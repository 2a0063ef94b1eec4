#include "ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <unistd.h>

namespace vexa::img::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static int counter = 0;
  path_ = fs::temp_directory_path() / ("vexa_img_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& p, const Bytes& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Image ScreenLike(int w, int h, bool withAlpha) {
  Image img(w, h, Argb(255, 240, 240, 240));
  std::mt19937 rng(1234);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = Argb(255, 240, 240, 240);
      if (y < h / 8) c = Argb(255, 30, 80, 160);                       // title bar
      else if (x < w / 5) c = Argb(255, 250, 250, 250);                // side panel
      else if (y > h * 3 / 4) c = Argb(255, x * 255 / w, y * 255 / h, 128);  // gradient band
      if ((y % 16) < 10 && (x % 9) < 5 && (y / 16) % 3 != 2 && x > w / 5 && y < h * 3 / 4 && y > h / 8)
        c = (rng() & 3) ? Argb(255, 20, 20, 20) : Argb(255, 200, 30, 30);  // text-like glyphs
      if (withAlpha) {
        if (x < w / 6 && y < h / 6) c = 0;                                        // transparent corner
        else if (y > h / 2 && y < h / 2 + h / 10) c = (c & 0x00FFFFFF) | 0x80000000u;  // half transparent
      }
      img.SetPixel(x, y, c);
    }
  return img;
}

Image FewColors(int w, int h, int colors) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int k = ((x / 7) + (y / 5) * 3) % colors;
      img.SetPixel(x, y, Argb(255, (k * 53) & 255, (k * 101 + 17) & 255, (k * 29 + 200) & 255));
    }
  return img;
}

Image BlackAndWhite(int w, int h) {
  Image img(w, h, Argb(255, 255, 255, 255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 3 + y / 2) % 3 == 0 || x == y) img.SetPixel(x, y, Argb(255, 0, 0, 0));
  return img;
}

Bytes ImageMagickWrite(const TempDir& dir, const Image& picture, const std::string& options,
                       const std::string& outName) {
  WriteFile(dir / "in.pam", ToPam(picture));
  RunCommand("/usr/bin/convert " + Quote(dir / "in.pam") + " " + options + Quote(dir / outName));
  return ReadFile(dir / outName);
}

void ExpectRefused(const std::function<void()>& read, const std::string& message) {
  try {
    read();
    ADD_FAILURE() << "accepted";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}

Bytes ToPam(const Image& img, bool withAlpha) {
  const bool alpha = withAlpha || img.HasAlpha();
  const std::string head =
      "P7\nWIDTH " + std::to_string(img.Width()) + "\nHEIGHT " + std::to_string(img.Height()) +
      (alpha ? "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" : "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n");
  Bytes out(head.begin(), head.end());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint32_t c = img.Pixel(x, y);
      out.insert(out.end(), {static_cast<std::uint8_t>(RedOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
                             static_cast<std::uint8_t>(BlueOf(c))});
      if (alpha) out.push_back(static_cast<std::uint8_t>(AlphaOf(c)));
    }
  return out;
}

std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 65536> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  int status = ::pclose(pipe.release());
  if (status != 0) throw std::runtime_error("command failed (" + std::to_string(status) + "): " + command);
  return out;
}

std::string Quote(const fs::path& p) {
  std::string quoted(1, '\'');
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

void ExpectSamePixels(const Image& got, const Image& want) {
  ASSERT_EQ(got.Width(), want.Width());
  ASSERT_EQ(got.Height(), want.Height());
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x) ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << "at " << x << "," << y;
}

namespace {

// A PAM (P7) stream with RGB or RGB_ALPHA into an Image.
Image FromPam(const std::string& data) {
  std::istringstream in(data);
  std::string tok;
  int w = 0, h = 0, depth = 0, maxval = 0;
  in >> tok;
  if (tok != "P7") throw std::runtime_error("not a PAM stream");
  while (in >> tok && tok != "ENDHDR") {
    if (tok == "WIDTH") in >> w;
    else if (tok == "HEIGHT") in >> h;
    else if (tok == "DEPTH") in >> depth;
    else if (tok == "MAXVAL") in >> maxval;
    else if (tok == "TUPLTYPE") in >> tok;
  }
  in.get();
  if (maxval != 255 || depth < 1 || depth > 4) throw std::runtime_error("unexpected PAM layout");
  Image img(w, h);
  std::string px((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (px.size() < static_cast<std::size_t>(w) * h * depth) throw std::runtime_error("short PAM data");
  const auto* p = reinterpret_cast<const unsigned char*>(px.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += depth) {
      int r, g, b, a = 255;
      if (depth <= 2) {
        r = g = b = p[0];
        if (depth == 2) a = p[1];
      } else {
        r = p[0];
        g = p[1];
        b = p[2];
        if (depth == 4) a = p[3];
      }
      img.SetPixel(x, y, Argb(a, r, g, b));
    }
  return img;
}
}  // namespace

Image ReadWithImageMagick(const fs::path& file, int frame) {
  // The real ImageMagick: a stand-in earlier in PATH may flatten transparency.
  return FromPam(RunCommand("/usr/bin/convert " + Quote(file.string() + "[" + std::to_string(frame) + "]") +
                            " -depth 8 -type TrueColorAlpha pam:- 2>/dev/null"));
}

Image RenderWithGhostscript(const fs::path& file, int dpi) {
  return FromPam(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                            " -sOutputFile=- " + Quote(file) + " 2>/dev/null | /usr/bin/convert ppm:- pam:-"));
}

Image RenderWithPoppler(const fs::path& file, int dpi) {
  return FromPam(RunCommand("pdftoppm -r " + std::to_string(dpi) + " -singlefile " + Quote(file) +
                            " 2>/dev/null | /usr/bin/convert ppm:- pam:-"));
}

int MaxChannelDiff(const Image& a, const Image& b, bool ignoreAlpha) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    throw std::runtime_error("sizes differ: " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) +
                             " vs " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()));
  int worst = 0;
  for (std::size_t i = 0; i < a.ByteSize(); ++i) {
    if (ignoreAlpha && i % 4 == 3) continue;
    int d = std::abs(int(a.Bits()[i]) - int(b.Bits()[i]));
    if (d > worst) worst = d;
  }
  return worst;
}

}  // namespace vexa::img::test
