// The program's built-in sounds, embedded as WAVE resources 100 to 109.
#pragma once

namespace vexa::win {

constexpr int kToolSoundCount = 10;

// Plays sound `index` asynchronously from the executable's resources; a
// sound still playing is replaced. Silent (false) without a sound device or
// for an index out of range.
bool PlayToolSound(int index);

}  // namespace vexa::win
