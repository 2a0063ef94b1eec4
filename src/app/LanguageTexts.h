// Every text the program shows, in the native language, by the key language
// files give it: the design texts of every window and the message texts.
#pragma once
#include <map>
#include <string>

namespace vexa {

std::map<std::wstring, std::wstring> NativeLanguageTexts();

}  // namespace vexa
