// Helpers the units of the form share; not for use outside them.
#pragma once
#include <windows.h>

#include <string>

#include "win/Handles.h"

namespace vexa::win {

UniqueFont MakeFont(const std::wstring& face, int pixelHeight, bool bold);
SIZE ClientSize(HWND hwnd);
class Form;
struct HelpRequest;
// The context-help handler's answer; false without one.
bool AskContextHelp(Form& form, const HelpRequest& request);

}  // namespace vexa::win
