// The existing-file question: a file about to be written is already there.
// The dialog only asks; the caller carries out the answer and carries the
// code from one question to the next.
#pragma once
#include <string>

#include "win/Form.h"

namespace vexa {

// Answers; qfForAll is added when the answer applies to the rest of the
// operation, and a caller asks only while its code is below it.
enum : int { qfSkip = 1, qfReplace = 2, qfCopy = 3, qfForAll = 10 };

class TFrm_QueFaire : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  explicit TFrm_QueFaire(win::Form& owner);
  int Choice = 0;  // the button pressed

  win::Control* Lab_Mess = nullptr;
  win::Control* Lab_Quoi = nullptr;
  win::Control* Nbt_Rename = nullptr;
  win::Control* Nbt_Replace = nullptr;
  win::Control* Nbt_Sauter = nullptr;
  win::Control* Chp_Tous = nullptr;
  win::Control* Nbt_Cancel = nullptr;

  // The file the question names and the caller's caption (blank: the
  // design's); both stay through a language switch.
  void ShowFileName(const std::wstring& fileName);
  void SetCallerCaption(const std::wstring& caption);

 protected:
  bool PreviewKey(const MSG& msg) override;
  void OnLanguageChanged() override;

 private:
  std::wstring fileName_, callerCaption_;
};

// filePath: the existing file; choice: the carried code, in and out (the
// focused button follows it); top, left: screen position, 0 for none. True
// when an action button was pressed; false on cancel, `choice` unchanged.
bool ShowQueFaire(win::Form& owner, const std::wstring& filePath, int& choice, const std::wstring& caption, int top,
                  int left);

}  // namespace vexa
