#pragma once
// The song as the character hears it (16-bit, at most two channels, at its own rate, levelled
// by loudnorm when asked), as a PCM WAV file: for the stand-in host, which reads WAV only.

#include <string>

// Writes it under a temporary name beside path and renames it into place; false with one line.
bool WriteHeardWav(const std::string& song, bool level, const std::string& path,
                   std::string& error);
