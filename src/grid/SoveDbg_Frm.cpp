/*
 * Saves, lists, loads and deletes named grid layouts under the grid's layouts folder key plus
 * "\CUSTOM", and defines two modal dialogs: one to pick or delete a saved layout and one to ask
 * for a name. A table of text keys paired with the defaults of a default-built QVTextes feeds the
 * layouts dialog's texts, and LocalizeGridTexts swaps the grid texts still at those defaults for
 * the texts of the language in force. SaveCustomLayout and LoadCustomLayout run a dialog, give
 * focus back to the owner, then call the ...Named functions. Those functions refuse a grid that
 * has no columns.
 */
#include "grid/SoveDbg_Frm.h"

#include <algorithm>
#include <cwctype>
#include <span>

#include "core/TextTools.h"
#include "core/grid/LayoutCodec.h"
#include "core/grid/PanelRules.h"
#include "grid/GridRegistry.h"
#include "grid/dxDBGridQV.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/Dlg_Frm.h"

namespace vexa {

using win::Kind;

namespace {

// Design client size of the layouts dialog. The status bar's top and width in kDesign are derived
// from it, so both values must change together.
constexpr int kClientW = 400, kClientH = 290;

// Controls are found again by these names in the constructor's Bind call, so a name changed here
// must change there too.
const win::ControlDesign kDesign[] = {
    {Kind::Label, L"Lab_Titre", nullptr, 6, 6, 388, 22, L"S\u00E9lectionner la configuration \u00E0 utiliser", L"",
     win::akLeft | win::akTop | win::akRight, win::kfCentre},
    {Kind::ListBox, L"Lbx_Liste", nullptr, 6, 32, 388, 186, L"", L"", win::akAll},
    {Kind::Button, L"Nbt_Suppr", nullptr, 6, 226, 100, 26, L"&Supprimer",
     L"[Suppr] Supprimer la configuration s\u00E9lectionn\u00E9e", win::akLeft | win::akBottom},
    {Kind::Button, L"Nbt_Ok", nullptr, 210, 226, 88, 26, L"&OK", L"", win::akRight | win::akBottom, win::kfDefault},
    {Kind::Button, L"Nbt_Cancel", nullptr, 306, 226, 88, 26, L"&Abandonner", L"", win::akRight | win::akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - 20, kClientW, 20, L"", L"",
     win::akLeft | win::akRight | win::akBottom},
};

// The name dialog is built the same way as the layouts dialog, with its own size and controls.
constexpr int kNameW = 360, kNameH = 116;
const win::ControlDesign kNameDesign[] = {
    {Kind::Label, L"Lab_Name", nullptr, 8, 8, 344, 18, L"", L""},
    {Kind::Edit, L"Chp_Name", nullptr, 8, 28, 344, 22, L"", L""},
    {Kind::Button, L"Nbt_Ok", nullptr, 172, 60, 88, 26, L"&OK", L"", win::akTopLeft, win::kfDefault},
    {Kind::Button, L"Nbt_Cancel", nullptr, 264, 60, 88, 26, L"&Abandonner", L""},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kNameH - 20, kNameW, 20, L"", L"",
     win::akLeft | win::akRight | win::akBottom},
};

// The grid's texts the panel and these dialogs show, by key, with their
// native defaults: "Textes.<field>" and "Hints.<action>".
struct TextField {
  // Key under which the language tables hold this text.
  const wchar_t* key;
  // Pointer to the QVTextes member that the key localizes.
  std::wstring grid::QVTextes::*field;
};
// Each entry both adds a key to the code texts and allows LocalizeGridTexts to replace that field
// when it still holds its default.
const TextField kTextFields[] = {
    {L"Textes.DlgLoadConfigCaption", &grid::QVTextes::DlgLoadConfigCaption},
    {L"Textes.DlgLoadCongigTitre", &grid::QVTextes::DlgLoadCongigTitre},
    {L"Textes.InputCaptionNameConfig", &grid::QVTextes::InputCaptionNameConfig},
    {L"Textes.InputLabelNameConfig", &grid::QVTextes::InputLabelNameConfig},
    {L"Textes.HintBtnOk", &grid::QVTextes::HintBtnOk},
    {L"Textes.HintBtnCancel", &grid::QVTextes::HintBtnCancel},
    {L"Textes.CaptionBtnCancel", &grid::QVTextes::CaptionBtnCancel},
    {L"Textes.HintBtnSuppr", &grid::QVTextes::HintBtnSuppr},
    {L"Textes.CaptionBtnSuppr", &grid::QVTextes::CaptionBtnSuppr},
};

// Built once and kept for the program's life: the reference point for telling a default text from
// one the owner set.
const grid::QVTextes& NativeTextes() {
  static const grid::QVTextes defaults;
  return defaults;
}

// Builds the key/text table once: first the fields of kTextFields, then one "Hints.<action>" for
// each action name. Keys and texts live in static vectors, so the c_str pointers stored in the
// table stay valid.
std::span<const win::FormText> CodeTexts() {
  static const std::vector<std::wstring> keys = [] {
    std::vector<std::wstring> k;
    for (const TextField& f : kTextFields) k.emplace_back(f.key);
    for (std::wstring_view action : grid::ActionNames()) k.push_back(L"Hints." + std::wstring(action));
    return k;
  }();
  static const std::vector<std::wstring> texts = [] {
    std::vector<std::wstring> t;
    for (const TextField& f : kTextFields) t.push_back(NativeTextes().*f.field);
    for (std::wstring_view action : grid::ActionNames()) t.push_back(NativeTextes().HintOfAction(action));
    return t;
  }();
  static const std::vector<win::FormText> table = [] {
    std::vector<win::FormText> out;
    // Keys and texts were pushed in the same order, so index i pairs a key with its default text.
    for (size_t i = 0; i < keys.size(); ++i) out.push_back({keys[i].c_str(), texts[i].c_str()});
    return out;
  }();
  return table;
}

}  // namespace

// A field is replaced only while it equals its native default, so a text the owner assigned is
// never overwritten.
void LocalizeGridTexts(grid::QVTextes& t) {
  const grid::QVTextes& native = NativeTextes();
  for (const TextField& f : kTextFields)
    if (t.*f.field == native.*f.field) t.*f.field = win::TextOf(TFrm_SoveDbg::Texts(), f.key);
  // The list holds action/hint pairs. Because i + 1 < size is required, an odd trailing entry is
  // ignored: with size 5 the pairs at 0 and 2 are handled and index 4 is skipped.
  for (size_t i = 0; i + 1 < t.HintsCustomResBtn.size(); i += 2) {
    const std::wstring action = Trim(t.HintsCustomResBtn[i]);
    const std::wstring nativeHint = native.HintOfAction(action);
    // Skips actions that have no native hint and hints the owner changed.
    if (nativeHint.empty() || t.HintsCustomResBtn[i + 1] != nativeHint) continue;
    std::wstring upper = action;
    // The lookup key uses the trimmed action in upper case; an action written " save " is looked
    // up as "Hints.SAVE".
    for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
    t.HintsCustomResBtn[i + 1] = win::TextOf(TFrm_SoveDbg::Texts(), L"Hints." + upper);
  }
}

// ------------------------------------------------------------ the registry

std::wstring CustomLayoutsFolder(TdxDBGridQV& grid) {
  // This is a reference, so a default path is written back into the grid's settings and later
  // calls use that same folder.
  std::wstring& path = grid.QVAddOn.Advanced.PathForDesignConfiguration;
  if (IsBlank(path)) {
    // Path of the running executable, from which the default folder is derived.
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    path = grid::DefaultLayoutsFolder(exe);
  }
  return path;
}

// Each subkey under "\CUSTOM" is one saved layout name.
std::vector<std::wstring> CustomLayoutNames(TdxDBGridQV& grid) {
  return grid::RegistrySubKeys(CustomLayoutsFolder(grid) + L"\\CUSTOM");
}

bool SaveCustomLayoutNamed(TdxDBGridQV& grid, const std::wstring& name) {
  // Only saving trims the name; loading and deleting use the name exactly as given.
  const std::wstring trimmed = Trim(name);
  // Returns before touching the registry when the name is blank or the grid has no columns.
  if (trimmed.empty() || grid.Layout().Columns.empty()) return false;
  return grid::WriteRegistryValues(grid::CustomLayoutKey(CustomLayoutsFolder(grid), trimmed),
                                   grid::EncodeLayout(grid.Layout()));
}

bool LoadCustomLayoutNamed(TdxDBGridQV& grid, const std::wstring& name) {
  if (IsBlank(name) || grid.Layout().Columns.empty()) return false;
  const grid::NameValues values = grid::ReadRegistryValues(grid::CustomLayoutKey(CustomLayoutsFolder(grid), name));
  if (values.empty()) return false;
  // Over the design, so that what the stored layout leaves out is the default.
  grid::GridLayout l = grid.DesignLayout();
  // Values the stored layout does not hold keep the design's value.
  grid::DecodeLayout(values, l);
  // The update bracket makes the grid rebuild and repaint once, at EndUpdate, instead of at each
  // step of ApplyLayout.
  grid.BeginUpdate();
  grid.ApplyLayout(l);
  grid.EndUpdate();
  return true;
}

bool DeleteCustomLayout(TdxDBGridQV& grid, const std::wstring& name) {
  // A blank name is refused before the registry tree is deleted.
  return !IsBlank(name) && grid::DeleteRegistryTree(grid::CustomLayoutKey(CustomLayoutsFolder(grid), name));
}

// ------------------------------------------------------- the layouts dialog

const win::FormTexts& TFrm_SoveDbg::Texts() {
  // Form name, caption, design and code texts, built once and shared by every instance of the
  // dialog.
  static const win::FormTexts texts{L"Frm_SoveDbg", L"Configurations m\u00E9moris\u00E9es...", {kDesign}, CodeTexts()};
  return texts;
}

// Order matters here: create the window, build the controls from kDesign, bind them to the member
// pointers by name, and only then apply texts and fill the list.
TFrm_SoveDbg::TFrm_SoveDbg(win::Form& owner, TdxDBGridQV& grid) : grid_(grid) {
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle, kFixedDialogExStyle);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  Bind({{Lab_Titre, L"Lab_Titre"},
        {Lbx_Liste, L"Lbx_Liste"},
        {Nbt_Ok, L"Nbt_Ok"},
        {Nbt_Cancel, L"Nbt_Cancel"},
        {Nbt_Suppr, L"Nbt_Suppr"},
        {Stb_1, L"Stb_1"}});
  // Control hints show in the status bar.
  SetHintBar(Stb_1);
  Lab_Titre->SetFont(L"Arial", 13, true);
  // Runs after Bind because it writes to the bound controls.
  ApplyGridTexts();
  // Kept so that deleting uses the folder read when the dialog opened.
  folder_ = CustomLayoutsFolder(grid);
  Lbx_Liste->SetItems(CustomLayoutNames(grid));
  // The first name is preselected, so Enter or OK works without a click.
  if (Lbx_Liste->ItemCount() > 0) Lbx_Liste->SetItemIndex(0);
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { SetModalResult(win::mrCancel); };
  Nbt_Suppr->OnClick = [this] { Nbt_SupprClick(); };
  // A double-click on a name acts as OK.
  Lbx_Liste->OnDblClick = [this] { Nbt_OkClick(); };
  CentreOnWindow(Hwnd(), owner.Hwnd());
}

// The grid's own texts win over the design's when it has them.
void TFrm_SoveDbg::ApplyGridTexts() {
  // Localizes the grid's own texts in place, so the grid keeps the localized values afterwards.
  LocalizeGridTexts(grid_.QVAddOn.TextesEtMessages);
  const grid::QVTextes& t = grid_.QVAddOn.TextesEtMessages;
  // A blank grid text leaves the design's caption or hint as it is.
  if (!IsBlank(t.DlgLoadConfigCaption)) SetCaption(Trim(t.DlgLoadConfigCaption));
  if (!IsBlank(t.DlgLoadCongigTitre)) Lab_Titre->SetText(t.DlgLoadCongigTitre);
  if (!IsBlank(t.HintBtnOk)) Nbt_Ok->SetHint(t.HintBtnOk);
  if (!IsBlank(t.HintBtnCancel)) Nbt_Cancel->SetHint(t.HintBtnCancel);
  if (!IsBlank(t.CaptionBtnCancel)) Nbt_Cancel->SetText(t.CaptionBtnCancel);
  if (!IsBlank(t.CaptionBtnSuppr)) Nbt_Suppr->SetText(t.CaptionBtnSuppr);
  if (!IsBlank(t.HintBtnSuppr)) Nbt_Suppr->SetHint(t.HintBtnSuppr);
}

void TFrm_SoveDbg::OnLanguageChanged() {
  // Lab_Titre stays null until Bind, so a language change that arrives before the controls exist
  // is ignored.
  if (Lab_Titre) ApplyGridTexts();
}

// With nothing selected the dialog stays open.
void TFrm_SoveDbg::Nbt_OkClick() {
  const int i = Lbx_Liste->ItemIndex();
  if (i < 0) return;
  chosen_ = Lbx_Liste->Items()[static_cast<size_t>(i)];
  SetModalResult(win::mrOk);
}

// Deletes the selected layout after confirmation, then refills the list from a copy of its items.
void TFrm_SoveDbg::Nbt_SupprClick() {
  const int i = Lbx_Liste->ItemIndex();
  if (i < 0) return;
  std::vector<std::wstring> names = Lbx_Liste->Items();
  const std::wstring name = names[static_cast<size_t>(i)];
  // The delete button's hint is both the switch and the text of the question; with a blank hint
  // the layout is deleted without asking.
  if (!IsBlank(Nbt_Suppr->Hint()) &&
      !AskYesNo(*this, grid::DeleteLayoutQuestion(Nbt_Suppr->Hint(), name), {.title = L" Confirmation"}))
    return;
  // A key the registry keeps leaves the list as it is shown.
  if (!grid::DeleteRegistryTree(grid::CustomLayoutKey(folder_, name))) return;
  // The list changes only after the registry deletion succeeded.
  names.erase(names.begin() + i);
  Lbx_Liste->SetItems(names);
  // The selection keeps its index, or moves to the new last item: deleting index 2 of 3 names
  // selects index 1.
  if (!names.empty()) Lbx_Liste->SetItemIndex(std::min(i, static_cast<int>(names.size()) - 1));
}

// Escape cancels and Enter acts as OK wherever the focus is, but Delete deletes only while the
// list has the focus.
bool TFrm_SoveDbg::PreviewKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_ESCAPE: SetModalResult(win::mrCancel); return true;
    case VK_DELETE:
      if (msg.hwnd != Lbx_Liste->Hwnd()) return false;
      Nbt_SupprClick();
      return true;
    case VK_RETURN: Nbt_OkClick(); return true;
    default: return false;
  }
}

// --------------------------------------------------------- the name asked

const win::FormTexts& TFrm_NameConfig::Texts() {
  // No caption and no code texts: the caption and label come from the constructor's arguments.
  static const win::FormTexts texts{L"Frm_NameConfig", nullptr, {kNameDesign}};
  return texts;
}

// Caption and prompt are kept so a language change can apply them again.
TFrm_NameConfig::TFrm_NameConfig(win::Form& owner, const std::wstring& caption, const std::wstring& prompt)
    : caption_(caption), prompt_(prompt) {
  SetDesignClientSize(kNameW, kNameH);
  SetFormName(Texts().name);
  CreateForm(Trim(caption), kNameW, kNameH, owner.Hwnd(), kFixedDialogStyle, WS_EX_DLGMODALFRAME);
  BuildFixedDialog(*this, kNameDesign, kNameW, kNameH);
  Bind({{Lab_Name, L"Lab_Name"}, {Chp_Name, L"Chp_Name"}, {Nbt_Ok, L"Nbt_Ok"}, {Nbt_Cancel, L"Nbt_Cancel"}});
  // Sets the caption and label now, as a language change would.
  OnLanguageChanged();
  Nbt_Ok->OnClick = [this] { SetModalResult(win::mrOk); };
  Nbt_Cancel->OnClick = [this] { SetModalResult(win::mrCancel); };
  CentreOnWindow(Hwnd(), owner.Hwnd());
}

void TFrm_NameConfig::OnLanguageChanged() {
  // Returns while the controls are not bound yet.
  if (!Lab_Name) return;
  SetCaption(Trim(caption_));
  Lab_Name->SetText(prompt_);
}

// Enter closes with OK even when the name is blank; SaveCustomLayoutNamed refuses a blank name
// afterwards.
bool TFrm_NameConfig::PreviewKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam == VK_ESCAPE)
    SetModalResult(win::mrCancel);
  else if (msg.wParam == VK_RETURN)
    SetModalResult(win::mrOk);
  else
    return false;
  return true;
}

// --------------------------------------------------------------- routines

bool SaveCustomLayout(win::Form& owner, TdxDBGridQV& grid) {
  // A grid without columns gets no dialog at all.
  if (grid.Layout().Columns.empty()) return false;
  std::wstring name;
  {
    // Localized first, so the dialog's caption and prompt follow the language in force.
    LocalizeGridTexts(grid.QVAddOn.TextesEtMessages);
    const grid::QVTextes& t = grid.QVAddOn.TextesEtMessages;
    // The dialog lives in its own block, so it is destroyed before focus returns to the owner and
    // the layout is saved.
    TFrm_NameConfig dlg(owner, t.InputCaptionNameConfig, t.InputLabelNameConfig);
    dlg.Chp_Name->Focus();
    // On cancel, focus goes back to the owner before returning false.
    if (win::ShowModal(dlg) != win::mrOk) {
      ReturnToOwner(owner);
      return false;
    }
    // The name is read while the dialog still exists.
    name = dlg.Chp_Name->Text();
  }
  ReturnToOwner(owner);
  // The owner has focus again before the registry is written.
  return SaveCustomLayoutNamed(grid, name);
}

bool LoadCustomLayout(win::Form& owner, TdxDBGridQV& grid) {
  // Same guard as saving: no dialog for a grid without columns.
  if (grid.Layout().Columns.empty()) return false;
  std::wstring name;
  {
    TFrm_SoveDbg dlg(owner, grid);
    const bool ok = win::ShowModal(dlg) == win::mrOk;
    // The chosen name is copied before the dialog is destroyed at the end of the block.
    if (ok) name = dlg.Chosen();
  }
  ReturnToOwner(owner);
  // An empty name means the dialog was cancelled, so nothing is loaded.
  return !name.empty() && LoadCustomLayoutNamed(grid, name);
}

}  // namespace vexa
