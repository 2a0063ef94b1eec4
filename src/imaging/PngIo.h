// What the PNG reader, writer and thumbnail maker hand libpng: its error and
// data callbacks over memory. Internal to the image library.
#pragma once
#include <png.h>

#include <csetjmp>
#include <cstddef>

#include "imaging/Image.h"

namespace vexa::img {

// libpng reports through longjmp; the message is kept here and thrown as an
// ImageError once control is back in C++ frames.
struct PngIo {
  std::jmp_buf jump;
  char message[200] = "damaged PNG file";
  ByteView input;
  std::size_t readPos = 0;
  Bytes* output = nullptr;
};

void PngOnError(png_structp png, png_const_charp msg);
void PngOnWarning(png_structp png, png_const_charp msg);
void PngReadBytes(png_structp png, png_bytep out, png_size_t n);
void PngWriteBytes(png_structp png, png_bytep data, png_size_t n);
void PngFlush(png_structp png);

}  // namespace vexa::img
