/*
 * Reads, replaces, lists and deletes keys under HKEY_CURRENT_USER, where the grid keeps its
 * layouts. Each function opens its own key handle, and a UniqueRegKey holds it for the rest of the
 * call. Every path first goes through KeyPath, which removes leading backslashes.
 * WriteRegistryValues calls DeleteRegistryTree before it recreates the key, so a write always
 * starts from an empty key. Only REG_SZ values are read back; values of any other type are
 * skipped.
 */
#include "grid/GridRegistry.h"

#include <windows.h>

#include <algorithm>

#include "win/Handles.h"

namespace vexa::grid {

namespace {

// Drops every leading backslash, so L"\\Soft\\X" becomes L"Soft\\X". An empty path, or one made
// only of backslashes, gives an empty string.
std::wstring KeyPath(const std::wstring& path) {
  size_t start = path.find_first_not_of(L'\\');
  return start == std::wstring::npos ? std::wstring() : path.substr(start);
}

// Any failure, including a key that does not exist, gives an empty handle, which callers test with
// !key.
win::UniqueRegKey OpenKey(const std::wstring& path, REGSAM access) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(path).c_str(), 0, access, &key) != ERROR_SUCCESS) return {};
  return win::UniqueRegKey(key);
}

}  // namespace

NameValues ReadRegistryValues(const std::wstring& path) {
  NameValues values;
  auto key = OpenKey(path, KEY_READ);
  if (!key) return values;
  DWORD count = 0, nameMax = 0, dataMax = 0;
  if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &nameMax, &dataMax,
                         nullptr, nullptr) != ERROR_SUCCESS)
    return values;
  // Both buffers are sized once from the longest name and data reported for the key, and are
  // reused for every value. The name buffer has one extra slot for the terminator.
  std::wstring name(nameMax + 1, L'\0');
  std::vector<BYTE> data(dataMax + sizeof(wchar_t));
  for (DWORD i = 0; i < count; ++i) {
    DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()) - sizeof(wchar_t),
          type = 0;
    // A value that cannot be enumerated is skipped, and the loop goes on with the next index.
    if (::RegEnumValueW(key.get(), i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen) != ERROR_SUCCESS)
      continue;
    if (type != REG_SZ) continue;
    // dataLen counts bytes, so it is halved into characters. Trailing NULs stored with the value
    // are then dropped: 10 bytes holding 'a','b','c',0,0 give "abc".
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), dataLen / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    values.emplace_back(name.substr(0, nameLen), std::move(text));
  }
  return values;
}

bool WriteRegistryValues(const std::wstring& path, const NameValues& values) {
  // Old values of columns since removed must not linger: start from an empty key.
  DeleteRegistryTree(path);
  HKEY raw = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) !=
      ERROR_SUCCESS)
    return false;
  win::UniqueRegKey key(raw);
  for (const auto& [name, value] : values) {
    // The size includes the terminating NUL, so "abc" is stored as (3 + 1) * 2 = 8 bytes.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    // The first failure returns false at once, leaving the key with only the values written before
    // it.
    if (::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) !=
        ERROR_SUCCESS)
      return false;
  }
  return true;
}

std::vector<std::wstring> RegistrySubKeys(const std::wstring& path) {
  std::vector<std::wstring> names;
  auto key = OpenKey(path, KEY_READ);
  if (!key) return names;
  // Names longer than 255 characters make RegEnumKeyExW fail. Such a key is skipped, because only
  // ERROR_NO_MORE_ITEMS ends the loop.
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(std::size(name));
    LONG rc = ::RegEnumKeyExW(key.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) names.emplace_back(name, len);
  }
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
  });
  return names;
}

bool DeleteRegistryTree(const std::wstring& path) {
  const std::wstring sub = KeyPath(path);
  if (sub.empty()) return false;  // never the whole of HKEY_CURRENT_USER
  LONG rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
  if (rc == ERROR_SUCCESS) ::RegDeleteKeyW(HKEY_CURRENT_USER, sub.c_str());
  // A key that was already missing counts as gone.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace vexa::grid
