// Names of capture files: prefix, "_", a running index of at least five
// digits, extension.
#pragma once
#include <functional>
#include <string>

namespace vexa {

// prefix + "_" + index on five digits (more once it passes 99 999, so names
// stay unique) + ext.
std::wstring CaptureFileName(const std::wstring& prefix, long long index, const std::wstring& ext);

// The parts of a name CaptureFileName makes (ext with its dot, possibly
// empty); false for any other name.
struct CaptureNameParts {
  std::wstring Prefix, Ext;
  long long Index = 0;
};
bool ParseCaptureFileName(const std::wstring& name, CaptureNameParts& parts);

// The first name from `index` upwards for which `exists` (given folder +
// name) is false; index returns the number used. Throws std::runtime_error
// after maxTries names in use, so the search always ends.
constexpr long long kMaxCaptureNameTries = 1000000;
std::wstring FirstFreeCaptureName(const std::wstring& folder, const std::wstring& prefix, long long& index,
                                  const std::wstring& ext, const std::function<bool(const std::wstring&)>& exists,
                                  long long maxTries = kMaxCaptureNameTries);

}  // namespace vexa
