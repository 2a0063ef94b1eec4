// The main window in this process, for the tests of its pages: the program's
// folder is the test's own output folder, cleared before each window.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "app/MainCap_Frm.h"
#include "core/PathLogic.h"
#include "imaging/ImageFiles.h"
#include "toolkit/AppFolders.h"
#include "toolkit/TextFiles.h"
#include "toolkit/WinTools.h"

namespace vexa::test {

inline std::wstring ProgramFolder() { return AddSlash(ExtractFilePath(ExecutablePath())); }

// A window made from a clean program folder; closed (and its quit message
// dropped) at the end.
class MainWindow {
 public:
  explicit MainWindow(bool clean = true) {
    if (clean) Clean();
    EXPECT_TRUE(form.Create());
    // The window opens to commands 150 ms after it is made.
    EXPECT_TRUE(test::WaitUntil([&] { return form.Ready != 0; }, 3000));
  }
  ~MainWindow() {
    form.DestroyWnd();
    // Unbound before it went, the window could not undo what it set for the
    // whole program: later windows must not take it for their owner or call it.
    SetAppMainWindow(nullptr);
    win::SetQueuedMessageHook(nullptr);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  static void Clean() {
    const std::wstring app = ProgramFolder();
    test::RemoveTree(app + L"Captures");
    test::RemoveTree(app + L"Datas");
    ::DeleteFileW((app + L"Vexa.Ini").c_str());
  }
  // A capture of one colour, as a capture command hands it to SaveCapture.
  static win::Capture Shot(int w, int h, bool rectangular = true) {
    win::Capture capture;
    capture.Rectangular = rectangular;
    capture.Picture.Image = img::Image(w, h, img::Argb(255, 30, 120, 200));
    return capture;
  }
  TFrm_MainCap form;
};

inline std::vector<std::wstring> HistoryLines() {
  std::vector<std::wstring> lines;
  ReadTextLines(DataFolder + L"HistoCap.txt", lines);
  return lines;
}

inline void WritePicture(const std::wstring& path) {
  const img::Bytes png = img::WriteImageData(img::Image(8, 8, img::Argb(255, 1, 2, 3)), img::FileParams(), img::ftPNG);
  ASSERT_TRUE(test::WriteBytes(path, std::string(png.begin(), png.end())));
}

// A key combination pressed for real.
inline void Press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *--it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

}  // namespace vexa::test
