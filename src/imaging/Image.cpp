#include "imaging/Image.h"

#include <algorithm>
#include <cstring>

namespace vexa::img {

bool Image::SizeAllowed(std::int64_t w, std::int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide &&
         static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4 <= kMaxBytes;
}

std::string Image::SizeRefusal(std::int64_t w, std::int64_t h) {
  std::string text = "picture size ";
  text.append(std::to_string(w)).append(" x ").append(std::to_string(h)).append(" not allowed");
  if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide)
    text.append(": more than ").append(std::to_string(kMaxBytes >> 20)).append(" MB of pixels, too large to open");
  return text;
}

Image::Image(int width, int height, std::uint32_t argb) {
  if (width == 0 && height == 0) return;
  if (!SizeAllowed(width, height))
    throw ImageError(Image::SizeRefusal(width, height));
  width_ = width;
  height_ = height;
  data_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (argb) Fill(argb);
}

std::uint32_t Image::Pixel(int x, int y) const {
  std::uint32_t v;
  std::memcpy(&v, Row(y) + static_cast<std::size_t>(x) * 4, 4);
  return v;
}

void Image::SetPixel(int x, int y, std::uint32_t argb) {
  std::memcpy(Row(y) + static_cast<std::size_t>(x) * 4, &argb, 4);
}

void Image::Fill(std::uint32_t argb) {
  auto* p = reinterpret_cast<std::uint32_t*>(data_.data());
  std::fill(p, p + data_.size() / 4, argb);
}

bool Image::HasAlpha() const {
  // Whole pixels at a time: this runs before every save of a large picture.
  const std::size_t n = data_.size() / 4;
  const std::uint8_t* p = data_.data();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    if ((v & 0xFF000000u) != 0xFF000000u) return true;
  }
  return false;
}

bool Image::IsGrey() const {
  for (std::size_t i = 0; i < data_.size(); i += 4)
    if (data_[i] != data_[i + 1] || data_[i] != data_[i + 2]) return false;
  return true;
}

Image OnWhite(const Image& image) {
  Image out = image;
  std::uint8_t* p = out.Bits();
  for (std::size_t i = 0; i < out.ByteSize(); i += 4) {
    const int a = p[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) p[i + c] = OverWhite(p[i + c], a);
    p[i + 3] = 255;
  }
  return out;
}

void ByteReader::Fail(const std::string& why) const {
  throw ImageError(std::string(what_) + ": " + why);
}

void ByteReader::Seek(std::size_t pos) {
  if (pos > data_.size()) Fail("truncated file");
  pos_ = pos;
}

void ByteReader::Skip(std::size_t n) {
  if (n > Left()) Fail("truncated file");
  pos_ += n;
}

std::uint8_t ByteReader::U8() {
  if (Left() < 1) Fail("truncated file");
  return data_[pos_++];
}

std::uint16_t ByteReader::U16LE() {
  if (Left() < 2) Fail("truncated file");
  std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::uint32_t ByteReader::U32LE() {
  if (Left() < 4) Fail("truncated file");
  std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                    (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                    (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

std::uint16_t ByteReader::U16BE() {
  if (Left() < 2) Fail("truncated file");
  std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

std::uint32_t ByteReader::U32BE() {
  if (Left() < 4) Fail("truncated file");
  std::uint32_t v = (static_cast<std::uint32_t>(data_[pos_]) << 24) |
                    (static_cast<std::uint32_t>(data_[pos_ + 1]) << 16) |
                    (static_cast<std::uint32_t>(data_[pos_ + 2]) << 8) | static_cast<std::uint32_t>(data_[pos_ + 3]);
  pos_ += 4;
  return v;
}

ByteView ByteReader::Take(std::size_t n) {
  if (n > Left()) Fail("truncated file");
  ByteView v = data_.subspan(pos_, n);
  pos_ += n;
  return v;
}

void ByteWriter::U16LE(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v));
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32LE(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::U16BE(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
  out_.push_back(static_cast<std::uint8_t>(v));
}

void ByteWriter::U32BE(std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::Append(ByteView bytes) {
  const std::size_t at = out_.size();
  out_.resize(at + bytes.size());
  if (!bytes.empty()) std::memcpy(out_.data() + at, bytes.data(), bytes.size());
}

void ByteWriter::Append(const std::string& text) {
  Append(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ByteWriter::PatchU32LE(std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

void ByteWriter::PatchU32BE(std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace vexa::img
