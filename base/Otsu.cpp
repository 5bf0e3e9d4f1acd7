/*
 * Finds the threshold in one sweep, keeping running sums of the lower class so that each candidate
 * split costs constant time.
 */
#include "base/Otsu.h"

namespace {
constexpr int kLevels = 256;  // grey values of an 8-bit frame
}

int GetOtsuThreshold(const float* pHistogram) {
    float fMeanTotal = 0.0f;
    for (int i = 0; i < kLevels; ++i) fMeanTotal += static_cast<float>(i) * pHistogram[i];

    float fBest = 0.0f;
    int nResult = 0;
    float fWeight = 0.0f;
    float fMean = 0.0f;
    for (int t = 0; t < kLevels; ++t) {
        fWeight += pHistogram[t];
        fMean += static_cast<float>(t) * pHistogram[t];
        float fVariance = 0.0f;
        // With one class empty the divisor would be zero; the variance then stays 0.
        if (fWeight != 0.0f && fWeight != 1.0f) {
            // Bins 40 and 200 at 0.5 each: the total mean is 120, so at t = 40 this is 60 - 20 =
            // 40 and the variance 1600 / 0.25 = 6400.
            float fDiff = fWeight * fMeanTotal - fMean;
            fVariance = fDiff * fDiff / ((1.0f - fWeight) * fWeight);
        }
        if (fVariance >= fBest) {
            fBest = fVariance;
            nResult = t;
        }
    }
    return nResult;
}
