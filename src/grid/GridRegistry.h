// The current user's registry as the grid keeps its layouts there: a key of
// string values, read and written whole.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vexa::grid {

using NameValues = std::vector<std::pair<std::wstring, std::wstring>>;

// `path` is under HKEY_CURRENT_USER; a leading backslash is allowed.
// The string values of the key; empty when it does not exist.
NameValues ReadRegistryValues(const std::wstring& path);
// Replaces the key's values by `values`; false when the key cannot be written.
bool WriteRegistryValues(const std::wstring& path, const NameValues& values);
// The names of the key's sub-keys, sorted ignoring case.
std::vector<std::wstring> RegistrySubKeys(const std::wstring& path);
// Deletes the key and everything under it; true when it is gone.
bool DeleteRegistryTree(const std::wstring& path);

}  // namespace vexa::grid
