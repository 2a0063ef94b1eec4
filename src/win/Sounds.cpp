#include "win/Sounds.h"

#include <windows.h>
#include <mmsystem.h>

namespace vexa::win {

bool PlayToolSound(int index) {
  if (index < 0 || index >= kToolSoundCount) return false;
  return ::PlaySoundW(MAKEINTRESOURCEW(100 + index), ::GetModuleHandleW(nullptr),
                      SND_RESOURCE | SND_ASYNC | SND_NODEFAULT) != 0;
}

}  // namespace vexa::win
