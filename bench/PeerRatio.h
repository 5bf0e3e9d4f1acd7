#pragma once
// Benchmarks that run our reader beside a peer library on the same frames close
// with a table of ratios. The reporter prints Google Benchmark's usual table and
// keeps each run's CPU time by benchmark and arguments ("BM_Ours/320/240/1" is
// benchmark "BM_Ours" on frame "/320/240/1"), so the ratio of two benchmarks on the
// same frame can follow it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CPeerRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& vRuns) override {
        ConsoleReporter::ReportRuns(vRuns);
        for (const Run& run : vRuns) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string strName = run.benchmark_name();
            const std::size_t nSlash = strName.find('/');
            if (nSlash == std::string::npos) continue;
            m_times[strName.substr(nSlash)][strName.substr(0, nSlash)] = run.GetAdjustedCPUTime();
        }
    }

    // For every frame: the peer's CPU time over each of ours (above 1: we are faster).
    // A title other than the default heads the table instead; an empty one, none.
    void PrintRatios(const std::string& strPeer, const std::vector<std::string>& vOurs,
                     const char* pszTitle = nullptr) const {
        if (pszTitle == nullptr)
            std::printf("\n%s CPU time / ours, same frames:\n", strPeer.c_str());
        else if (*pszTitle != '\0')
            std::printf("\n%s (%s CPU time / ours):\n", pszTitle, strPeer.c_str());
        for (const auto& [strFrame, times] : m_times) {
            auto itPeer = times.find(strPeer);
            if (itPeer == times.end()) continue;
            std::printf("  %-24s", strFrame.c_str());
            for (const std::string& strOurs : vOurs) {
                auto it = times.find(strOurs);
                if (it != times.end() && it->second > 0)
                    std::printf("  %s %.2fx", strOurs.c_str(), itPeer->second / it->second);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times;  // frame -> benchmark -> CPU time
};

// The main function of such a benchmark.
inline int RunWithPeerRatios(int argc, char** argv, const std::string& strPeer,
                             const std::vector<std::string>& vOurs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CPeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(strPeer, vOurs);
    benchmark::Shutdown();
    return 0;
}
