// The user's regional settings as format settings, and how the application
// follows their changes.
#pragma once
#include <windows.h>

#include "core/FormatSettings.h"

namespace vexa {

// The user's regional settings, read through GetLocaleInfoW. The process
// starts with them in ProcessFormat(), as the run-time library did.
FormatSettings SystemFormatSettings();

// On: ProcessFormat() follows the regional settings when the system says
// they changed. A locale storage that imposes its own settings turns it off.
extern bool UpdateFormatSettings;

// For the main window's WM_SETTINGCHANGE: when the regional settings ("intl")
// changed and UpdateFormatSettings is on, ProcessFormat() is read again from
// the system. True when it was.
bool FormatSettingsChanged(LPARAM lp);

}  // namespace vexa
