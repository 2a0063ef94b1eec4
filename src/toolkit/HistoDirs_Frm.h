// Folder history lists (one text file per list name in the data folder, most
// recent first) and the dialog that picks a folder from one of them.
#pragma once
#include <string>
#include <vector>

#include "win/Form.h"

namespace vexa {

constexpr int HistoDirsKept = 50;   // lines a list file keeps
constexpr int HistoDirsShown = 31;  // existing folders a loaded list keeps

// DataFolder + listName + ".Txt".
std::wstring HistoDirsFile(const std::wstring& listName);
// Puts the folder of `path` at the top of the list, once, whatever its case.
void AddHistoDir(const std::wstring& listName, const std::wstring& path);
// The existing folders of the list, in order, at most HistoDirsShown.
void LoadHistoDirs(const std::wstring& listName, std::vector<std::wstring>& list);

class TFrm_HistoDirs : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  explicit TFrm_HistoDirs(win::Form& owner);

  win::Control* Lbx_Dir = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;
  win::Control* Stb_1 = nullptr;

  void Nbt_OkClick();
  void Nbt_CancelClick();
  void Lbx_DirDblClick();

 protected:
  bool PreviewKey(const MSG& msg) override;
  void PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring& text) override;
  void OnLanguageChanged() override;
};

// True when the user picked a folder of the list; an empty list only shows
// a notice.
bool ShowHistoDirs(win::Form& owner, const std::wstring& listName, std::wstring& folder);

}  // namespace vexa
