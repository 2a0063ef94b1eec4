#include "core/PathLogic.h"

#include "core/TextTools.h"

namespace vexa {

namespace {
size_t LastDelimiter(const std::wstring& path) { return path.find_last_of(L"\\:"); }
}  // namespace

std::wstring ExtractFilePath(const std::wstring& path) {
  size_t i = LastDelimiter(path);
  return i == std::wstring::npos ? std::wstring() : path.substr(0, i + 1);
}

std::wstring ExtractFileName(const std::wstring& path) {
  size_t i = LastDelimiter(path);
  return i == std::wstring::npos ? path : path.substr(i + 1);
}

std::wstring ExtractFileExt(const std::wstring& path) {
  size_t i = path.find_last_of(L"\\:.");
  if (i == std::wstring::npos || path[i] != L'.') return std::wstring();
  return path.substr(i);
}

std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext) {
  size_t i = path.find_last_of(L"\\:.");
  if (i == std::wstring::npos || path[i] != L'.') return path + ext;
  return path.substr(0, i) + ext;
}

std::wstring AddSlash(const std::wstring& path) {
  if (IsBlank(path) || path.back() == L'\\') return path;
  return path + L'\\';
}

std::wstring FolderOf(const std::wstring& path, const FileSystemView& fs) {
  if (IsBlank(path)) return std::wstring();
  if (fs.FolderExists(path)) return AddSlash(path);
  if (fs.FileExists(path)) return AddSlash(ExtractFilePath(path));
  if (IsBlank(ExtractFileExt(path))) return AddSlash(path);
  return AddSlash(ExtractFilePath(path));
}

std::wstring FolderNoSlash(const std::wstring& path, const FileSystemView& fs) {
  if (IsBlank(path)) return std::wstring();
  std::wstring s = fs.FileExists(path) && !fs.FolderExists(path) ? ExtractFilePath(path) : path;
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring FileNameOf(const std::wstring& path, const FileSystemView& fs) {
  if (IsBlank(path) || fs.FolderExists(path)) return std::wstring();
  if (fs.FileExists(path) || !IsBlank(ExtractFileExt(path))) return ExtractFileName(path);
  return std::wstring();
}

std::wstring BareFileName(const std::wstring& path) {
  std::wstring name = ExtractFileName(TrimRight(path));
  return Trim(ChangeFileExt(name, L""));
}

bool SameString(const std::wstring& a, const std::wstring& b, bool caseSensitive) {
  return caseSensitive ? a == b : LowerCase(a) == LowerCase(b);
}

bool SameFolder(const std::wstring& a, const std::wstring& b, const FileSystemView& fs) {
  std::wstring fa = FolderOf(a, fs);
  if (fa.empty() || !fs.FolderExists(fa)) return false;
  return UpperCase(fa) == UpperCase(FolderOf(b, fs));
}

bool FolderContains(const std::wstring& parent, const std::wstring& path, const FileSystemView& fs) {
  if (IsBlank(parent) || IsBlank(path)) return false;
  std::wstring p = UpperCase(FolderOf(parent, fs));
  std::wstring s = UpperCase(FolderOf(path, fs));
  return !p.empty() && s.compare(0, p.size(), p) == 0;
}

bool IsInAppTree(const std::wstring& folder, const std::wstring& appFolder,
                 const std::wstring& appDesktopFolder, const FileSystemView& fs) {
  std::wstring cut = AddSlash(folder).substr(0, appFolder.size());
  if (!SameFolder(cut, appFolder, fs)) return false;
  // The application's desktop folder is the user's, whether or not it exists yet.
  return UpperCase(FolderOf(folder, fs)) != UpperCase(FolderOf(appDesktopFolder, fs));
}

bool IsDevelopmentInstall(const std::wstring& appFolder) {
  return StartsWithI(appFolder, L"C:\\DEVQV\\");
}

bool UseRecycleBin(const std::wstring& folder, bool isWork, const std::wstring& appFolder,
                   const std::wstring& workTempFolder, const FileSystemView& fs) {
  if (IsBlank(folder) || folder.size() < 5) return true;
  return !FolderContains(appFolder, folder, fs) && !isWork && !SameFolder(folder, workTempFolder, fs);
}

std::wstring ApplyExtCase(const std::wstring& path, int extCaseMode, const FileSystemView& fs) {
  std::wstring ext = ExtractFileExt(path);
  if (ext.size() <= 1) return path;
  switch (extCaseMode) {
    case 0: {
      ext = LowerCase(ext);
      if (ext[1] >= L'a' && ext[1] <= L'z') ext[1] = static_cast<wchar_t>(ext[1] - 32);
      break;
    }
    case 1: ext = UpperCase(ext); break;
    case 2: ext = LowerCase(ext); break;
    default: break;
  }
  return FolderOf(path, fs) + BareFileName(path) + ext;
}

std::wstring UniqueCopyName(const std::wstring& path, const std::wstring& copySuffix,
                            const std::wstring& copySuffixNumbered, int extCaseMode,
                            const FileSystemView& fs) {
  if (!fs.FileExists(path)) return ApplyExtCase(path, extCaseMode, fs);
  const std::wstring folder = FolderOf(path, fs);
  const std::wstring ext = ExtractFileExt(path);
  std::wstring bare = BareFileName(path);
  if (!copySuffix.empty()) {
    size_t cut = bare.find(copySuffix);
    if (cut != std::wstring::npos) bare.erase(cut);
  }
  // A translated suffix that lost its placeholder must still count up.
  auto numbered = [&](long long n) {
    if (copySuffixNumbered.find(L"\u00A70") != std::wstring::npos)
      return FillPlaceholders(copySuffixNumbered, std::to_wstring(n));
    return copySuffixNumbered + L" (" + std::to_wstring(n) + L")";
  };
  std::wstring candidate = bare + copySuffix + ext;
  for (long long n = 2; fs.FileExists(folder + candidate); ++n) candidate = bare + numbered(n) + ext;
  return ApplyExtCase(folder + candidate, extCaseMode, fs);
}

const std::wstring ForbiddenNameChars = L":;\u00A8\u00B0^\\/*\"+`,=%@'";

wchar_t NameCharFilter(wchar_t key, const std::wstring& chars) {
  const std::wstring& set = chars.empty() ? ForbiddenNameChars : chars;
  return set.find(key) == std::wstring::npos ? key : L'\0';
}

std::wstring CleanFileName(const std::wstring& name) {
  std::wstring s = StripChars(name, ForbiddenNameChars);
  while (!s.empty() && s.back() == L' ') s.pop_back();
  return IsBlank(s) ? std::wstring() : s;
}

bool IsReservedDeviceName(const std::wstring& name) {
  std::wstring base = UpperCase(Trim(name));
  size_t dot = base.find(L'.');
  if (dot != std::wstring::npos) base.erase(dot);
  while (!base.empty() && base.back() == L' ') base.pop_back();
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0))
    return base[3] >= L'1' && base[3] <= L'9';
  return false;
}

std::wstring MakeWorkFileName(const std::wstring& name, unsigned long process, unsigned long tick, WorkFileKind kind) {
  return L"~" + name + L"." + std::to_wstring(process) + L"." + std::to_wstring(tick) +
         (kind == WorkFileKind::Temp ? L".tmp" : L".keep");
}

namespace {
// Cuts ".<digits>" off the end of s into value; false when s does not end so.
bool CutNumber(std::wstring& s, unsigned long& value) {
  const std::size_t dot = s.rfind(L'.');
  if (dot == std::wstring::npos || dot + 1 == s.size() || s.size() - dot - 1 > 10) return false;
  unsigned long long v = 0;
  for (std::size_t i = dot + 1; i < s.size(); ++i) {
    if (s[i] < L'0' || s[i] > L'9') return false;
    v = v * 10 + static_cast<unsigned>(s[i] - L'0');
  }
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<unsigned long>(v);
  s.resize(dot);
  return true;
}
}  // namespace

bool ParseWorkFileName(const std::wstring& fileName, WorkFileName& parsed) {
  std::wstring rest = fileName;
  const std::wstring ext = UpperCase(ExtractFileExt(rest));
  if (ext == L".TMP")
    parsed.Kind = WorkFileKind::Temp;
  else if (ext == L".KEEP")
    parsed.Kind = WorkFileKind::Keep;
  else
    return false;
  rest.resize(rest.size() - ext.size());
  unsigned long tick = 0;
  if (rest.size() < 2 || rest[0] != L'~' || !CutNumber(rest, tick) || !CutNumber(rest, parsed.Process) ||
      rest.size() < 2)
    return false;
  parsed.Original = rest.substr(1);
  return true;
}

}  // namespace vexa
