#pragma once
// The system sound that the scanner plays on success, made here rather than
// taken from anywhere: a short tone as a RIFF/WAVE file.

#include <string>

// A complete WAV file: PCM, 16-bit, mono, 22050 Hz, a 1 kHz tone of 120 ms
// with soft edges so it starts and ends without a click.
std::string MakeBeepWav();
