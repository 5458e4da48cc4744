#pragma once

// A ratio benchmark's rounds: both sides warmed up, then run once each per
// round with the order alternating, so that neither side always runs on a
// cache the other one warmed or cooled; the medians' ratio is the result and
// the per-round ratios its spread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace morvex::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsOf(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

template <typename Work>
double Timed(Work&& work) {
    const auto t0 = Clock::now();
    work();
    return SecondsOf(t0, Clock::now());
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest-rank percentile, p in 0..100.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::max(1.0, p / 100.0 * double(values.size()) + 0.999999));
    return values[std::min(rank, values.size()) - 1];
}

struct Ratio {
    double baseline = 0;  // median seconds
    double subject = 0;
    double ratio = 0;     // of the medians
    double low = 0;       // smallest and largest per-round ratio
    double high = 0;
};

// Each side is a callable returning nothing; it is timed whole.
template <typename Baseline, typename Subject>
Ratio CompareInRounds(int rounds, Baseline&& baseline, Subject&& subject) {
    baseline();  // warm-up
    subject();
    std::vector<double> b, s, r;
    for (int i = 0; i < rounds; ++i) {
        double tb = 0, ts = 0;
        if (i % 2 == 0) {
            tb = Timed(baseline);
            ts = Timed(subject);
        } else {
            ts = Timed(subject);
            tb = Timed(baseline);
        }
        b.push_back(tb);
        s.push_back(ts);
        r.push_back(ts / tb);
    }
    Ratio out;
    out.baseline = Median(b);
    out.subject = Median(s);
    out.ratio = out.subject / out.baseline;
    out.low = *std::min_element(r.begin(), r.end());
    out.high = *std::max_element(r.begin(), r.end());
    return out;
}

// Prints the result with its target and puts it in the benchmark's counters.
inline void ReportRatio(benchmark::State& state, const std::string& name, const Ratio& ratio,
                        double target) {
    std::printf("%-26s %.3f (rounds %.3f..%.3f)  baseline %.2f ms, subject %.2f ms  target <= %.2f: %s\n",
                name.c_str(), ratio.ratio, ratio.low, ratio.high, ratio.baseline * 1e3,
                ratio.subject * 1e3, target, ratio.ratio <= target ? "met" : "MISSED");
    state.counters[name] = ratio.ratio;
    state.counters[name + "_low"] = ratio.low;
    state.counters[name + "_high"] = ratio.high;
}

inline void ReportValue(benchmark::State& state, const std::string& name, double value,
                        const char* unit, double target) {
    std::printf("%-26s %.2f %s  target <= %.2f: %s\n", name.c_str(), value, unit, target,
                value <= target ? "met" : "MISSED");
    state.counters[name] = value;
}

}  // namespace morvex::bench
