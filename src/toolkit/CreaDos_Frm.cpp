#include "toolkit/CreaDos_Frm.h"

#include "core/ColorTools.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/ResStrings.h"
#include "toolkit/WinTools.h"

namespace vexa {

using namespace win::design;

namespace {

// Drawn for the client area of a 440 x 280 window with a sizeable frame.
constexpr int kDesignClientW = 424, kDesignClientH = 242;
constexpr int kWidth = 440, kHeight = 280;
constexpr int kDesignLeft = 457, kDesignTop = 280;
constexpr UINT kFocusNameMessage = WM_APP + 1;
constexpr int kNoticeSeconds = 5;

const win::ControlDesign kDesign[] = {
    {Kind::Label, L"Lab_Dossier", nullptr, 8, 8, 300, 16, L"Dossier en cours"},
    {Kind::Edit, L"Chp_Dossier", nullptr, 8, 24, 408, 22, L"", L"", akLeft | akTop | akRight,
     win::kfReadOnly | win::kfNoTab},
    {Kind::RadioGroup, L"Rgr_Tip", nullptr, 8, 52, 408, 66, L"", L"", akLeft | akTop | akRight, 0,
     L"Cr\u00E9er un sous-dossier de celui s\u00E9lectionn\u00E9\n"
     L"Cr\u00E9er un dossier de m\u00EAme niveau que celui s\u00E9lectionn\u00E9"},
    {Kind::Label, L"Lab_noM", nullptr, 8, 124, 300, 16, L"Nom du nouveau dossier"},
    {Kind::Edit, L"Chp_noM", nullptr, 8, 140, 408, 22, L"", L"", akLeft | akTop | akRight},
    {Kind::Button, L"Nbt_Ok", nullptr, 232, 190, 88, 26, L"Ok", L"", akRight | akBottom,
     win::kfDefault | win::kfDisabled},
    {Kind::Button, L"Nbt_Cancel", nullptr, 328, 190, 88, 26, L"Abandonner", L"", akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, 222, kDesignClientW, 20},
};

enum { kSubfolder = 0, kSameLevel = 1 };

}  // namespace

const win::FormTexts& TFrm_CreaDos::Texts() {
  static const win::FormTexts texts{L"Frm_CreaDos", L" Cr\u00E9er un nouveau dossier...", {kDesign}};
  return texts;
}

TFrm_CreaDos::TFrm_CreaDos(win::Form& owner) {
  SetDesignClientSize(kDesignClientW, kDesignClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kWidth, kHeight, owner.Hwnd(),
             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, WS_EX_CONTEXTHELP);
  ::SetWindowContextHelpId(Hwnd(), help::NewFolder);
  SetMinTrackSize(kWidth, kHeight);
  SetColor(BlendColor(MakeColor(255, 255, 255), ThemeColor, 4, 8));
  Build(kDesign);
  Bind({{Chp_Dossier, L"Chp_Dossier"},
        {Rgr_Tip, L"Rgr_Tip"},
        {Chp_noM, L"Chp_noM"},
        {Nbt_Ok, L"Nbt_Ok"},
        {Nbt_Cancel, L"Nbt_Cancel"},
        {Stb_1, L"Stb_1"}});
  KeyPreview = true;
  // The group's frame paints no background of its own: the group must paint
  // under it.
  ::SetWindowLongW(Rgr_Tip->Hwnd(), GWL_STYLE, ::GetWindowLongW(Rgr_Tip->Hwnd(), GWL_STYLE) & ~WS_CLIPCHILDREN);
  ::SendMessageW(Chp_noM->Hwnd(), EM_LIMITTEXT, 255, 0);
  Stb_1->SetFont(L"Arial", 11);
  SetHintBar(Stb_1);
  Chp_noM->OnChange = [this] { Chp_noMChange(); };
  Rgr_Tip->OnClick = [this] { Rgr_TipClick(); };
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { Nbt_CancelClick(); };
}

void TFrm_CreaDos::Chp_noMChange() { Nbt_Ok->SetEnabled(!IsBlank(Chp_noM->Text())); }

void TFrm_CreaDos::Rgr_TipClick() { Chp_noM->Focus(); }

void TFrm_CreaDos::Nbt_OkClick() {
  const std::wstring name = ValidFileName(Chp_noM->Text());
  if (name.empty() || IsBlank(BaseFolder)) {
    ShowNotice(*this, L"\n" + LoadResString(IDS_FOLDER_NAME_INVALID), kNoticeSeconds);
    Chp_noM->Focus();
    return;
  }
  // A subfolder is named by the checked name too: a pasted name keeps no
  // separator that would lead the new folder elsewhere.
  const std::wstring target =
      Rgr_Tip->ItemIndex() == kSameLevel ? SiblingFolder(BaseFolder, name) : AddSlash(BaseFolder + name);
  if (FolderExists(target)) {
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_FOLDER_EXISTS), target), kNoticeSeconds);
    Chp_noM->Focus();
    return;
  }
  Target = target;
  SetModalResult(win::mrOk);
}

void TFrm_CreaDos::Nbt_CancelClick() { SetModalResult(win::mrCancel); }

bool TFrm_CreaDos::PreviewKey(const MSG& msg) {
  if (msg.message == WM_CHAR && msg.hwnd == Chp_noM->Hwnd())
    return NameCharFilter(static_cast<wchar_t>(msg.wParam)) == L'\0';
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_F12:
      if (Nbt_Ok->CanFocus()) Nbt_OkClick();
      return true;
    case VK_ESCAPE:
      Nbt_CancelClick();
      return true;
    default:
      return false;
  }
}

LRESULT TFrm_CreaDos::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kFocusNameMessage) {
    FocusControlRetry(Chp_noM, 10);
    return 0;
  }
  return Form::HandleMessage(msg, wp, lp);
}

bool ShowCreaDos(win::Form& owner, const std::wstring& currentFolder, std::wstring& newFolder, int leftOffset,
                 int topOffset) {
  TFrm_CreaDos dlg(owner);
  HWND h = dlg.Hwnd();
  RECT ownerRect{};
  ::GetWindowRect(owner.Hwnd(), &ownerRect);
  // The design place is on the owner's monitor, so the dialog opens where
  // its owner is when there are several.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(owner.Hwnd(), MONITOR_DEFAULTTOPRIMARY), &mi);
  const int designLeft = mi.rcMonitor.left + kDesignLeft, designTop = mi.rcMonitor.top + kDesignTop;
  RECT r{};
  ::GetWindowRect(h, &r);
  const int height = dlg.Scale(kHeight);
  if (leftOffset == -1 || topOffset == -1) {
    CentreOnWindow(h, owner.Hwnd());
  } else if (leftOffset == 0 && topOffset == 0) {
    if (kDesignLeft < 80 || kDesignTop < 80)
      CentreOnWindow(h, owner.Hwnd());
    else
      ::SetWindowPos(h, nullptr, designLeft, designTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    const int left = leftOffset != 0 ? ownerRect.left + leftOffset : designLeft;
    const int top = topOffset != 0 ? ownerRect.top + topOffset : designTop;
    ::SetWindowPos(h, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::GetWindowRect(h, &r);
  ::SetWindowPos(h, nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  KeepOnMonitor(h);
  dlg.ShowHint(dlg.Caption());
  FitControlsToForm(dlg, 4);
  ::SendMessageW(dlg.Stb_1->Hwnd(), WM_SIZE, 0, 0);

  dlg.BaseFolder = FolderOf(currentFolder);
  dlg.Chp_Dossier->SetText(currentFolder);
  dlg.Nbt_Ok->SetEnabled(false);
  dlg.Rgr_Tip->SetItemIndex(kSubfolder);
  ::PostMessageW(h, kFocusNameMessage, 0, 0);
  const bool ok = win::ShowModal(dlg) == win::mrOk;
  if (ok) newFolder = dlg.Target;
  ReturnToOwner(owner);
  return ok;
}

}  // namespace vexa
