// Saved layouts of a list grid: kept under the layouts folder key + "\CUSTOM\"
// + name in the current user's registry, saved under a name the user gives,
// chosen again (or deleted) in the layouts dialog.
#pragma once
#include <string>
#include <vector>

#include "core/grid/GridModel.h"
#include "win/Form.h"

namespace vexa {

class TdxDBGridQV;

// The layouts dialog: the saved names, OK, cancel and delete.
class TFrm_SoveDbg : public win::Form {
 public:
  static const win::FormTexts& Texts();
  TFrm_SoveDbg(win::Form& owner, TdxDBGridQV& grid);

  win::Control* Lab_Titre = nullptr;
  win::Control* Lbx_Liste = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;
  win::Control* Nbt_Suppr = nullptr;
  win::Control* Stb_1 = nullptr;

  // The name chosen with OK.
  const std::wstring& Chosen() const { return chosen_; }
  void Nbt_OkClick();
  void Nbt_SupprClick();

 protected:
  bool PreviewKey(const MSG& msg) override;
  void OnLanguageChanged() override;

 private:
  void ApplyGridTexts();
  TdxDBGridQV& grid_;
  std::wstring folder_, chosen_;
};

// The name asked before a layout is saved.
class TFrm_NameConfig : public win::Form {
 public:
  static const win::FormTexts& Texts();
  TFrm_NameConfig(win::Form& owner, const std::wstring& caption, const std::wstring& prompt);

  win::Control* Lab_Name = nullptr;
  win::Control* Chp_Name = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;

 protected:
  bool PreviewKey(const MSG& msg) override;
  void OnLanguageChanged() override;

 private:
  std::wstring caption_, prompt_;
};

// The grid's texts still at their native defaults take the language in
// force (the panel's hints, these dialogs' texts).
void LocalizeGridTexts(grid::QVTextes& texts);

// The grid's layouts folder key; a blank PathForDesignConfiguration is set
// to the fixed one first.
std::wstring CustomLayoutsFolder(TdxDBGridQV& grid);
// The saved layouts' names, sorted.
std::vector<std::wstring> CustomLayoutNames(TdxDBGridQV& grid);
// Saves the grid's layout under `name` (trimmed); false for a blank name,
// a grid without columns or a registry refusal.
bool SaveCustomLayoutNamed(TdxDBGridQV& grid, const std::wstring& name);
// Lays the saved layout over the grid's design; false when it is not there.
bool LoadCustomLayoutNamed(TdxDBGridQV& grid, const std::wstring& name);
bool DeleteCustomLayout(TdxDBGridQV& grid, const std::wstring& name);

// "SOVECMZ": asks for a name, then saves. True when saved.
bool SaveCustomLayout(win::Form& owner, TdxDBGridQV& grid);
// "LOADCUSTOMCONFIG": the layouts dialog, then the chosen layout loaded,
// the filter and selection rule refreshed. True when loaded.
bool LoadCustomLayout(win::Form& owner, TdxDBGridQV& grid);

}  // namespace vexa
