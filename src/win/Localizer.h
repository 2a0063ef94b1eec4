// The language in force for the whole program. The built-in texts are the
// native (French) ones; a language file "VexaCap.<code>.lng" beside the
// program replaces them by key (see core/LanguageFile.h). A switch tells
// every listener at once, so open windows translate themselves without a
// restart, and windows opened later read the language in force.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexa::win {

class Localizer {
 public:
  static constexpr wchar_t kNative[] = L"NTV";

  static Localizer& Instance();

  // The folder the language files are looked for in.
  void Init(const std::wstring& folder);
  bool Initialised() const { return !folder_.empty(); }
  // The file of a language code in that folder.
  std::wstring FileOf(const std::wstring& code) const;

  // "NTV" brings back the built-in texts; another code reads its file.
  // False, with the language in force unchanged, when the file cannot be
  // read; malformed lines of a file that can are left out alone.
  bool Switch(const std::wstring& code);
  const std::wstring& Code() const { return code_; }
  // Keys the last file read skipped, by line number (for its translator).
  const std::vector<int>& SkippedLines() const { return skipped_; }

  // The text of a key in the language in force, or nullptr for the native one.
  const std::wstring* Find(const std::wstring& key) const;
  std::wstring Text(const std::wstring& key, const std::wstring& native) const {
    const std::wstring* t = Find(key);
    return t ? *t : native;
  }

  // Called after every switch, in the order subscribed.
  int Subscribe(std::function<void()> listener);
  void Unsubscribe(int id);

 private:
  std::wstring folder_;
  std::wstring code_ = kNative;
  std::map<std::wstring, std::wstring> texts_;
  std::vector<int> skipped_;
  std::map<int, std::function<void()>> listeners_;
  int nextId_ = 1;
};

}  // namespace vexa::win
