// Encode times and sizes of every writer, and the resampling filters, on
// screen-like pictures of 1920 x 1080 and 3840 x 2160.
//   imaging_bench [benchmark options]     run the benchmarks
//   imaging_bench --dump-ppm DIR          write the pictures for the reference tools
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <map>

#include "ImagingTestUtil.h"
#include "imaging/ImageFiles.h"
#include "imaging/Resample.h"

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

void LanczosTo(benchmark::State& state, int fromHeight, int toWidth, int toHeight) {
  const Image& pic = Picture(fromHeight);
  for (auto _ : state) benchmark::DoNotOptimize(Resample(pic, toWidth, toHeight, ResampleFilter::Lanczos3).Bits());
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
  benchmark::RegisterBenchmark("lanczos/1080p_to_150", [](benchmark::State& s) { LanczosTo(s, 1080, 150, 84); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lanczos/4k_to_1080p", [](benchmark::State& s) { LanczosTo(s, 2160, 1920, 1080); })
      ->Unit(benchmark::kMillisecond);
}

void DumpPpm(const std::string& dir) {
  for (int h : {1080, 2160}) {
    const Image& pic = Picture(h);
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
    test::WriteFile(dir + "/screen" + std::to_string(h) + ".ppm", out);
  }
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
