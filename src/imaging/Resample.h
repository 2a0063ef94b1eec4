// Scaling and quarter-turn rotation of pictures.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

enum class ResampleFilter { Nearest, Linear, Lanczos3 };

// A newWidth x newHeight copy of `src`. Linear and Lanczos3 are separable
// filters whose kernel is widened by the reduction factor when shrinking;
// colours are filtered premultiplied by alpha, so transparent pixels lend
// no colour to their neighbours. Nearest picks one source pixel per pixel.
// The same size gives an exact copy. Throws ImageError for an empty source,
// a side of 0 or less, or a result larger than Image allows.
Image Resample(const Image& src, int newWidth, int newHeight, ResampleFilter filter);

// To the given width (or height), the other side in proportion, rounded to
// nearest (halves up) and at least 1.
Image ResampleToWidth(const Image& src, int width, ResampleFilter filter);
Image ResampleToHeight(const Image& src, int height, ResampleFilter filter);

// A quarter turn clockwise (-90 degrees): W x H becomes H x W, and the
// source's top-left pixel lands at the top-right.
Image RotateMinus90(const Image& src);
// A quarter turn counter-clockwise: the source's top-left lands at the bottom-left.
Image Rotate90(const Image& src);

}  // namespace vexa::img
