#include "core/CaptureNames.h"

#include <stdexcept>

#include "core/TextTools.h"

namespace vexa {

std::wstring CaptureFileName(const std::wstring& prefix, long long index, const std::wstring& ext) {
  const std::wstring digits = std::to_wstring(index < 0 ? 0 : index);
  return prefix + L"_" + (digits.size() < 5 ? ZeroPad(index, 5) : digits) + ext;
}

bool ParseCaptureFileName(const std::wstring& name, CaptureNameParts& parts) {
  const std::size_t dot = name.rfind(L'.');
  const std::wstring bare = dot == std::wstring::npos ? name : name.substr(0, dot);
  const std::size_t bar = bare.rfind(L'_');
  if (bar == std::wstring::npos || bar == 0) return false;
  const std::size_t digits = bare.size() - bar - 1;
  if (digits < 5 || digits > 15) return false;
  long long index = 0;
  for (std::size_t i = bar + 1; i < bare.size(); ++i) {
    if (bare[i] < L'0' || bare[i] > L'9') return false;
    index = index * 10 + (bare[i] - L'0');
  }
  // Five digits exactly, or more without a leading zero, as CaptureFileName writes them.
  if (digits > 5 && bare[bar + 1] == L'0') return false;
  parts.Prefix = bare.substr(0, bar);
  parts.Ext = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  parts.Index = index;
  return true;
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
