/*
 * Shows a modal folder chooser built around a tree-view filled with shell folders: the desktop,
 * the user's special folders, and the computer with its drives. ShellFolderTree keeps one heap
 * Node per tree item, and the item's lParam points to it. It answers the tree's expand and
 * child-count notifications through a hook on the tree's parent, so subfolders are read only when
 * a folder is opened. TFrm_seldir fills the tree from its timer once the dialog is up, then
 * enables OK and New folder only for a writable selection. ShowSelDir runs the dialog and stores
 * the chosen folder under PATHS for the caller's purpose key.
 */
#include "toolkit/SelDir_Frm.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "core/ColorTools.h"
#include "core/PathLogic.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/ResStrings.h"
#include "toolkit/WinTools.h"
#include "win/Handles.h"

namespace vexa {

using namespace win::design;

namespace {

// Traits for win::UniqueHandle so that a find handle is closed with FindClose. The failure value
// is INVALID_HANDLE_VALUE, which is what the FindFirstFile calls return on failure, not a null
// handle.
struct FindTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::FindClose(h); }
};
using UniqueFind = win::UniqueHandle<FindTraits>;

// A drive without its medium must answer "not ready", not raise the
// system's "insert a disk" box while the tree or a probe looks at it.
class QuietDriveErrors {
 public:
  // The first SetErrorMode call only learns the current mode, since the API reports it only while
  // setting a new one. The second call merges both quiet flags into that mode, so any other flags
  // the process set stay in force while the guard lives.
  QuietDriveErrors() : previous_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {
    ::SetErrorMode(previous_ | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  // Restores the exact mode found at construction, so nested guards unwind correctly when they are
  // destroyed in reverse order.
  ~QuietDriveErrors() { ::SetErrorMode(previous_); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  UINT previous_;
};

// A shell display name and a system image-list index. An empty name or an icon of -1 means the
// shell lookup failed, and callers substitute their own text and the plain folder icon.
struct ShellName {
  std::wstring name;
  int icon = -1;
};

// "C:\" for a drive path, "\\server\share\" for a network path, else empty.
std::wstring RootOf(const std::wstring& path) {
  // Any path whose second character is a colon yields its drive root, so "C:\Data" and "C:" both
  // give "C:\".
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  // For "\\srv\pub\docs" the server ends at the backslash at index 5 and the share at index 9,
  // giving "\\srv\pub\". With no backslash after the share, find returns npos and the whole path
  // is kept before the slash is added.
  if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') {
    const size_t server = path.find(L'\\', 2);
    // A bare "\\srv" names no share yet, so it has no root.
    if (server == std::wstring::npos) return std::wstring();
    const size_t share = path.find(L'\\', server + 1);
    return AddSlash(path.substr(0, share));
  }
  return std::wstring();
}

ShellName ShellNameOfPath(const std::wstring& path) {
  SHFILEINFOW fi{};
  // A drive root keeps its backslash: "C:" alone is the current folder of C:.
  const std::wstring item = RootOf(path).size() == path.size() ? path : FolderNoSlash(path);
  // On failure the empty ShellName tells the caller to fall back to its own name and icon.
  if (!::SHGetFileInfoW(item.c_str(), 0, &fi, sizeof fi,
                        SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
    return {};
  return {fi.szDisplayName, fi.iIcon};
}

// Turns a virtual location such as the desktop or the computer, given by its CSIDL, into an item
// id list. It then asks the shell for the name and icon through SHGFI_PIDL and frees the list with
// CoTaskMemFree whether or not the lookup worked.
ShellName ShellNameOfLocation(int csidl) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || !pidl) return {};
  SHFILEINFOW fi{};
  const bool ok = ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &fi, sizeof fi,
                                   SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON) != 0;
  ::CoTaskMemFree(pidl);
  return ok ? ShellName{fi.szDisplayName, fi.iIcon} : ShellName{};
}

// Returns the system image-list index of a stock small icon, or the given fallback when the shell
// has none or reports a negative index.
int StockIcon(SHSTOCKICONID id, int fallback) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  if (FAILED(::SHGetStockIconInfo(id, SHGSI_SYSICONINDEX | SHGSI_SMALLICON, &info)) || info.iSysImageIndex < 0)
    return fallback;
  return info.iSysImageIndex;
}

// Gives DRIVE_UNKNOWN for a path with no drive or share root, such as a relative path, without
// asking the system.
UINT DriveTypeOf(const std::wstring& path) {
  const std::wstring root = RootOf(path);
  return root.empty() ? DRIVE_UNKNOWN : ::GetDriveTypeW(root.c_str());
}

// Fixed and RAM disks answer at once; anything else may wait for a medium
// or a network and is only read when the user asks for it.
bool ProbedFreely(UINT driveType) { return driveType == DRIVE_FIXED || driveType == DRIVE_RAMDISK; }

// FindExSearchLimitToDirectories is only a hint to the file system, so the directory attribute is
// still checked here. Hidden folders and the "." and ".." entries are also left out.
bool IsListedFolder(const WIN32_FIND_DATAW& fd) {
  if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
    return false;
  const std::wstring name = fd.cFileName;
  return name != L"." && name != L"..";
}

// Calls fn with each listed subfolder's name until it returns false.
template <typename Fn>
void ForEachSubfolder(const std::wstring& folder, Fn fn) {
  WIN32_FIND_DATAW fd{};
  // FindExInfoBasic skips the short 8.3 names, which the listing never uses. If the folder cannot
  // be opened, for example because it is missing or its drive is not ready, the handle is invalid
  // and fn is never called.
  UniqueFind find(::FindFirstFileExW((AddSlash(folder) + L"*").c_str(), FindExInfoBasic, &fd,
                                    FindExSearchLimitToDirectories, nullptr, 0));
  if (!find) return;
  do {
    // The stop check runs only for listed folders. A false from fn ends the scan at once, and
    // UniqueFind closes the handle on return.
    if (IsListedFolder(fd) && !fn(std::wstring(fd.cFileName))) return;
  } while (::FindNextFileW(find.get(), &fd));
}

// The folder's name as the disk spells it.
std::wstring NameOnDisk(const std::wstring& folder, const std::wstring& fallback) {
  WIN32_FIND_DATAW fd{};
  const std::wstring bare = FolderNoSlash(folder);
  // Searching for the folder itself, without a trailing backslash, returns its own directory
  // entry, whose cFileName carries the case stored on disk. When nothing is found, the caller's
  // spelling is kept.
  UniqueFind find(::FindFirstFileW(bare.c_str(), &fd));
  return find ? std::wstring(fd.cFileName) : fallback;
}

}  // namespace

// ------------------------------------------------------------ ShellFolderTree

ShellFolderTree::~ShellFolderTree() { Detach(); }

// Detaching first means a second Attach drops the old parent hook before hooking the new control's
// parent.
void ShellFolderTree::Attach(win::Control& tree) {
  Detach();
  control_ = &tree;
  tree_ = tree.Hwnd();
  LONG style = ::GetWindowLongW(tree_, GWL_STYLE);
  style &= ~(TVS_HASLINES | TVS_EDITLABELS);
  style |= TVS_FULLROWSELECT | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
  ::SetWindowLongW(tree_, GWL_STYLE, style);
  // Tree-view notifications go to the parent window, so the parent is subclassed. Only WM_NOTIFY
  // messages from this tree that OnNotify claims are answered here. Everything else, including
  // notifications from sibling controls, goes on to the parent's own procedure.
  parentHook_.Attach(::GetParent(tree_), [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY) {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      LRESULT result = 0;
      if (nm && nm->hwndFrom == tree_ && OnNotify(*nm, result)) return result;
    }
    return win::Subclass::Next(hwnd, msg, wp, lp);
  });

  SHFILEINFOW fi{};
  // With SHGFI_USEFILEATTRIBUTES the name "folder" is not looked up on disk; only the directory
  // attribute counts. The call therefore yields the generic closed-folder icon and, as its return
  // value, the system small image list.
  auto images = reinterpret_cast<HIMAGELIST>(
      ::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &fi, sizeof fi,
                       SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  folderImage_ = fi.iIcon;
  // A second query with SHGFI_OPENICON gets the open-folder index, which serves as the selected
  // image of ordinary folders.
  SHFILEINFOW open{};
  ::SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &open, sizeof open,
                   SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
  openFolderImage_ = open.iIcon;
  // The system's image list is shared: the tree never destroys it.
  if (images) TreeView_SetImageList(tree_, images, TVSIL_NORMAL);
}

void ShellFolderTree::Detach() {
  parentHook_.Detach();
  tree_ = nullptr;
  control_ = nullptr;
}

// Returns true when the notification is handled here, with result holding the value the parent
// must return.
bool ShellFolderTree::OnNotify(NMHDR& nm, LRESULT& result) {
  switch (nm.code) {
    case TVN_ITEMEXPANDINGW: {
      const auto& tv = reinterpret_cast<const NMTREEVIEWW&>(nm);
      // Children are read only when expanding, not when collapsing, and LoadChildren returns at
      // once for an item already loaded. Setting result to FALSE lets the expansion go ahead.
      if (tv.action & TVE_EXPAND) LoadChildren(tv.itemNew.hItem);
      result = FALSE;
      return true;
    }
    case TVN_GETDISPINFOW: {
      auto& di = reinterpret_cast<NMTVDISPINFOW&>(nm);
      if (di.item.mask & TVIF_CHILDREN) {
        Node* node = reinterpret_cast<Node*>(di.item.lParam);
        // Items inserted with I_CHILDRENCALLBACK arrive here when the tree needs to know whether
        // to draw an expand button. ProbeChildren answers from its cache or by looking for a
        // single subfolder.
        di.item.cChildren = node && ProbeChildren(*node) ? 1 : 0;
        di.item.mask |= TVIF_DI_SETITEM;  // asked once per item
      }
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

// Recovers the Node an item was inserted with, or null for a null item or a handle the tree does
// not accept.
ShellFolderTree::Node* ShellFolderTree::NodeOf(HTREEITEM item) const {
  if (!item) return nullptr;
  TVITEMW tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  if (!TreeView_GetItem(tree_, &tv)) return nullptr;
  return reinterpret_cast<Node*>(tv.lParam);
}

// nodes_ owns each Node through unique_ptr, so a Node keeps its address when the vector grows and
// the pointer stored in lParam stays valid until Fill clears the vector. With childrenKnown false,
// the child count is deferred to TVN_GETDISPINFO. With it true, hasChildren is used as it stands,
// and any non-zero value, -1 included, shows a button.
HTREEITEM ShellFolderTree::AddItem(HTREEITEM parent, HTREEITEM after, const std::wstring& text, Node node,
                                   int image, int selectedImage, bool childrenKnown) {
  nodes_.push_back(std::make_unique<Node>(std::move(node)));
  Node* n = nodes_.back().get();
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  // pszText is a non-const pointer, so the text is copied into a local string for the insert call
  // to read.
  std::wstring label = text;
  ins.item.pszText = label.data();
  ins.item.lParam = reinterpret_cast<LPARAM>(n);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selectedImage;
  ins.item.cChildren = childrenKnown ? (n->hasChildren != 0 ? 1 : 0) : I_CHILDRENCALLBACK;
  n->item = TreeView_InsertItem(tree_, &ins);
  return n->item;
}

// Children of a folder inherit its drive type. On a fixed or RAM disk the child count is left to
// the callback, so an empty folder loses its button without being opened. On any other drive type
// the button is forced, and the disk is not touched until the user expands the folder.
HTREEITEM ShellFolderTree::AddFolder(HTREEITEM parent, HTREEITEM after, const std::wstring& name,
                                     const std::wstring& path, UINT driveType) {
  Node node;
  node.path = AddSlash(path);
  node.driveType = driveType;
  // Folders on drives that may stall show a button until they are opened.
  if (!ProbedFreely(driveType)) node.hasChildren = 1;
  return AddItem(parent, after, name, std::move(node), folderImage_, openFolderImage_, !ProbedFreely(driveType));
}

// Adds a drive or network-share root under the computer item, or returns nullptr when the system
// reports no volume at that root.
HTREEITEM ShellFolderTree::AddDrive(HTREEITEM computer, const std::wstring& root) {
  const UINT type = ::GetDriveTypeW(root.c_str());
  if (type == DRIVE_NO_ROOT_DIR) return nullptr;
  // "X:\" yields "X:", while a share root such as "\\srv\pub\" yields an empty letter.
  const std::wstring letter = root.size() >= 2 && root[1] == L':' ? root.substr(0, 2) : std::wstring();
  std::wstring text;
  // The image starts as the icon of the first fixed or RAM disk added, cached in driveImage_, or
  // as the folder icon before any such disk. kindName then prefers the stock icon of the drive's
  // kind.
  int image = driveImage_ >= 0 ? driveImage_ : folderImage_;
  auto kindName = [&](int resId, SHSTOCKICONID icon) {
    // The text is the resource's kind name followed by " (X:)"; a removable drive E: gets that
    // name plus " (E:)". With no letter the suffix is dropped.
    text = LoadResString(resId) + (letter.empty() ? std::wstring() : L" (" + letter + L")");
    image = StockIcon(icon, image);
  };
  switch (type) {
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: {
      wchar_t label[MAX_PATH + 1] = L"";
      ::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
      kindName(type == DRIVE_FIXED ? IDS_DRIVE_LOCAL : IDS_DRIVE_RAMDISK,
               type == DRIVE_FIXED ? SIID_DRIVEFIXED : SIID_DRIVERAM);
      if (!IsBlank(label)) text = std::wstring(label) + L" (" + letter + L")";
      // A disk that answers at once gives its own icon, which also stands for
      // drives of kinds the shell has no icon for.
      const ShellName shell = ShellNameOfPath(root);
      if (shell.icon >= 0) image = shell.icon;
      // The first fast disk's icon becomes the starting image for every drive added later,
      // including kinds with no stock icon.
      if (driveImage_ < 0) driveImage_ = image;
      break;
    }
    case DRIVE_REMOVABLE: kindName(IDS_DRIVE_REMOVABLE, SIID_DRIVEREMOVE); break;
    case DRIVE_CDROM: kindName(IDS_DRIVE_CDROM, SIID_DRIVECD); break;
    case DRIVE_REMOTE: kindName(IDS_DRIVE_NETWORK, SIID_DRIVENET); break;
    // Drives of unknown types show just their letter and the starting image.
    default: text = letter; break;
  }
  if (letter.empty()) text = FolderNoSlash(root);  // a network share: its own name
  Node node;
  node.path = AddSlash(root);
  // A share is always treated as a remote drive, whatever GetDriveTypeW reported, so it is never
  // probed freely.
  node.driveType = letter.empty() ? DRIVE_REMOTE : type;
  // Every drive is an anchor, so SelectFolder can start its walk from it.
  node.anchor = true;
  if (!ProbedFreely(node.driveType)) node.hasChildren = 1;
  return AddItem(computer, TVI_LAST, text, std::move(node), image, image, !ProbedFreely(node.driveType));
}

// hasChildren caches the answer: a node at -1 is probed once and then stays at 0 or 1.
bool ShellFolderTree::ProbeChildren(Node& node) const {
  if (node.hasChildren < 0) {
    // Virtual locations and slow drives are assumed to have children, with no disk access at all.
    if (node.path.empty() || !ProbedFreely(node.driveType)) {
      node.hasChildren = 1;
    } else {
      QuietDriveErrors quiet;
      bool any = false;
      ForEachSubfolder(node.path, [&](const std::wstring&) {
        any = true;
        return false;  // one is enough
      });
      node.hasChildren = any ? 1 : 0;
    }
  }
  return node.hasChildren != 0;
}

void ShellFolderTree::LoadChildren(HTREEITEM item) {
  Node* node = NodeOf(item);
  // loaded is set before the read so an item is never read twice, even a virtual one whose empty
  // path leaves nothing to list.
  if (!node || node->loaded) return;
  node->loaded = true;
  if (node->path.empty()) return;
  // The names are gathered first and inserted only after the find handle and the error guard are
  // gone.
  std::vector<std::wstring> names;
  {
    QuietDriveErrors quiet;
    ForEachSubfolder(node->path, [&](const std::wstring& name) {
      names.push_back(name);
      return true;
    });
  }
  // lstrcmpiW gives a case-insensitive order that follows the user's locale.
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  const std::wstring path = node->path;
  const UINT driveType = node->driveType;
  // Each child path is the parent path, which ends with a backslash, plus the name. "D:\Docs\" and
  // "A" give "D:\Docs\A", and AddFolder then ends it with a slash.
  for (const auto& name : names) AddFolder(item, TVI_LAST, name, path + name, driveType);
  // The real count replaces the guessed 1 that slow-drive folders were given.
  node->hasChildren = TreeView_GetChild(tree_, item) ? 1 : 0;
  // The button goes when an opened folder turns out empty.
  TVITEMW tv{};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = item;
  tv.cChildren = node->hasChildren;
  TreeView_SetItem(tree_, &tv);
}

// Rebuilds the whole tree with the desktop at the root. Under it come the special folders, then
// the computer with its drives, and finally the desktop's own subfolders.
void ShellFolderTree::Fill() {
  if (!tree_) return;
  // Shell calls on item id lists need COM on this thread, which is held for the whole fill.
  win::ComInit com;
  QuietDriveErrors quiet;
  // The tree is emptied before the nodes are freed, so no item is ever left pointing at a freed
  // Node.
  TreeView_DeleteAllItems(tree_);
  nodes_.clear();
  computer_ = nullptr;

  const std::wstring desktopPath = AddSlash(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY));
  ShellName desktopName = ShellNameOfLocation(CSIDL_DESKTOP);
  if (desktopName.name.empty()) desktopName.name = LoadResString(IDS_FOLDER_DESKTOP);
  if (desktopName.icon < 0) desktopName.icon = folderImage_;
  Node desktopNode;
  // When the desktop directory is missing, the desktop becomes a virtual item with an empty path
  // and is not an anchor.
  desktopNode.path = FolderExists(desktopPath) ? desktopPath : std::wstring();
  // hasChildren set to 1 with childrenKnown true gives the desktop a button at once, since the
  // computer will be among its children.
  desktopNode.hasChildren = 1;
  desktopNode.anchor = !desktopNode.path.empty();
  HTREEITEM desktop = AddItem(TVI_ROOT, TVI_LAST, desktopName.name, std::move(desktopNode), desktopName.icon,
                              desktopName.icon, true);

  std::vector<std::wstring> specials;
  // A special folder is skipped when it is missing, when it is the desktop directory itself, or
  // when an earlier one already resolved to the same path, compared case-insensitively.
  for (int csidl : {CSIDL_PERSONAL, CSIDL_MYPICTURES, CSIDL_MYMUSIC, CSIDL_MYVIDEO}) {
    const std::wstring path = AddSlash(SpecialFolderPath(csidl));
    if (!FolderExists(path) || SameTextI(path, desktopPath)) continue;
    if (std::any_of(specials.begin(), specials.end(), [&](const std::wstring& s) { return SameTextI(s, path); }))
      continue;
    specials.push_back(path);
    ShellName name = ShellNameOfPath(path);
    if (name.name.empty()) name.name = ExtractFileName(FolderNoSlash(path));
    if (name.icon < 0) name.icon = folderImage_;
    Node node;
    node.path = path;
    node.driveType = DriveTypeOf(path);
    node.anchor = true;
    // With childrenKnown false, a special folder's child count comes from the callback.
    AddItem(desktop, TVI_LAST, name.name, std::move(node), name.icon, name.icon, false);
  }

  ShellName computerName = ShellNameOfLocation(CSIDL_DRIVES);
  if (computerName.name.empty()) computerName.name = LoadResString(IDS_FOLDER_COMPUTER);
  if (computerName.icon < 0) computerName.icon = folderImage_;
  Node computerNode;
  // The computer is marked loaded because its children, the drives, are added here rather than
  // read from disk.
  computerNode.loaded = true;
  computerNode.hasChildren = 1;
  computer_ = AddItem(desktop, TVI_LAST, computerName.name, std::move(computerNode), computerName.icon,
                      computerName.icon, true);
  // Bit i of the GetLogicalDrives mask stands for the letter 'A' + i. A mask of 0x0C, with bits 2
  // and 3 set, adds "C:\" and "D:\".
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (drives & (1u << i)) AddDrive(computer_, std::wstring{static_cast<wchar_t>(L'A' + i), L':', L'\\'});

  // The desktop's own subfolders follow its special places.
  LoadChildren(desktop);
  // Both expansions show the desktop's children and the drives. Expanding the computer reads
  // nothing, since it is already loaded.
  TreeView_Expand(tree_, desktop, TVE_EXPAND);
  TreeView_Expand(tree_, computer_, TVE_EXPAND);
}

// Compares paths, not labels, case-insensitively, after giving the searched path a trailing
// backslash. Virtual children with empty paths never match, and only items already in the tree are
// seen.
HTREEITEM ShellFolderTree::FindChild(HTREEITEM parent, const std::wstring& folder) const {
  const std::wstring want = AddSlash(folder);
  for (HTREEITEM c = parent ? TreeView_GetChild(tree_, parent) : TreeView_GetRoot(tree_); c;
       c = TreeView_GetNextSibling(tree_, c)) {
    const Node* n = NodeOf(c);
    if (n && !n->path.empty() && SameTextI(n->path, want)) return c;
  }
  return nullptr;
}

// Picks the anchor whose path is the longest case-insensitive prefix of folder. For "D:\Docs\A\"
// with anchors "D:\" and a special folder "D:\Docs\", the special folder wins. The search runs
// over nodes_, so anchors inside collapsed branches are found too.
HTREEITEM ShellFolderTree::AnchorFor(const std::wstring& folder) const {
  const Node* best = nullptr;
  for (const auto& n : nodes_)
    if (n->anchor && !n->path.empty() && StartsWithI(folder, n->path) &&
        (!best || n->path.size() > best->path.size()))
      best = n.get();
  return best ? best->item : nullptr;
}

bool ShellFolderTree::SelectFolder(const std::wstring& folder) {
  if (!tree_ || IsBlank(folder)) return false;
  const std::wstring target = AddSlash(folder);
  QuietDriveErrors quiet;
  // The walk starts at the nearest anchor, so a folder inside a special folder is reached under
  // the desktop rather than through its drive.
  HTREEITEM item = AnchorFor(target);
  if (!item) {
    // A drive or share the listing did not show: it joins the computer.
    const std::wstring root = RootOf(target);
    // A drive or share missing from the tree is added only when its root exists. Otherwise the
    // folder cannot be reached and the tree is left unchanged.
    if (root.empty() || !computer_ || !FolderExists(root)) return false;
    item = AddDrive(computer_, root);
    if (!item) return false;
  }
  std::wstring path = NodeOf(item)->path;
  std::vector<std::wstring> parts;
  // Only the part below the anchor is walked. Target "D:\Docs\A\B\" from anchor "D:\Docs\" leaves
  // "A\B\", giving parts A and B; empty parts, such as the one after the final backslash, are
  // skipped below.
  SplitToList(target.substr(path.size()), L'\\', parts, false);
  bool reached = true;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // Children must be loaded before FindChild runs, because it only looks at existing items.
    LoadChildren(item);
    const std::wstring childPath = path + part + L"\\";
    HTREEITEM child = FindChild(item, childPath);
    if (!child) {
      // A part that does not exist on disk ends the walk. item stays at the deepest folder
      // reached, and that folder is still selected.
      if (!FolderExists(childPath)) {
        reached = false;
        break;
      }
      // A hidden folder the listing left out.
      Node* parentNode = NodeOf(item);
      // TVI_SORT places the new child among its sorted siblings, and NameOnDisk supplies the case
      // stored on disk rather than the caller's.
      child = AddFolder(item, TVI_SORT, NameOnDisk(childPath, part), childPath, parentNode->driveType);
      // The parent now surely has a child, so its cached count and its button are set to match.
      parentNode->hasChildren = 1;
      TVITEMW tv{};
      tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
      tv.hItem = item;
      tv.cChildren = 1;
      TreeView_SetItem(tree_, &tv);
    }
    // Each parent is expanded before the walk descends, so every level is open at the end.
    TreeView_Expand(tree_, item, TVE_EXPAND);
    item = child;
    path = NodeOf(item)->path;
  }
  TreeView_SelectItem(tree_, item);
  // EnsureVisible scrolls the tree so the final item shows.
  TreeView_EnsureVisible(tree_, item);
  return reached;
}

// Returns an empty path for a virtual item or a handle with no Node.
std::wstring ShellFolderTree::FolderOfItem(HTREEITEM item) const {
  const Node* n = NodeOf(item);
  return n ? n->path : std::wstring();
}

std::wstring ShellFolderTree::SelectedFolder() const {
  return tree_ ? FolderOfItem(TreeView_GetSelection(tree_)) : std::wstring();
}

// ------------------------------------------------------------ TFrm_seldir

namespace {

// The design size of the client area; the status bar and the loading label are placed from it.
constexpr int kClientW = 372, kClientH = 444;
constexpr int kHelpContext = 1000;
// Passed to ShowNotice when a new folder could not be made.
constexpr int kNoticeSeconds = 5;

// Controls by name, with position, size, caption and hint. New folder and OK start disabled until
// RefreshState finds a writable selection, and the status bar starts hidden. Pan_Start covers the
// whole client area with its loading label.
const win::ControlDesign kDesign[] = {
    {Kind::TreeView, L"Dir_T", nullptr, 4, 4, 364, 380, L"", L"", akAll},
    {Kind::Button, L"Nbt_HistoDir", nullptr, 4, 390, 84, 26, L"Historique",
     L"Historique des derniers dossiers de travail ( CTRL + H )", akLeft | akBottom},
    {Kind::Button, L"Nbt_NewDir", nullptr, 92, 390, 108, 26, L"Nouveau dossier",
     L"Cr\u00E9er un nouveau dossier ( INS )", akLeft | akBottom, win::kfDisabled},
    {Kind::Button, L"Nbt_Ok", nullptr, 204, 390, 76, 26, L"Ok", L"Valider le dossier s\u00E9lectionn\u00E9 ( F12 )",
     akRight | akBottom, win::kfDefault | win::kfDisabled},
    {Kind::Button, L"Nbt_Cancel", nullptr, 284, 390, 84, 26, L"Abandonner",
     L"Fermer l'expert sans valider de dossier ( ESC )", akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - 20, kClientW, 20, L"", L"", akAll, win::kfHidden},
    {Kind::Panel, L"Pan_Start", nullptr, 0, 0, kClientW, kClientH, L"", L"", akAll},
    {Kind::Label, L"Lab_Start", L"Pan_Start", 0, kClientH / 2 - 10, kClientW, 20,
     L"Chargement de la liste des dossiers....", L"", akLeft | akRight},
};

}  // namespace

// Matches "CAPTURE" case-insensitively; any other purpose has no default. With no stored folder
// and no default, SelectFolder fails and the dialog selects the tree's root.
std::wstring DefaultFolderOfPurpose(const std::wstring& purposeKey) {
  return SameTextI(purposeKey, L"CAPTURE") ? AppFolder + L"Captures\\" : std::wstring();
}

// Built on the first call and shared after that; its name matches the one given to the form.
const win::FormTexts& TFrm_seldir::Texts() {
  static const win::FormTexts texts{L"Frm_seldir", nullptr, {kDesign}};
  return texts;
}

TFrm_seldir::TFrm_seldir(win::Form& owner) : Timer1(*this, 50), owner_(owner) {
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(L" " + LoadResString(IDS_SELDIR_CAPTION), kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle,
             kFixedDialogExStyle);
  ::SetWindowContextHelpId(Hwnd(), kHelpContext);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  win::Control* tree = nullptr;
  // Bind looks up each control by its design name and stores it in the given pointer. The tree's
  // control pointer is kept only long enough to attach Dir_T.
  Bind({{tree, L"Dir_T"},
        {Nbt_HistoDir, L"Nbt_HistoDir"},
        {Nbt_NewDir, L"Nbt_NewDir"},
        {Nbt_Ok, L"Nbt_Ok"},
        {Nbt_Cancel, L"Nbt_Cancel"},
        {Stb_1, L"Stb_1"},
        {Pan_Start, L"Pan_Start"},
        {Lab_Start, L"Lab_Start"}});

  Dir_T.Attach(*tree);
  // Selection changes refresh the buttons only after the first fill and outside a reload, when
  // Fill and SelectFolder move the selection many times.
  tree->OnChange = [this] {
    if (Initialised && !Reloading) RefreshState();
  };
  Nbt_HistoDir->OnClick = [this] { Nbt_HistoDirClick(); };
  Nbt_NewDir->OnClick = [this] { Nbt_NewDirClick(); };
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { Nbt_CancelClick(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };

  // Controls are fitted to the form first, so the loading panel below is sized to the real client
  // rectangle rather than the design size.
  FitControlsToForm(*this, 4);
  // The loading panel hides everything until the tree is filled.
  RECT rc{};
  ::GetClientRect(Hwnd(), &rc);
  Pan_Start->SetColor(MakeColor(255, 255, 255));
  Pan_Start->SetBounds(0, 0, rc.right, rc.bottom);
  Pan_Start->BringToFront();
  // The label sits at half the client height, with Scale applied to its design offsets of 10 and
  // 20. Its static style is then switched to SS_CENTER so the text is centred horizontally as
  // well.
  Lab_Start->SetBounds(0, rc.bottom / 2 - Scale(10), rc.right, Scale(20));
  ::SetWindowLongW(Lab_Start->Hwnd(), GWL_STYLE,
                   (::GetWindowLongW(Lab_Start->Hwnd(), GWL_STYLE) & ~SS_TYPEMASK) | SS_CENTER);
  CentreOnWindow(Hwnd(), owner.Hwnd());
  KeepOnMonitor(Hwnd());
}

// Removes the tree's parent hook in the form's destructor body, before its members are torn down.
TFrm_seldir::~TFrm_seldir() { Dir_T.Detach(); }

// Runs once, since the timer disables itself first. Initialised is then set, which unlocks OK and
// the shortcut keys.
void TFrm_seldir::Timer1Timer() {
  Timer1.SetEnabled(false);
  Initialised = true;
  // Reads the stored folder for PurposeKey, falling back to the purpose's default.
  const std::wstring folder = ReadSettingFolder(L"PATHS", PurposeKey, DefaultFolderOfPurpose(PurposeKey));
  {
    // While Reloading is set, the tree's change handler skips RefreshState; FlagScope clears the
    // flag at the end of the block.
    FlagScope reloading(Reloading);
    Dir_T.Fill();
    // If the folder cannot be reached and the walk selected nothing, the root, which is the
    // desktop, is selected so the dialog never shows an empty selection.
    if (!Dir_T.SelectFolder(folder) && !TreeView_GetSelection(Dir_T.Hwnd()))
      TreeView_SelectItem(Dir_T.Hwnd(), TreeView_GetRoot(Dir_T.Hwnd()));
  }
  Pan_Start->SetVisible(false);
  Stb_1->SetVisible(true);
  ShowHint(Caption());
  // RefreshState is called here explicitly because the change events during the fill were
  // suppressed.
  RefreshState();
  Dir_T.Control()->Focus();
}

void TFrm_seldir::SetCallerCaption(const std::wstring& caption) {
  callerCaption_ = caption;
  // A blank caller caption falls back to the resource caption, loaded again on each call so a
  // language switch shows it in the new language.
  SetCaption(L" " + (IsBlank(caption) ? LoadResString(IDS_SELDIR_CAPTION) : caption));
}

void TFrm_seldir::OnLanguageChanged() { SetCallerCaption(callerCaption_); }

// OK and New folder follow the writability of the selected folder. The drive-error guard keeps an
// empty drive from raising a system prompt during the check.
void TFrm_seldir::RefreshState() {
  QuietDriveErrors quiet;
  Writable = FolderIsWritable(Dir_T.SelectedFolder());
  Nbt_NewDir->SetEnabled(Writable);
  Nbt_Ok->SetEnabled(Writable);
}

void TFrm_seldir::Nbt_HistoDirClick() {
  std::wstring folder;
  // The WorkDir history supplies a folder, which is then walked to and selected.
  if (ShowHistoDirs(*this, L"WorkDir", folder)) Dir_T.SelectFolder(folder);
  Dir_T.Control()->Focus();
}

void TFrm_seldir::Nbt_NewDirClick() {
  // Checked here because the Insert key also calls this handler.
  if (Nbt_NewDir->Enabled()) {
    std::wstring newFolder;
    if (ShowCreaDos(*this, Dir_T.SelectedFolder(), newFolder, 200, 50)) {
      bool made = false;
      {
        FlagScope reloading(Reloading);
        // Redrawing is locked during the rebuild, and the ScopeExit unlocks it however the block
        // is left.
        BeginRedrawLock(Dir_T.Hwnd());
        ScopeExit redraw([&] { EndRedrawLock(Dir_T.Hwnd()); });
        // An existing folder counts as made; otherwise ForceFolders is asked to create it.
        made = FolderExists(newFolder) || ForceFolders(newFolder);
        if (made) {
          // The whole tree is rebuilt so the new folder appears, and then the tree is walked down
          // to it.
          Dir_T.Fill();
          Dir_T.SelectFolder(newFolder);
        }
      }
      // Pending messages are handled first, so the buttons are refreshed from the final selection.
      win::ProcessPendingMessages();
      RefreshState();
      // On failure, the notice's placeholder is filled with the folder path.
      if (!made) ShowNotice(*this, FillPlaceholders(LoadResString(IDS_FOLDER_NOT_CREATED), newFolder), kNoticeSeconds);
    }
  }
  Dir_T.Control()->Focus();
}

void TFrm_seldir::Nbt_OkClick() {
  // Guarded so that F12 or the default button does nothing before the first fill or while the
  // selection is not writable.
  if (Initialised && Nbt_Ok->Enabled()) SetModalResult(win::mrOk);
}

void TFrm_seldir::Nbt_CancelClick() { SetModalResult(win::mrCancel); }

// Returns true for keys it consumes. Escape cancels at any time, even while the tree is loading;
// the other shortcuts work only after the first fill.
bool TFrm_seldir::PreviewKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam == VK_ESCAPE) {
    Nbt_CancelClick();
    return true;
  }
  if (!Initialised) return false;
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  // GetKeyboardState sets the high bit, 0x80, for each key that is down.
  const bool ctrl = keys[VK_CONTROL] & 0x80, shift = keys[VK_SHIFT] & 0x80, alt = keys[VK_MENU] & 0x80;
  switch (msg.wParam) {
    case VK_INSERT:
      // When New folder is hidden or disabled, Insert is left to the control that has the focus.
      if (!Nbt_NewDir->CanFocus()) return false;
      Nbt_NewDirClick();
      return true;
    case VK_F12:
      // F12 is always swallowed, even when OK cannot be used.
      if (Nbt_Ok->CanFocus()) Nbt_OkClick();
      return true;
    case 'H':
      // Only Ctrl+H exactly triggers the history, with Shift and Alt up.
      if (!ctrl || shift || alt || !Nbt_HistoDir->CanFocus()) return false;
      Nbt_HistoDirClick();
      return true;
    default:
      return false;
  }
}

// The dialog lives on the stack for one modal run. The purpose key is set before the timer starts
// because the timer's handler reads it.
bool ShowSelDir(win::Form& owner, std::wstring& folder, const std::wstring& caption, const std::wstring& purposeKey,
                int offset, bool allowNewFolder) {
  TFrm_seldir dlg(owner);
  dlg.PurposeKey = purposeKey;
  dlg.SetCallerCaption(caption);
  dlg.Nbt_NewDir->SetVisible(allowNewFolder);
  PlaceByOwner(dlg.Hwnd(), owner.Hwnd(), offset);
  // Enabled just before the modal loop so the fill starts once the dialog is showing.
  dlg.Timer1.SetEnabled(true);
  bool ok = win::ShowModal(dlg) == win::mrOk;
  if (ok) {
    win::ProcessPendingMessages();
    // The selection is read after pending messages are handled, and an empty result is rejected.
    const std::wstring chosen = AddSlash(dlg.Dir_T.SelectedFolder());
    ok = !chosen.empty();
    if (ok) {
      folder = chosen;
      // The choice is stored under PATHS with the purpose key as its key, which is where
      // Timer1Timer reads it the next time.
      WriteSettingFolder(L"PATHS", purposeKey, chosen, false);
    }
  }
  // Runs whether or not a folder was chosen.
  ReturnToOwner(owner);
  return ok;
}

}  // namespace vexa
