// Helpers shared by the Windows tests: scratch folders, small files, the
// Wine trash and waiting with messages flowing.
#pragma once
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vexa::test {

// A fresh folder under the temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& hint = L"vexa");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& Path() const { return path_; }  // with a trailing backslash
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

void RemoveTree(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);

// A Unix path as Wine shows it (Z: drive); other paths unchanged.
std::wstring WinPathOf(const std::wstring& path);
// Wine's recycle bin: the XDG trash "files" folder of this test run.
std::wstring TrashFilesFolder();
// True when a file named `name` sits in the trash.
bool InTrash(const std::wstring& name);
// While it lives the trash cannot take a file (its files folder is a file),
// as on a drive without a recycle bin; the shell then deletes for good.
class BrokenTrash {
 public:
  BrokenTrash();
  ~BrokenTrash();
  BrokenTrash(const BrokenTrash&) = delete;
  BrokenTrash& operator=(const BrokenTrash&) = delete;

 private:
  std::wstring files_;
};

// Moves the real pointer to a screen point and waits until the system
// reports it there (Wine takes a moment); false when it cannot be moved.
bool MoveCursorTo(POINT screen);

// Writes a PNG of what the screen shows of a window (for a person to look at).
void SaveScreenShot(HWND hwnd, const std::wstring& file);

// What keeps a window from being read whole, one line each: the window
// beyond its monitor's work area (its whole monitor when `fullScreen`), a
// visible control outside its parent's client area, a caption that needs
// more room than its control has (measured with the control's own font).
// `offScreenOnPurpose`: controls placed out of sight by design (focus sinks).
std::vector<std::wstring> LayoutFaults(HWND window, bool fullScreen = false,
                                       const std::vector<HWND>& offScreenOnPurpose = {});

// Polls `done` every 20 ms, processing messages, until it holds or time runs out.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// Drives a pop-up menu while the system's menu loop runs: once the menu is
// on screen, one step per tick. A menu still open after the last step is ended.
class MenuDriver {
 public:
  using Step = std::function<void(HWND menuWindow, HMENU menu)>;
  explicit MenuDriver(std::vector<Step> steps);
  ~MenuDriver();
  MenuDriver(const MenuDriver&) = delete;
  MenuDriver& operator=(const MenuDriver&) = delete;
  bool SawMenu() const { return sawMenu_; }
  bool Forced() const { return forced_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  static inline MenuDriver* current_ = nullptr;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int idleTicks_ = 0;
  bool sawMenu_ = false, forced_ = false;
  UINT_PTR timer_ = 0;
};

// Each key pressed and released for real, one after the other.
void TapKeys(std::initializer_list<WORD> keys);
// A real left click at a screen point.
void ClickAt(POINT screen);

}  // namespace vexa::test
