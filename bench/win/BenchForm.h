// A borderless topmost window of 1200 x 700 holding one image view, for the
// view benches.
#pragma once
#include "win/Form.h"
#include "win/ImageView.h"

namespace vexa::bench {

class ViewBenchForm : public win::Form {
 public:
  explicit ViewBenchForm(const wchar_t* caption) {
    static const win::ControlDesign kDesign[] = {
        {win::Kind::ImageView, L"Img_B", nullptr, 0, 0, 1200, 700, L"", L"", win::akAll},
    };
    SetDesignClientSize(1200, 700);
    CreateForm(caption, 1200, 700, nullptr, WS_POPUP | WS_VISIBLE);
    Build(kDesign);
    ::SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 1200, 700, SWP_SHOWWINDOW);
  }
  win::ImageView& View() { return (*this)[L"Img_B"].As<win::ImageView>(); }
};

}  // namespace vexa::bench
