// Encode times and sizes of every writer, the resampling filters, the
// thumbnails of ten 4K captures and the magic wand, on screen-like pictures
// of 1920 x 1080 and 3840 x 2160.
//   imaging_bench [benchmark options]     run the benchmarks
//   imaging_bench --dump-ppm DIR          write the pictures for the reference tools
//                                         (and the ten captures, capture0.jpg .. capture9.png)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "ImagingTestUtil.h"
#include "core/Parallel.h"
#include "imaging/ImageFiles.h"
#include "imaging/Resample.h"
#include "imaging/Selection.h"
#include "imaging/Thumbnail.h"

using namespace vexa::img;

namespace {

const Image& Picture(int height) {
  static std::map<int, Image> cache;
  auto it = cache.find(height);
  if (it == cache.end()) it = cache.emplace(height, test::ScreenLike(height * 16 / 9, height)).first;
  return it->second;
}

void Encode(benchmark::State& state, TImageFileType type) {
  const Image& pic = Picture(static_cast<int>(state.range(0)));
  FileParams params;
  params.JpegQuality = 80;
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes out = WriteImageData(pic, params, type);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

// A photo-like picture: smooth shapes and shading under a little sensor
// noise, the kind of picture where PNG's filter choice matters most.
Image PhotoLike(int w, int h) {
  Image img(w, h);
  std::uint32_t seed = 12345;
  auto noise = [&] { return static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 29) - 4; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      const double sky = 1.0 - v;
      const double hill = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * std::sin(9.0 * v)) * std::cos(4.0 * v - 3.0 * u);
      const double blob = std::exp(-((u - 0.62) * (u - 0.62) + (v - 0.4) * (v - 0.4)) * 18.0);
      const double texture = 0.5 + 0.5 * std::sin(80.0 * u + 13.0 * std::sin(40.0 * v)) * std::sin(55.0 * v);
      auto clamp = [](double c) { return c < 0 ? 0 : c > 255 ? 255 : static_cast<int>(c); };
      const int r = clamp(60 + 120 * hill + 70 * blob + 20 * texture * v + noise());
      const int g = clamp(80 + 90 * sky + 50 * hill * v + 15 * texture + noise());
      const int b = clamp(40 + 170 * sky * (1 - blob) + 25 * texture * (1 - v) + noise());
      img.SetPixel(x, y, Argb(255, r, g, b));
    }
  return img;
}

const Image& Photo(int height) {
  static std::map<int, Image> cache;
  auto it = cache.find(height);
  if (it == cache.end()) it = cache.emplace(height, PhotoLike(height * 16 / 9, height)).first;
  return it->second;
}

// PNG on screens and photos, on every processor or on one; run.sh sets
// these against pnmtopng on the same pictures.
void EncodePng(benchmark::State& state, bool photo, bool oneCore) {
  const int height = static_cast<int>(state.range(0));
  const Image& pic = photo ? Photo(height) : Picture(height);
  vexa::SetProcessorCount(oneCore ? 1 : 0);
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes out = WriteImageData(pic, FileParams(), ftPNG);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  vexa::SetProcessorCount(0);
  state.counters["bytes"] = static_cast<double>(size);
}

void LanczosTo(benchmark::State& state, int fromHeight, int toWidth, int toHeight) {
  const Image& pic = Picture(fromHeight);
  for (auto _ : state) benchmark::DoNotOptimize(Resample(pic, toWidth, toHeight, ResampleFilter::Lanczos3).Bits());
}

constexpr int kCaptures = 10;

std::string CaptureName(TImageFileType type, int i) {
  return "capture" + std::to_string(i) + (type == ftJPEG ? ".jpg" : ".png");
}

// A 4K capture as saved: JPEG quality 80 or PNG.
const Bytes& CaptureData(TImageFileType type) {
  static std::map<TImageFileType, Bytes> cache;
  auto it = cache.find(type);
  if (it == cache.end()) {
    FileParams params;
    params.JpegQuality = 80;
    it = cache.emplace(type, WriteImageData(Picture(2160), params, type)).first;
  }
  return it->second;
}

// Ten 4K captures as files, written once per format.
const std::filesystem::path& CaptureFiles(TImageFileType type) {
  static test::TempDir dir;
  static std::map<TImageFileType, bool> written;
  if (!written[type]) {
    for (int i = 0; i < kCaptures; ++i) test::WriteFile(dir / CaptureName(type, i), CaptureData(type));
    written[type] = true;
  }
  return dir.Path();
}

// The whole file in one read, as the strip reads it.
Bytes ReadWhole(const std::filesystem::path& path) {
  Bytes data(static_cast<std::size_t>(std::filesystem::file_size(path)));
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path.string());
  const std::size_t got = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  if (got != data.size()) throw std::runtime_error("short read " + path.string());
  return data;
}

// What filling the thumbnail strip does: each worker takes the next file,
// reads it and makes its 150 x 150 thumbnail.
void Thumbnails(benchmark::State& state, TImageFileType type) {
  const std::filesystem::path& dir = CaptureFiles(type);
  const int workers = std::min(kCaptures, vexa::ProcessorCount());
  for (auto _ : state) {
    std::vector<Image> thumbs(kCaptures);
    std::atomic<int> next{0};
    vexa::RunParallel(workers, [&](int) {
      for (int i; (i = next++) < kCaptures;) {
        const Bytes data = ReadWhole(dir / CaptureName(type, i));
        thumbs[static_cast<std::size_t>(i)] = MakeThumbnail(data, 150, 150, type);
      }
    });
    benchmark::DoNotOptimize(thumbs.data());
  }
}

// The magic wand on the 4K picture, as the selection screen runs it. The
// seeds and the tolerance are repeated in run.sh for ImageMagick's flood fill.
constexpr int kWandTolerance = 15;
constexpr int kFlatX = 1920, kFlatY = 1082;   // the background: about half the picture
constexpr int kGlyphX = 1920, kGlyphY = 1080;  // one pixel of a glyph: a handful of pixels

void Wand(benchmark::State& state, int x, int y, bool connected) {
  const Image& pic = Picture(2160);
  Selection sel;
  sel.Reset(pic.Width(), pic.Height());
  for (auto _ : state) {
    sel.SelectMagicWand(pic, x, y, kWandTolerance, connected);
    benchmark::DoNotOptimize(sel.Mask().data());
  }
  state.counters["pixels"] = static_cast<double>(std::count(sel.Mask().begin(), sel.Mask().end(), 255));
}

void RegisterAll() {
  const std::pair<const char*, TImageFileType> formats[] = {
      {"jpeg", ftJPEG}, {"png", ftPNG}, {"gif", ftGIF}, {"bmp", ftBMP}, {"tiff", ftTIFF}, {"pcx", ftPCX},
      {"tga", ftTGA},   {"pxm", ftPXM}, {"psd", ftPSD}, {"dcx", ftDCX}, {"ps", ftPS},     {"pdf", ftPDF},
      {"ico", ftICO}};
  for (const auto& [name, type] : formats)
    benchmark::RegisterBenchmark((std::string("encode/") + name).c_str(),
                                 [type = type](benchmark::State& s) { Encode(s, type); })
        ->Arg(1080)
        ->Arg(2160)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  for (bool photo : {false, true})
    for (bool oneCore : {false, true})
      benchmark::RegisterBenchmark(
          (std::string("png/") + (photo ? "photo" : "screen") + (oneCore ? "_1core" : "_allcores")).c_str(),
          [photo, oneCore](benchmark::State& s) { EncodePng(s, photo, oneCore); })
          ->Arg(1080)
          ->Arg(2160)
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
  benchmark::RegisterBenchmark("lanczos/1080p_to_150", [](benchmark::State& s) { LanczosTo(s, 1080, 150, 84); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lanczos/4k_to_1080p", [](benchmark::State& s) { LanczosTo(s, 2160, 1920, 1080); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("thumbnails/10x4k_jpeg", [](benchmark::State& s) { Thumbnails(s, ftJPEG); })
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
  benchmark::RegisterBenchmark("thumbnails/10x4k_png", [](benchmark::State& s) { Thumbnails(s, ftPNG); })
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
  benchmark::RegisterBenchmark("wand/4k_flat_connected", [](benchmark::State& s) { Wand(s, kFlatX, kFlatY, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("wand/4k_glyph_connected", [](benchmark::State& s) { Wand(s, kGlyphX, kGlyphY, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("wand/4k_flat_global", [](benchmark::State& s) { Wand(s, kFlatX, kFlatY, false); })
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}

void DumpPpm(const std::string& dir) {
  for (int h : {1080, 2160})
    for (bool photo : {false, true}) {
      const Image& pic = photo ? Photo(h) : Picture(h);
      std::string header = "P6\n" + std::to_string(pic.Width()) + " " + std::to_string(pic.Height()) + "\n255\n";
      Bytes out(header.begin(), header.end());
      out.reserve(out.size() + static_cast<std::size_t>(pic.Width()) * pic.Height() * 3);
      for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x) {
          const auto c = pic.Pixel(x, y);
          out.push_back(static_cast<std::uint8_t>(RedOf(c)));
          out.push_back(static_cast<std::uint8_t>(GreenOf(c)));
          out.push_back(static_cast<std::uint8_t>(BlueOf(c)));
        }
      test::WriteFile(dir + (photo ? "/photo" : "/screen") + std::to_string(h) + ".ppm", out);
    }
  for (TImageFileType type : {ftJPEG, ftPNG})
    for (int i = 0; i < kCaptures; ++i) test::WriteFile(dir + "/" + CaptureName(type, i), CaptureData(type));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump-ppm") == 0) {
    DumpPpm(argv[2]);
    return 0;
  }
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
