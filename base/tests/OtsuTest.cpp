/*
 * Checks the threshold on sparse histograms, including the degenerate ones where no split has two
 * classes.
 */
#include "base/Otsu.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// In "dark majority" the total mean is 39. Splits from 10 to 99 score about 1962 and those from
// 100 to 109 about 1260, so the last index of the better run, 99, is expected.
TEST(OtsuTest, ThresholdSplitsTheHistogram) {
    struct Case {
        const char* pszName;
        std::vector<std::pair<int, float>> vBins;
        int nExpected;
    } cases[] = {
        {"empty histogram", {}, 255},
        {"single value", {{77, 1.0f}}, 255},
        // Every split between the two peaks separates them equally well: the largest wins.
        {"two equal peaks", {{40, 0.5f}, {200, 0.5f}}, 199},
        {"three values", {{10, 0.25f}, {20, 0.25f}, {200, 0.5f}}, 199},
        {"dark majority", {{10, 0.7f}, {100, 0.1f}, {110, 0.2f}}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        float pHistogram[256] = {};
        for (auto [nBin, fShare] : c.vBins) pHistogram[nBin] = fShare;
        EXPECT_EQ(GetOtsuThreshold(pHistogram), c.nExpected);
    }
}
