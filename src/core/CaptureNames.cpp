#include "core/CaptureNames.h"

#include <stdexcept>

#include "core/TextTools.h"

namespace vexa {

std::wstring CaptureFileName(const std::wstring& prefix, long long index, const std::wstring& ext) {
  const std::wstring digits = std::to_wstring(index < 0 ? 0 : index);
  return prefix + L"_" + (digits.size() < 5 ? ZeroPad(index, 5) : digits) + ext;
}

std::wstring FirstFreeCaptureName(const std::wstring& folder, const std::wstring& prefix, long long& index,
                                  const std::wstring& ext, const std::function<bool(const std::wstring&)>& exists,
                                  long long maxTries) {
  if (index < 1) index = 1;
  for (long long tries = 0; tries < maxTries; ++tries, ++index) {
    const std::wstring name = CaptureFileName(prefix, index, ext);
    if (!exists(folder + name)) return name;
  }
  throw std::runtime_error("no free capture name");
}

}  // namespace vexa
