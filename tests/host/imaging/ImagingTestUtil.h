// Shared by the image-library tests: scratch files, test pictures and the
// independent readers (ImageMagick, Ghostscript, poppler) run as programs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "imaging/Image.h"

namespace vexa::img::test {

// A folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& p, const Bytes& data);
Bytes ReadFile(const std::filesystem::path& p);

// A screen-like test picture: flat areas, text-like edges, a gradient band
// and, with alpha, a transparent corner and a half-transparent band.
Image ScreenLike(int w, int h, bool withAlpha = false);
// A picture of at most `colors` distinct opaque colours.
Image FewColors(int w, int h, int colors);

// A black-and-white pattern with a diagonal, for the 1-bit forms.
Image BlackAndWhite(int w, int h);

// `picture` converted by ImageMagick: `options` go before the output name
// (a format prefix such as "BMP:" may end them); the file's bytes come back.
Bytes ImageMagickWrite(const TempDir& dir, const Image& picture, const std::string& options,
                       const std::string& outName);

// `read` must throw an ImageError whose message contains `message`.
void ExpectRefused(const std::function<void()>& read, const std::string& message);

// A picture as a PAM file for ImageMagick to convert: RGB when opaque (so
// that ImageMagick writes no alpha) unless withAlpha.
Bytes ToPam(const Image& img, bool withAlpha = false);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& p);
// Pixel by pixel, naming the first that differs.
void ExpectSamePixels(const Image& got, const Image& want);

// Runs a shell command; its standard output, or throws when it fails.
std::string RunCommand(const std::string& command);
// Reads `file` (frame `frame`) with ImageMagick into an Image (8 bits, RGBA).
Image ReadWithImageMagick(const std::filesystem::path& file, int frame = 0);
// Renders a PostScript or PDF page at `dpi` into an opaque Image.
Image RenderWithGhostscript(const std::filesystem::path& file, int dpi = 72);
Image RenderWithPoppler(const std::filesystem::path& file, int dpi = 72);

// Largest difference of one channel between two pictures of the same size
// (throws when sizes differ); alpha compared too unless ignoreAlpha.
int MaxChannelDiff(const Image& a, const Image& b, bool ignoreAlpha = false);

}  // namespace vexa::img::test
