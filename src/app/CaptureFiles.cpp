#include "app/CaptureFiles.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "core/CaptureNames.h"
#include "core/CaptureTimeline.h"
#include "toolkit/Settings.h"
#include "toolkit/TextFiles.h"
#include "toolkit/ToolsImg.h"

namespace vexa {

std::wstring WriteNextCapture(win::Capture& capture, const std::wstring& folder, int format) {
  long long index = static_cast<long long>(setting::ReadInt(setting::Index)) + 1;
  const std::wstring prefix = setting::ReadText(setting::Prefix);
  const bool known = format >= 0 && format < static_cast<int>(std::size(kCaptureFormats));
  const std::wstring ext =
      capture.Rectangular ? std::wstring(L".") + kCaptureFormats[known ? format : 0] : std::wstring(L".png");
  const auto taken = [](const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; };
  // The extension's case is applied by the save, which answers the name written.
  std::wstring path = folder + FirstFreeCaptureName(folder, prefix, index, ext, taken);
  SaveViewToFile(capture.Picture, path, false, 4);
  CaptureTimeline::Mark("write");
  setting::Write(setting::Index, static_cast<int>(std::min<long long>(index, INT_MAX)));
  CaptureTimeline::Mark("index");
  return path;
}

JournalKind JournalKindOf(win::CaptureMode mode) {
  switch (mode) {
    case win::CaptureMode::Desktop: return JournalKind::Desktop;
    case win::CaptureMode::Window: return JournalKind::Window;
    case win::CaptureMode::Client: return JournalKind::Client;
    case win::CaptureMode::Object: return JournalKind::Object;
    case win::CaptureMode::Region: return JournalKind::Region;
  }
  return JournalKind::Unknown;
}

bool WriteHistory(const std::vector<std::wstring>& history, const std::wstring& file) {
  if (!history.empty()) return WriteTextLines(file, history);
  return ::DeleteFileW(file.c_str()) || ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace vexa
