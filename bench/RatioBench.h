#pragma once

// What every ratio benchmark shares, so that none can flatter itself: a
// warm-up before anything is timed, the two sides in alternating order (so
// neither always pays the cold caches or reuses the other's memory), medians of
// many rounds, and the ratio printed with its spread and its target. Each
// benchmark adds a line to a summary that is printed after Google Benchmark's
// own table.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace morvex::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

template <typename Work>
double TimeOnce(Work&& work) {
    const auto start = Clock::now();
    work();
    return Seconds(start, Clock::now());
}

inline double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

struct Ratio {
    double baseline = 0;  // median seconds
    double subject = 0;   // median seconds
    double median = 0;    // median of the per-round ratios
    double low = 0;       // their first quartile
    double high = 0;      // their third quartile
    double min = 0;
    double max = 0;
    int rounds = 0;
    // The baseline's own spread: quartiles of its seconds (0 when unknown). A
    // ratio is only as steady as its baseline.
    double baselineLow = 0;
    double baselineHigh = 0;
};

// The ratio of paired times (seconds), round i of each side taken together.
inline Ratio RatioOfTimes(const std::vector<double>& b, const std::vector<double>& s) {
    std::vector<double> r;
    for (std::size_t i = 0; i < b.size() && i < s.size(); ++i) r.push_back(b[i] > 0 ? s[i] / b[i] : 0);
    Ratio ratio;
    if (r.empty()) return ratio;
    ratio.baseline = Quantile(b, 0.5);
    ratio.subject = Quantile(s, 0.5);
    ratio.median = Quantile(r, 0.5);
    ratio.low = Quantile(r, 0.25);
    ratio.high = Quantile(r, 0.75);
    ratio.min = *std::min_element(r.begin(), r.end());
    ratio.max = *std::max_element(r.begin(), r.end());
    ratio.rounds = static_cast<int>(r.size());
    ratio.baselineLow = Quantile(b, 0.25);
    ratio.baselineHigh = Quantile(b, 0.75);
    return ratio;
}

// Times `subject` against `baseline`: `warmups` untimed rounds of both, then
// `rounds` timed rounds, the order of the two sides swapped every round.
// `settle`, when given, runs untimed before each timed side: it waits for
// work that one side leaves running in the background to end, so that the
// other side is not measured against it.
inline Ratio MeasureRatio(const std::function<void()>& baseline, const std::function<void()>& subject,
                          int rounds = 11, int warmups = 2, const std::function<void()>& settle = {}) {
    const auto timed = [&settle](const std::function<void()>& side) {
        if (settle) settle();
        return TimeOnce(side);
    };
    for (int i = 0; i < warmups; ++i) {
        baseline();
        subject();
    }
    std::vector<double> b, s;
    for (int i = 0; i < rounds; ++i) {
        double tb = 0, ts = 0;
        if (i % 2 == 0) {
            tb = timed(baseline);
            ts = timed(subject);
        } else {
            ts = timed(subject);
            tb = timed(baseline);
        }
        b.push_back(tb);
        s.push_back(ts);
    }
    return RatioOfTimes(b, s);
}

inline std::vector<std::string>& SummaryLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void AddSummary(const std::string& line) { SummaryLines().push_back(line); }

// "name: 1.23x (quartiles 1.20-1.27, range 1.1-1.4, 11 rounds; 45.1 ms vs 36.7 ms, baseline
// quartiles 35.9-37.5 ms) target <= 1.5x  OK"
inline void Report(benchmark::State& state, const std::string& name, const Ratio& ratio, double target) {
    state.counters[name + "_ratio"] = ratio.median;
    state.counters[name + "_ms"] = ratio.subject * 1e3;
    state.counters[name + "_baseline_ms"] = ratio.baseline * 1e3;
    char spread[96] = "";
    if (ratio.baselineHigh > 0)
        std::snprintf(spread, sizeof spread, ", baseline quartiles %.1f-%.1f ms", ratio.baselineLow * 1e3,
                      ratio.baselineHigh * 1e3);
    char line[640];
    std::snprintf(line, sizeof line,
                  "%-28s %6.2fx  (quartiles %.2f-%.2f, range %.2f-%.2f, %d rounds; %.1f ms vs %.1f ms%s)"
                  "  target <= %.2fx  %s",
                  name.c_str(), ratio.median, ratio.low, ratio.high, ratio.min, ratio.max, ratio.rounds,
                  ratio.subject * 1e3, ratio.baseline * 1e3, spread, target,
                  ratio.median <= target ? "met" : "NOT MET");
    AddSummary(line);
}

// A figure with its own target: "name: 12.3 unit  target <= 16 unit  met".
inline void ReportValue(benchmark::State& state, const std::string& name, double value,
                        const char* unit, double target) {
    state.counters[name] = value;
    char line[512];
    std::snprintf(line, sizeof line, "%-28s %9.3f %s  target <= %g %s  %s", name.c_str(), value, unit,
                  target, unit, value <= target ? "met" : "NOT MET");
    AddSummary(line);
}

inline void PrintSummary() {
    if (SummaryLines().empty()) return;
    std::printf("\nSummary (medians; every ratio is against a baseline of the same run)\n");
    for (const std::string& line : SummaryLines()) std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
}

// A folder under /tmp for what a benchmark writes, removed when it goes.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvex-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Google Benchmark's main, with the summary printed at the end.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}

}  // namespace morvex::bench
