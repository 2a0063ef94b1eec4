// The create-folder dialog: asks for the name of a new folder, inside the
// current one or beside it. It creates nothing; the caller does.
#pragma once
#include <string>

#include "win/Form.h"

namespace vexa {

class TFrm_CreaDos : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  explicit TFrm_CreaDos(win::Form& owner);

  std::wstring BaseFolder;  // the current folder, with a trailing backslash
  std::wstring Target;      // the folder to create, once validated

  win::Control* Chp_Dossier = nullptr;
  win::Control* Rgr_Tip = nullptr;  // inside the current folder or beside it
  win::Control* Chp_noM = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;
  win::Control* Stb_1 = nullptr;

  void Chp_noMChange();
  void Rgr_TipClick();
  void Nbt_OkClick();
  void Nbt_CancelClick();

 protected:
  bool PreviewKey(const MSG& msg) override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

// Offsets: -1 in either centres the dialog on the main window; otherwise a
// non-zero one is added to the owner's left or top. True when the user
// validated a name; `newFolder` is then the folder to create, with a
// trailing backslash.
bool ShowCreaDos(win::Form& owner, const std::wstring& currentFolder, std::wstring& newFolder, int leftOffset,
                 int topOffset);

}  // namespace vexa
