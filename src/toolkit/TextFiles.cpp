#include "toolkit/TextFiles.h"

#include <windows.h>

#include <new>
#include <string_view>

#include "core/PathLogic.h"
#include "core/TextLines.h"
#include "core/TextTools.h"

namespace vexa {

namespace {
// Our text files hold a few hundred lines; anything this big is not one.
constexpr LONGLONG MaxTextFileBytes = 64ll << 20;

bool ReadAllBytes(const std::wstring& path, std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = ::GetFileSizeEx(h, &size) && size.QuadPart <= MaxTextFileBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD done = 0;
    ok = bytes.empty() || (::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                           done == bytes.size());
  }
  ::CloseHandle(h);
  return ok;
}

std::wstring AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// The text in the ANSI code page, or false when a character would change.
bool WideToAnsiExact(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, &usedDefault);
  return !usedDefault && AnsiToWide(out) == text;
}

bool WriteAll(HANDLE h, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done > (1u << 20) ? (1u << 20) : bytes.size() - done);
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}
}  // namespace

bool ReadTextLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.clear();
  try {
    std::string bytes;
    if (!ReadAllBytes(path, bytes)) return false;
    std::size_t bom = 0;
    const std::string_view body(bytes);
    std::wstring text;
    switch (DetectTextEncoding(body, bom)) {
      case TextEncoding::Utf8: text = FromUtf8(bytes.substr(bom)); break;
      case TextEncoding::Utf16LE: text = DecodeUtf16(body.substr(bom), false); break;
      case TextEncoding::Utf16BE: text = DecodeUtf16(body.substr(bom), true); break;
      case TextEncoding::Ansi: text = AnsiToWide(body); break;
    }
    lines = SplitTextLines(text);
    return true;
  } catch (const std::bad_alloc&) {
    lines.clear();
    return false;
  }
}

bool WriteTextLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  try {
    const std::wstring text = JoinTextLines(lines);
    std::string bytes;
    if (!WideToAnsiExact(text, bytes)) bytes = "\xEF\xBB\xBF" + ToUtf8(text);

    std::wstring folder = ExtractFilePath(path);
    if (folder.empty()) folder = L".";
    wchar_t temp[MAX_PATH + 1] = L"";
    if (!::GetTempFileNameW(folder.c_str(), L"vxt", 0, temp)) return false;
    HANDLE h = ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ::DeleteFileW(temp);
      return false;
    }
    const bool written = WriteAll(h, bytes) && ::FlushFileBuffers(h);
    ::CloseHandle(h);
    if (written && ::MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    ::DeleteFileW(temp);
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vexa
