// When each phase of a capture ended, for the hotkey-to-file benchmark.
// Off unless the environment variable VEXA_TIMELINE names a file; then each
// capture appends one line "phase=microseconds ..." to it, the times taken
// from the wall clock so that the benchmark can set them against the moment
// it pressed the key. Off, a mark costs one test of a flag.
#pragma once

namespace vexa::CaptureTimeline {

// Forgets the marks of an earlier capture and marks the first phase.
void Start(const char* phase);
// Marks the end of a phase; ignored outside a capture.
void Mark(const char* phase);
// Marks the last phase, appends the capture's marks to the file and ends the capture.
void Flush(const char* phase);

}  // namespace vexa::CaptureTimeline
