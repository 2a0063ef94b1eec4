// The prefix list: picks or types the prefix under which files get numbered
// names. It lists the prefixes of the prefix store with their last index,
// deletes one on request and remembers the last prefix confirmed. Confirming
// adds nothing to the store: a prefix enters it when a number is first drawn.
#pragma once
#include <string>

#include "win/Form.h"

namespace vexa {

class TdxDBGridQV;

class TFrm_Rename : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  explicit TFrm_Rename(win::Form& owner);

  win::Control* Lab_Nom = nullptr;
  win::Control* Chp_Nom = nullptr;
  win::Control* Lab_Prefix = nullptr;
  win::Control* Lab_Liste = nullptr;
  win::Control* Dbg_1 = nullptr;  // the prefix list, a TdxDBGridQV over the prefix table
  win::Control* Nbt_Delete = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;
  win::Control* Stb_1 = nullptr;

  TdxDBGridQV& List() const;
  // Makes the first row whose prefix reads as `prefix` (ignoring case)
  // current, with up to five rows above it in view; false when none does.
  bool LocatePrefix(const std::wstring& prefix);
  // Makes the first row current, when there is one.
  void FirstRow();
  // The line of the list that is current when it is a prefix, -1 otherwise.
  int CurrentRow() const;
  // Shows the delete button only while a prefix row is current.
  void RefreshDeleteButton();
  // OK is enabled exactly when the name is usable as a file name.
  void RefreshOkButton();
  // The name label of the prefix list opened for renaming.
  void ShowNameLabel();

  void Chp_NomChange();
  void Dbg_1Change();
  void Dbg_1DblClick();
  void Nbt_DeleteClick();
  void Nbt_OkClick();
  void Nbt_CancelClick();

 protected:
  bool PreviewKey(const MSG& msg) override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnLanguageChanged() override;

 private:
  void SetUpList();
  // The store's current record follows the list's current row.
  void SyncStoreRow();
  bool nameLabel_ = false;
};

// Returns 0 when the user confirmed a prefix (`prefix` is then the name
// field's text as typed, and is remembered for the next time) and -1 when
// the user cancelled. A non-zero offset places the dialog that far right of
// and below the owner's top-left corner when that corner lies past 100
// pixels on both axes; otherwise it is centred on the main window.
int ShowRename(win::Form& owner, std::wstring& prefix, int offset);

}  // namespace vexa
