// Simplifies a 1,000,000-point poly-line (a random walk of road-like steps) with
// Douglas-Peucker and prints the throughput in source points per second.
//
//     build/bench/geometry/bench_polyline_simplification [points] [accuracy] [rounds]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "VyCommon/MapMercatorPolyLine.h"
#include "VyCommon/QVFHelper/DouglasPeuckerPolyLineSimplification.h"

int main(int argc, char** argv)
{
    const int points = argc > 1 ? atoi(argv[1]) : 1000000;
    const uint32_t accuracy = argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 10;
    const int rounds = argc > 3 ? atoi(argv[3]) : 5;
    if (points < 2 || rounds < 1) {
        fprintf(stderr, "usage: %s [points >= 2] [accuracy] [rounds >= 1]\n", argv[0]);
        return 2;
    }

    // Steps of 5 to 30 units whose heading drifts slowly, as along a digitised road.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> turn(-0.35, 0.35);
    std::uniform_real_distribution<double> step(5.0, 30.0);
    MapMercatorPolyLine line;
    line.SetSize(points);
    double x = 0.0, y = 0.0, heading = 0.0;
    for (int i = 0; i < points; ++i) {
        line[i] = MapMercatorPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
        heading += turn(random);
        const double s = step(random);
        x += s * std::cos(heading);
        y += s * std::sin(heading);
    }

    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    double best = 0.0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        dp.Simplify(line, out, accuracy, true);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = points / seconds;
        best = rate > best ? rate : best;
        printf("round %d: %d points -> %d kept in %.3f s, %.0f points per second\n", r + 1, points, out.GetSize(),
               seconds, rate);
    }
    printf("best: %.0f points per second (accuracy %u)\n", best, accuracy);
    return 0;
}
