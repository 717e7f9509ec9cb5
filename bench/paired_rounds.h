// Two timings compared on a shared machine: each round times both sides back to back (in turn
// first), so that a busy moment hits both alike, and the ratio of each round is kept. Rounds go
// on until the median of the ratios is known within a tolerance (its standard error, estimated
// from the spread of the middle half), or up to a most. The median ratio is the answer; its
// error and quartiles show how steady it was. BENCH_VERBOSE=1 prints every round.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// How many rounds, and how steady the ratio must be to stop early.
struct paired_plan {
    int min_rounds = 15;
    int max_rounds = 61;
    double tolerance = 0.02;  // standard error of the median ratio, relative to it
};

// The median of each side's times (seconds) and of the round ratios ours / theirs, with the
// quartiles of the ratios.
struct paired_result {
    double ours = 0, theirs = 0;
    double ratio = 0, ratio_low = 0, ratio_high = 0;
    double ratio_error = 0;  // standard error of the median ratio, relative to it
    int rounds = 0;
};

namespace paired_detail {

// The value at fraction `at` (0..1) of the sorted values, by the nearest rank.
inline double quantile(std::vector<double> values, double at) {
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(at * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

// The standard error of the median of `values`, relative to it: the spread of the middle half
// taken as that of a normal distribution (1.349 sigma), times 1.2533 / sqrt(n).
inline double median_error(const std::vector<double>& values) {
    const double median = quantile(values, 0.5);
    if (median <= 0) return 1;
    const double sigma = (quantile(values, 0.75) - quantile(values, 0.25)) / 1.349;
    return 1.2533 * sigma / std::sqrt(static_cast<double>(values.size())) / median;
}

}  // namespace paired_detail

// Runs the rounds; each function returns the seconds of one timing of its side.
inline paired_result run_paired(const std::function<double()>& ours,
                                const std::function<double()>& theirs,
                                const paired_plan& plan = {}) {
    std::vector<double> a, b, ratios;
    paired_result r;
    const char* verbose = getenv("BENCH_VERBOSE");
    const bool each_round = verbose && *verbose == '1';
    for (int round = 0; round < plan.max_rounds; round++) {
        double ours_s, theirs_s;
        if (round % 2 == 0) {
            ours_s = ours();
            theirs_s = theirs();
        } else {
            theirs_s = theirs();
            ours_s = ours();
        }
        a.push_back(ours_s);
        b.push_back(theirs_s);
        ratios.push_back(theirs_s > 0 ? ours_s / theirs_s : 0);
        r.rounds = round + 1;
        if (each_round)
            fprintf(stderr, "round %d: %.6f s / %.6f s = %.3f\n", r.rounds, ours_s, theirs_s,
                    ratios.back());
        if (r.rounds >= plan.min_rounds && paired_detail::median_error(ratios) <= plan.tolerance)
            break;
    }
    r.ours = paired_detail::quantile(a, 0.5);
    r.theirs = paired_detail::quantile(b, 0.5);
    r.ratio = paired_detail::quantile(ratios, 0.5);
    r.ratio_low = paired_detail::quantile(ratios, 0.25);
    r.ratio_high = paired_detail::quantile(ratios, 0.75);
    r.ratio_error = paired_detail::median_error(ratios);
    return r;
}

// "WHAT  ours X  theirs Y  ratio R +-E% (quartiles L-H, N rounds)": median times in `unit`
// (1e3: ms).
inline void print_paired(const char* what, const char* ours_name, const char* theirs_name,
                         const paired_result& r, double unit = 1.0, const char* unit_name = "s") {
    printf(
        "%-30s %s %9.3f %s   %s %9.3f %s   ratio %.3f +-%.1f%% (quartiles %.3f-%.3f, %d rounds)\n",
        what, ours_name, r.ours * unit, unit_name, theirs_name, r.theirs * unit, unit_name, r.ratio,
        100 * r.ratio_error, r.ratio_low, r.ratio_high, r.rounds);
}

// The machine's load average, for the noise beside every figure.
inline void print_load(const char* when) {
    double load[3] = {0, 0, 0};
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        fclose(f);
    }
    printf("machine: load average %.2f %.2f %.2f %s\n", load[0], load[1], load[2], when);
}
