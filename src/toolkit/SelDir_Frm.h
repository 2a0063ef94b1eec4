// The folder chooser: a shell folder tree with OK and Cancel, the folder
// history and the new-folder dialog; it remembers the last folder chosen for
// each purpose under PATHS in the settings file.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/DialogFrame.h"  // for the units that took the frame helpers from here
#include "win/Form.h"
#include "win/Subclass.h"

namespace vexa {

// A tree of the shell's folders on a tree-view control: the desktop with the
// user's special folders and the computer with its drives. Children are read
// when a folder is first expanded; only folders are shown, hidden ones left
// out. Removable, optical and network drives are never probed for the tree's
// sake (a floppy drive without a disk must not stall the interface): their
// contents are read only when the user opens them.
class ShellFolderTree {
 public:
  ShellFolderTree() = default;
  ~ShellFolderTree();
  ShellFolderTree(const ShellFolderTree&) = delete;
  ShellFolderTree& operator=(const ShellFolderTree&) = delete;

  // Takes over a tree-view control: whole-row selection, names read-only,
  // the system's small icons; its parent's notifications for it are watched.
  void Attach(win::Control& tree);
  void Detach();
  // Empties the tree and fills its first levels again.
  void Fill();
  // Selects a folder, expanding every level down to it; folders left out of
  // the listing (hidden ones) are added on the way. False when the folder
  // could not be reached; the deepest level reached is selected then.
  bool SelectFolder(const std::wstring& folder);
  // The selected folder with a trailing backslash; empty for a shell location
  // without a file-system path, or when nothing is selected.
  std::wstring SelectedFolder() const;
  std::wstring FolderOfItem(HTREEITEM item) const;
  // The loaded child of `parent` (nullptr: the top level) for a folder path.
  HTREEITEM FindChild(HTREEITEM parent, const std::wstring& folder) const;
  HWND Hwnd() const { return tree_; }
  win::Control* Control() const { return control_; }  // the tree-view control, once attached

 private:
  struct Node {
    std::wstring path;  // with a trailing backslash; empty for virtual locations
    HTREEITEM item = nullptr;
    UINT driveType = DRIVE_FIXED;
    bool loaded = false;      // children read
    int hasChildren = -1;     // -1 not probed yet
    bool anchor = false;      // a place a path may be reached from (desktop, special folder, drive)
  };
  bool OnNotify(NMHDR& nm, LRESULT& result);
  Node* NodeOf(HTREEITEM item) const;
  HTREEITEM AddItem(HTREEITEM parent, HTREEITEM after, const std::wstring& text, Node node, int image,
                    int selectedImage, bool childrenKnown);
  HTREEITEM AddFolder(HTREEITEM parent, HTREEITEM after, const std::wstring& name, const std::wstring& path,
                      UINT driveType);
  HTREEITEM AddDrive(HTREEITEM computer, const std::wstring& root);
  void LoadChildren(HTREEITEM item);
  bool ProbeChildren(Node& node) const;
  HTREEITEM AnchorFor(const std::wstring& folder) const;

  HWND tree_ = nullptr;
  win::Control* control_ = nullptr;
  win::Subclass parentHook_;  // the tree's notifications reach its parent
  HTREEITEM computer_ = nullptr;
  std::vector<std::unique_ptr<Node>> nodes_;
  int folderImage_ = 0, openFolderImage_ = 0, driveImage_ = -1;
};

class TFrm_seldir : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  explicit TFrm_seldir(win::Form& owner);
  ~TFrm_seldir() override;

  ShellFolderTree Dir_T;  // on the control of that name
  win::Control* Nbt_HistoDir = nullptr;
  win::Control* Nbt_NewDir = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;
  win::Control* Stb_1 = nullptr;
  win::Control* Pan_Start = nullptr;  // hides the dialog while the tree loads
  win::Control* Lab_Start = nullptr;
  win::Timer Timer1;  // fills the tree once the dialog shows
  std::wstring PurposeKey;
  bool Initialised = false;
  bool Reloading = false;
  bool Writable = false;

  void RefreshState();
  void Timer1Timer();
  void Nbt_HistoDirClick();
  void Nbt_NewDirClick();
  void Nbt_OkClick();
  void Nbt_CancelClick();
  // The caller's caption, blank for the usual one; kept through a language switch.
  void SetCallerCaption(const std::wstring& caption);

 protected:
  bool PreviewKey(const MSG& msg) override;
  void OnLanguageChanged() override;

 private:
  win::Form& owner_;
  std::wstring callerCaption_;
};

// The default folder of a purpose: the program's Captures\ for "CAPTURE".
std::wstring DefaultFolderOfPurpose(const std::wstring& purposeKey);

// True when the user validated a folder; `folder` then ends with a backslash.
bool ShowSelDir(win::Form& owner, std::wstring& folder, const std::wstring& caption, const std::wstring& purposeKey,
                int offset, bool allowNewFolder);

}  // namespace vexa
