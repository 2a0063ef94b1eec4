#include "imaging/PngIo.h"

#include <cstdio>
#include <cstring>

namespace vexa::img {

void PngOnError(png_structp png, png_const_charp msg) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "PNG: %s", msg ? msg : "error");
  std::longjmp(io->jump, 1);
}

void PngOnWarning(png_structp, png_const_charp) {}

void PngReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (n > io->input.size() - io->readPos) png_error(png, "truncated file");
  std::memcpy(out, io->input.data() + io->readPos, n);
  io->readPos += n;
}

void PngWriteBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  io->output->insert(io->output->end(), data, data + n);
}

void PngFlush(png_structp) {}

}  // namespace vexa::img
