// The whole-file module now lives in the window layer (win/FileStore.h);
// this name stays only until the main window's units include it from there.
#pragma once
#include "win/FileStore.h"
