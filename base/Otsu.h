#pragma once
// Otsu's threshold, shared by the binarizer and the QR module sampler.

// Takes 256 class probabilities (bin i = share of samples with value i) and returns
// 0..255; ties go to the largest index, so a histogram with one occupied bin gives
// 255.
int GetOtsuThreshold(const float* pHistogram);
