/*
 * Holds the single program-wide language: Init sets the folder, and Switch either drops the loaded
 * texts for the native code or reads and parses that code's file, then calls the listeners. Find
 * and Text look keys up in whatever Switch loaded last.
 */
#include "win/Localizer.h"

#include <vector>

#include "core/LanguageFile.h"
#include "core/PathLogic.h"
#include "win/FileStore.h"

namespace vexa::win {

namespace {
// A language file is a page of text: anything larger is not one.
constexpr std::size_t kMaxLanguageFileBytes = 8u << 20;
}  // namespace

Localizer& Localizer::Instance() {
  static Localizer localizer;
  return localizer;
}

void Localizer::Init(const std::wstring& folder) { folder_ = AddSlash(folder); }

std::wstring Localizer::FileOf(const std::wstring& code) const { return folder_ + L"VexaCap." + code + L".lng"; }

bool Localizer::Switch(const std::wstring& code) {
  if (code == kNative) {
    texts_.clear();
    skipped_.clear();
  } else {
    std::vector<std::uint8_t> bytes;
    // Returns before touching texts_, skipped_ or code_, so a failed read leaves the language in
    // force as it was.
    if (!Initialised() || !ReadWholeFile(FileOf(code), bytes, kMaxLanguageFileBytes)) return false;
    LanguageFile file =
        ParseLanguageFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    texts_ = std::move(file.Texts);
    skipped_ = std::move(file.SkippedLines);
  }
  code_ = code;
  // A listener may subscribe or leave while it is told.
  const auto listeners = listeners_;
  // Listeners subscribed during the loop wait for the next switch, and one removed before its turn
  // is skipped.
  for (const auto& [id, listener] : listeners)
    if (listeners_.count(id)) listener();
  return true;
}

const std::wstring* Localizer::Find(const std::wstring& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? nullptr : &it->second;
}

int Localizer::Subscribe(std::function<void()> listener) {
  listeners_[nextId_] = std::move(listener);
  // Ids start at 1 and rise by one per call; unsubscribing an unknown id erases nothing.
  return nextId_++;
}

void Localizer::Unsubscribe(int id) { listeners_.erase(id); }

}  // namespace vexa::win
