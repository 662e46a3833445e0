#pragma once

#include "transcription/PCMBuffer.h"

// How loud a captured buffer is, for the live meeting's level meter and silence watch.
namespace InterviewAudioLevel {

// The root mean square of the first channel times 8, capped at 1; 0 for an empty buffer.
double normalized(const PCMBuffer &buffer);

} // namespace InterviewAudioLevel
