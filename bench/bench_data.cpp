/*
 * Builds a download's text in memory from counters, smooth curves and seeded noise. Each dataset
 * is a header block followed by its sample lines. One random generator runs through all of them,
 * so a different sample count also changes the noise in later datasets. An S-curve centred on hour
 * 7 moves the Raw and Fluo columns.
 */
#include "bench_data.hpp"

#include <cmath>
#include <cstdio>
#include <random>

namespace nivaro::bench {

std::string make_download(std::size_t datasets, std::size_t samples, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::string out;
    // Reserves about 36 bytes a sample and 400 a header, to spare the string repeated growing and
    // copying.
    out.reserve(datasets * (samples * 36 + 400));
    char line[160];
    for (std::size_t d = 0; d < datasets; ++d) {
        const bool entero = d % 3 == 2;
        // The remainders keep each date and time valid: d = 30 gives 2024/05/03 06:30:02.
        std::snprintf(line, sizeof line,
                      "DataSet:%zu\r\nSerial:NV23-00412\r\nFirmware Version:1.29\r\n"
                      "Incubator Version:3.5\r\nCalibration:%s\r\n"
                      "Time start:2024/05/%02zu %02zu:%02zu:02\r\n",
                      d + 1, entero ? "1.6.43" : "1.6.40", 1 + d % 28, d % 24, d % 60);
        out += line;
        out += "Incubation Temp:35.0\r\nSampleTemp:12.4\r\nAlgorithm version:3.0\r\n";
        out += entero ? "Detection E.Coli:N/A\r\n" : "Detection E.Coli:7.76\r\n";
        out += "Detection T.C.:6.44\r\nE.Coli/100mL:2006\r\nT.C./100mL:1.4e+04\r\n";
        out += "Blank_blue:3739\r\nBlank_orange:3227\r\n";
        out += "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;\r\n";
        // Samples spread over the full 15 hours whatever their number.
        const double step = samples > 1 ? 54000.0 / static_cast<double>(samples) : 240.0;
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = i * step;
            const double h = t / 3600.0;
            const double grow = 1.0 / (1.0 + std::exp(-(h - 7.0) * 1.5));
            // Sets the lowest bit of every 17th time: with 900 samples, i = 17 turns 1020 into
            // 1021.
            const int elapsed = static_cast<int>(t) | static_cast<int>(i % 17 == 0);
            std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.2f,%.3f;\r\n", elapsed,
                          static_cast<int>(3546 - 900 * grow + noise(rng)),
                          static_cast<int>(3047 - 120 * grow + noise(rng)),
                          static_cast<int>(390 + 2500 * grow + noise(rng)),
                          35.0 - 26.0 * std::exp(-h * 1.4), std::max(0.1, std::exp(-h * 0.5)));
            out += line;
        }
    }
    return out;
}

}  // namespace nivaro::bench
