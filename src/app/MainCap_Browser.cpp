// The captures page: command bar, strip and viewer events, and the commands
// that work on the capture shown (crop, undo, delete, copy, fit, editors,
// desktop shortcut) with their keys.
#include <algorithm>

#include "app/MainCap_Frm.h"
#include "browser/JournalCap_Frm.h"
#include "browser/SoveImage_Frm.h"
#include "core/PathLogic.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Settings.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/ResStrings.h"
#include "toolkit/ShellLinks.h"
#include "toolkit/TextFiles.h"
#include "toolkit/ToolsImg.h"
#include "toolkit/WinTools.h"
#include "win/Clipboard.h"
#include "win/Sounds.h"

namespace vexa {

namespace {

constexpr wchar_t kShortcutName[] = L"Vexa Capture";
constexpr int kMaxFitZoom = 1200;

}  // namespace

win::CommandBar& TFrm_MainCap::Bar_Cap() const { return *bar_; }

win::MenuItem& TFrm_MainCap::Command(const std::wstring& name) const {
  win::CommandBar& bar = Bar_Cap();
  for (std::size_t i = 0; i < bar.Count(); ++i)
    if (win::MenuItem* item = bar.At(i).Menu.Find(name)) return *item;
  throw std::out_of_range("no command of that name");
}

void TFrm_MainCap::BuildCommandBar() {
  win::CommandBar& bar = Bar_Cap();
  bar.OnHint = [this](const std::wstring& hint) { ShowHint(hint); };

  // Captions and hints come from the window's texts (ApplyCodeTexts).
  win::CommandBar::Item& files = bar.Add(L"dxBarSubItem1", L"");
  files.OnPopup = [this] { dxBarSubItem1Popup(); };
  win::PopupMenu& f = files.Menu;
  f.Add(L"Nbt_Save", L"", [this] { Nbt_SaveClick(); });
  f.Add(L"Nbt_ToClip", L"", [this] { Nbt_ToClipClick(); });
  f.AddSeparator();
  f.Add(L"Nbt_Paint", L"", [this] { OpenInEditor(AppFolder + L"VexaPaint.exe"); });
  f.Add(L"Nbt_Vexa", L"", [this] { OpenInEditor(AppFolder + L"Vexa.exe"); });
  f.AddSeparator();
  f.Add(L"Nbt_NewDir", L"", [this] { Nbt_DirClick(); });
  f.AddSeparator();
  f.Add(L"Dxb_Rak", L"", [this] { Dxb_RakClick(); }).KeepOpen = true;

  win::PopupMenu& t = bar.Add(L"Dxb_Tools", L"").Menu;
  t.Add(L"Nbt_best", L"", [this] { Nbt_BestClick(true); });
  t.AddSeparator();
  t.Add(L"Nbt_Delete", L"", [this] { Nbt_DeleteClick(); });
  t.Add(L"Nbt_Crop", L"", [this] { Nbt_CropClick(); });
  t.Add(L"Nbt_Undo", L"", [this] { Nbt_UndoClick(); });
  t.AddSeparator();
  t.Add(L"Dxb_Journal", L"", [this] { Dxb_JournalClick(); }).ShortCut = L"Ctrl+J";
}

void TFrm_MainCap::PrepareBrowserEvents() {
  Nbt_C->OnClick = [this] { Nbt_CropClick(); };
  Nbt_U->OnClick = [this] { Nbt_UndoClick(); };
  win::ImageView& view = Img_I();
  view.OnDblClick = [this] { Nbt_BestClick(false); };
  view.OnSelectionChange = [this] { UpdateCommandStates(); };
  view.OnPainted = [this] { UpdateCommandStates(); };
  view.OnMouseMove = [this](int, int, WPARAM) { FocusUnderMouse(Img_I()); };
  Tmb_I().OnMouseMove = [this] { FocusUnderMouse(Tmb_I()); };
}

// The wheel acts where the mouse is.
void TFrm_MainCap::FocusUnderMouse(const win::Window& control) {
  if (::GetActiveWindow() == Hwnd()) FocusControlRetry(ControlOf(control.Hwnd()), 10);
  UpdateCommandStates();
}

bool TFrm_MainCap::HasSelectedCapture() const { return Tmb_I().Selected() >= 0; }

bool TFrm_MainCap::CapturesShown() const {
  return Pgc_1->ActivePage() == Tab_Cap && HasSelectedCapture();
}

void TFrm_MainCap::ClearFocus() { ::SetFocus(Hwnd()); }

void TFrm_MainCap::UpdateCommandStates() {
  const bool selected = HasSelectedCapture();
  Bar_Cap().SetEnabled(L"Dxb_Tools", selected);
  for (const wchar_t* name : {L"Nbt_Save", L"Nbt_Delete", L"Nbt_ToClip", L"Nbt_Vexa", L"Nbt_best"})
    Command(name).Enabled = selected;
  win::ImageView& view = Img_I();
  const bool crop = selected && view.HasSelection();
  Command(L"Nbt_Crop").Enabled = crop;
  const bool undo = view.CanUndo();
  Command(L"Nbt_Undo").Enabled = undo;
  for (const auto& [button, on] : {std::pair{Nbt_C, crop}, std::pair{Nbt_U, undo}}) {
    if (button->Visible() != on) button->SetVisible(on);
  }
}

bool TFrm_MainCap::FormKeyDown(WPARAM key) {
  if (!CommandGuard()) return false;
  const bool shown = CapturesShown();
  switch (key) {
    case VK_ESCAPE:
      if (shown && Img_I().HasSelection())
        Img_I().Deselect();
      else
        Nbt_MiniClick();
      return true;
    case VK_DELETE:
      if (!shown || Tmb_I().Count() == 0 || !Command(L"Nbt_Delete").Enabled) return false;
      Nbt_DeleteClick();
      return true;
    case VK_F3:
      if (!shown || !Command(L"Nbt_Crop").Enabled || !Img_I().HasSelection()) return false;
      Nbt_CropClick();
      return true;
    case VK_F5:
    case VK_F6: {
      win::MenuItem& editor = Command(key == VK_F5 ? L"Nbt_Paint" : L"Nbt_Vexa");
      if (!shown || !editor.Visible) return false;
      OpenInEditor(AppFolder + (key == VK_F5 ? L"VexaPaint.exe" : L"Vexa.exe"));
      return true;
    }
    default:
      break;
  }
  if (!CtrlKeyDown()) return false;
  switch (key) {
    case 'C':
      if (!shown || !Command(L"Nbt_ToClip").Enabled) return false;
      Nbt_ToClipClick();
      return true;
    case 'F':
      Nbt_DirClick();
      return true;
    case 'J':
      Dxb_JournalClick();
      return true;
    case 'S':
      if (!shown || !Command(L"Nbt_Save").Enabled) return false;
      Nbt_SaveClick();
      return true;
    case 'U':
      if (!shown || !Command(L"Nbt_Undo").Enabled) return false;
      Nbt_UndoClick();
      return true;
    default:
      return false;
  }
}

void TFrm_MainCap::FormResize() {
  if (CommandGuard() && Tmb_I().Count() > 0 && HasSelectedCapture() && !Img_I().Bitmap().Empty())
    FitImageView(Img_I(), kMaxFitZoom);
}

void TFrm_MainCap::ShowPageMenu(LPARAM screenPoint) {
  POINT p{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
  if (screenPoint == -1) ::GetCursorPos(&p);  // from the keyboard
  Pop_Restore.Popup(Hwnd(), p);
}

// Writes the viewer's picture over the current file, or `bytes` when given
// (an undo puts back the very file a crop replaced, so nothing is re-encoded),
// the earlier version going to the recycle bin, and remakes its thumbnail.
// False, with a notice, when the file cannot be written.
bool TFrm_MainCap::WriteBackCurrent(const img::Bytes* bytes) {
  win::ThumbStrip& strip = Tmb_I();
  const int index = strip.Selected();
  std::wstring path = strip.PathOf(index);
  try {
    if (bytes) {
      WriteFileReplacing(path, *bytes);
      strip.RefreshThumbnail(index);
    } else {
      SaveViewToFile(Img_I(), path, false, 4, index, &strip);
    }
    return true;
  } catch (const FileWriteError& e) {
    // A previous version the user chose to keep needs no word.
    if (!e.PreviousKept())
      ShowNotice(*this, FillPlaceholders(LoadResString(IDS_CAPTURE_NOT_SAVED), FolderNoSlash(FolderOf(path))));
    return false;
  } catch (const std::exception&) {
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_CAPTURE_NOT_SAVED), FolderNoSlash(FolderOf(path))));
    return false;
  }
}

void TFrm_MainCap::Nbt_CropClick() {
  if (!CommandGuard() || !HasSelectedCapture()) return;
  win::ImageView& view = Img_I();
  if (!view.HasSelection()) return;
  ClearFocus();
  // The step keeps the file's own bytes: a lossy format re-encoded on undo
  // would not give back the capture as it was.
  img::Bytes before;
  if (!ReadWholeFile(Tmb_I().PathOf(Tmb_I().Selected()), before)) before.clear();
  view.SaveUndo(std::move(before));
  view.CropToSelection();
  // The file must hold what is shown: a crop that cannot be written is taken back.
  if (!WriteBackCurrent()) view.Undo();
  ChooseZoomFilter(view, 100, win::ZoomFilter::Lanczos3, win::ZoomFilter::Nearest);
  ShowImageSize();
  UpdateCommandStates();
  win::PlayToolSound(0);
}

void TFrm_MainCap::Nbt_UndoClick() {
  ClearFocus();
  if (!CommandGuard() || !HasSelectedCapture() || !Img_I().CanUndo()) return;
  {
    FlagScope busy(Busy);
    win::ImageView& view = Img_I();
    view.Deselect();
    img::Image cropped = view.Bitmap();
    img::Bytes original;
    view.Undo(&original);
    // A step without the file's bytes (it could not be read) is re-encoded.
    if (!WriteBackCurrent(original.empty() ? nullptr : &original)) {
      // The file still holds the cropped picture: show it, and keep the step.
      view.SaveUndo(std::move(original));
      view.Bitmap() = std::move(cropped);
      view.Update();
    }
    ChooseZoomFilter(view, 100, win::ZoomFilter::Lanczos3, win::ZoomFilter::Nearest);
  }
  ShowImageSize();
  UpdateCommandStates();
}

void TFrm_MainCap::Nbt_DeleteClick() {
  if (!CommandGuard() || !HasSelectedCapture()) return;
  ClearFocus();
  if (!AskYesNo(*this,
                LoadResString(IDS_CONFIRM_DELETE)))
    return;
  {
    FlagScope busy(Busy);
    win::ThumbStrip& strip = Tmb_I();
    const int index = strip.Selected();
    const std::wstring path = strip.PathOf(index);
    // A file the user kept (no recycle bin) stays in the list.
    if (FileExists(path) && !DeleteFileSafe(path, true, false)) return;
    strip.Remove(index);
    ::UpdateWindow(strip.Hwnd());
    History = strip.Paths();
    SaveHistory();
    {
      const auto lock = strip.SuspendUpdate();
      if (strip.Count() == 0) {
        Lab_size->SetText(L"");
        Lab_NomImg->SetText(L"");
        ResetImageView(Img_I());
        Pgc_1->SetActivePage(Tab_Conf);
        Pgc_1->SetPageVisible(Tab_Cap, false);
      } else {
        // The capture that followed the deleted one, or the new last one.
        const int next = std::min(index, strip.Count() - 1);
        strip.SetSelected(next);
        strip.ScrollIntoView(next);
        ShowCapture(strip.PathOf(next));
      }
    }
    win::ProcessPendingMessages();
  }
  UpdateCommandStates();
}

void TFrm_MainCap::Nbt_SaveClick() {
  if (!CommandGuard() || !HasSelectedCapture() || Tmb_I().Count() == 0) return;
  win::ProcessPendingMessages();
  try {
    const std::wstring start = setting::ReadFolder(setting::OtherPath, DestFolder);
    std::wstring written;
    ShowSoveImage(*this, Tmb_I().PathOf(Tmb_I().Selected()), start,
                  LoadResString(IDS_SAVE_AS_CAPTION), true, written);
    // Several files written in one go name no single folder to start from.
    if (!written.empty() && written.find(L',') == std::wstring::npos)
      setting::WriteFolder(setting::OtherPath, FolderOf(written));
  } catch (const std::exception&) {
    // The dialog reports its own failures; the page stays as it was.
  }
  CloseCornerHit = false;
  win::ProcessPendingMessages();
  UpdateCommandStates();
}

void TFrm_MainCap::Nbt_ToClipClick() {
  if (!CommandGuard() || !HasSelectedCapture()) return;
  ClearFocus();
  win::CopyImageToClipboard(Hwnd(), Img_I().Bitmap());
  UpdateCommandStates();
  win::PlayToolSound(0);
}

void TFrm_MainCap::Nbt_BestClick(bool fromMenu) {
  if (!CommandGuard() || !HasSelectedCapture()) return;
  if (fromMenu) ClearFocus();
  FitImageView(Img_I(), kMaxFitZoom);
  UpdateCommandStates();
}

void TFrm_MainCap::OpenInEditor(const std::wstring& program) {
  if (!CommandGuard() || !HasSelectedCapture()) return;
  const std::wstring file = Tmb_I().PathOf(Tmb_I().Selected());
  if (!FileExists(program) || !FileExists(file)) return;
  ClearFocus();
  ShellOpenFile(program, file, false, true);
  UpdateCommandStates();
}

void TFrm_MainCap::Dxb_JournalClick() {
  if (!CommandGuard()) return;
  std::wstring path;
  if (ShowJournalCap(*this, path)) ShowJournalCapture(path);
  UpdateCommandStates();
}

void TFrm_MainCap::ShowJournalCapture(const std::wstring& path) {
  BringForward();
  win::ThumbStrip& strip = Tmb_I();
  int index = -1;
  for (int i = 0; i < strip.Count() && index < 0; ++i)
    if (SameTextI(strip.PathOf(i), path)) index = i;
  Pgc_1->SetPageVisible(Tab_Cap, true);
  Pgc_1->SetActivePage(Tab_Cap);
  strip.SetSelected(index);
  if (index >= 0) strip.ScrollIntoView(index);
  ShowCapture(path);
  UpdateCommandStates();
}

std::wstring TFrm_MainCap::DesktopShortcutFile() { return UserDesktopFolder + kShortcutName + L".lnk"; }

void TFrm_MainCap::dxBarSubItem1Popup() {
  if (CommandGuard()) Command(L"Dxb_Rak").Checked = FileExists(DesktopShortcutFile());
}

// The menu item has already flipped its state when this runs.
void TFrm_MainCap::Dxb_RakClick() {
  win::MenuItem& button = Command(L"Dxb_Rak");
  if (CommandGuard()) {
    // Moving the focus while the menu stays open would close it under Wine.
    if (!Bar_Cap().OpenItem()) ClearFocus();
    if (button.Checked)
      CreateDesktopShortcut(kShortcutName, AppFolder + L"VexaCap.exe", LoadResString(IDS_APP_DESCRIPTION), true,
                            false);
    else
      DeleteFileSafe(DesktopShortcutFile(), false, false);
  }
  // The button shows what is on the desktop, whatever happened.
  button.Checked = FileExists(DesktopShortcutFile());
}

}  // namespace vexa
