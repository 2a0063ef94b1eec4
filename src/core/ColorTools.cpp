#include "core/ColorTools.h"

#include <cmath>

namespace vexa {

ColorRef BlendColor(ColorRef from, ColorRef to, int num, int den) {
  if (den == 0) return to;
  if (num == 0) return from;
  auto channel = [&](int a, int b) {
    double v = std::nearbyint(a + (b - a) * static_cast<double>(num) / den);
    if (!(v >= 0.0 && v <= 255.0)) v = v < 0.0 ? 0.0 : 255.0;  // also NaN-safe
    return static_cast<int>(v);
  };
  return MakeColor(channel(RedOf(from), RedOf(to)), channel(GreenOf(from), GreenOf(to)),
                   channel(BlueOf(from), BlueOf(to)));
}

}  // namespace vexa
