/*
 * Builds the text of a simulated download, dataset after dataset, each with a header block
 * followed by its sample rows. One random engine, seeded from the options, runs through the whole
 * download, so adding, removing or moving a draw changes the values after it. A dataset takes its
 * set-up from a fixed table in turn and draws the parameters of its curves. The header values and
 * the rows are then computed from the same parameters, so that the detection times in the header
 * match the curves.
 */
#include "tools/sim_datasets.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "core/model/calibration.hpp"

namespace nivaro::sim {

namespace {

// Instrument set-ups the generator cycles through: both measurement types, with incubator
// versions inside each calibration's window so the calibration choices are never empty.
struct Profile {
    const char* calibration;
    const char* incubator;
    const char* firmware;
    const char* algorithm;
    double incubation_temp;
};

constexpr Profile kProfiles[] = {
    {"1.6.40", "3.5", "1.29", "3.0", 35.0}, {"1.6.43", "3.1", "1.28", "3.0", 35.0},
    {"1.6.35", "2.1", "1.25", "2.3", 35.0}, {"1.5.26", "2.4", "1.29", "2.3", 44.5},
    {"1.6.42", "3.2", "1.29", "3.0", 35.0}, {"1.6.41", "3.6", "1.29", "3.0", 35.0},
};

constexpr int kSampleStepS = 240;

class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // Uniform in [lo, hi); spelled out so every standard library gives the same numbers.
    double uniform(double lo, double hi) {
        // The engine gives 32-bit numbers, so dividing by 2^32 yields a fraction from 0 up to but
        // not including 1. An output of 2^31 in uniform(5, 25) gives 15.
        return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
    }
    // True about once in one_in draws; one_in must not be 0.
    bool chance(int one_in) { return engine_() % static_cast<std::uint32_t>(one_in) == 0; }

  private:
    std::mt19937 engine_;
};

std::string format(const char* fmt, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

double sigmoid(double x) {
    return 1.0 / (1.0 + std::exp(-x));
}

// A count per 100 mL as the instrument prints it: whole numbers below 10000, else "1.4e+04".
std::string count_text(double slope, double intercept, double hours) {
    double count = std::pow(10.0, slope * hours + intercept);
    return count < 10000 ? format("%.0f", count) : format("%.1e", count);
}

std::string time_text(std::time_t t) {
    std::tm tm{};
    // UTC, so the text does not depend on the time zone of the machine.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

void line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
}

void generate_dataset(std::string& out, int number, int samples, std::time_t start,
                      const std::string& serial, Random& rnd) {
    // Dataset numbers start at 1; with six profiles, dataset 7 takes the first one again.
    const Profile& p = kProfiles[(number - 1) % std::size(kProfiles)];
    const CalibrationRow* cal = find_calibration(p.calibration);
    // A slope of 0 marks a calibration without a fluorescence result. If the calibration is not
    // found, this is false and both counts below are printed as 0.
    const bool has_fluo = cal && cal->ec_slope != 0;
    // At least one step, so the duration stays above 0 for a single sample. 180 samples span 179 *
    // 240 s, about 11.93 h.
    const double duration_h = std::max(1, samples - 1) * kSampleStepS / 3600.0;

    const double sample_temp = std::round(rnd.uniform(5.0, 25.0) * 10) / 10;
    const double blank_blue = std::round(rnd.uniform(3400, 3950));
    const double blank_orange = std::round(rnd.uniform(2900, 3500));
    const bool fluo_detected = has_fluo && !rnd.chance(5);
    const bool abs_detected = !rnd.chance(6);
    const double fluo_h = std::round(duration_h * rnd.uniform(0.3, 0.85) * 100) / 100;
    const double abs_h = std::round(duration_h * rnd.uniform(0.25, 0.8) * 100) / 100;
    const double fluo_rise = rnd.uniform(800, 2500);
    const double abs_max = rnd.uniform(0.25, 0.6);
    const double fluo_base = rnd.uniform(360, 420);

    line(out, "DataSet:" + std::to_string(number));
    line(out, "Serial:" + serial);
    line(out, std::string("Firmware Version:") + p.firmware);
    line(out, std::string("Incubator Version:") + p.incubator);
    line(out, std::string("Calibration:") + p.calibration);
    line(out, "Time start:" + time_text(start));
    line(out, "Incubation Temp:" + format("%.1f", p.incubation_temp));
    line(out, "SampleTemp:" + format("%.1f", sample_temp));
    line(out, std::string("Algorithm version:") + p.algorithm);
    line(out, "Detection E.Coli:" + (fluo_detected ? format("%.2f", fluo_h) : "N/A"));
    line(out, "Detection T.C.:" + (abs_detected ? format("%.2f", abs_h) : "N/A"));
    line(out,
         "E.Coli/100mL:" +
             (fluo_detected && cal ? count_text(cal->ec_slope, cal->ec_intercept, fluo_h) : "0"));
    line(out,
         "T.C./100mL:" +
             (abs_detected && cal ? count_text(cal->tc_slope, cal->tc_intercept, abs_h) : "0"));
    line(out, "Blank_blue:" + format("%.0f", blank_blue));
    line(out, "Blank_orange:" + format("%.0f", blank_orange));
    line(out, "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;");

    for (int i = 0; i < samples; ++i) {
        // Now and then an odd second: the instrument marks a tilted sample that way.
        const int elapsed = i * kSampleStepS + (i > 0 && rnd.chance(7) ? 1 : 0);
        const double h = elapsed / 3600.0;
        // The curve's midpoint lies 0.8 h after the detection time, so at detection it has made
        // about 9 percent of its rise: sigmoid(-0.8 / 0.35) is 0.09.
        const double fluo = fluo_base + rnd.uniform(-8, 8) +
                            (fluo_detected ? fluo_rise * sigmoid((h - fluo_h - 0.8) / 0.35) : 0.0);
        const double absorbance =
            0.02 * h + (abs_detected ? abs_max * sigmoid((h - abs_h - 0.6) / 0.4) : 0.0);
        // Absorbance is a base-10 logarithm of the light lost: at 0.3 about half the light is
        // left. The 610 nm channel gets only 0.3 of the absorbance and falls far less.
        const double raw430 = blank_blue * 0.95 * std::pow(10.0, -absorbance);
        const double raw610 = blank_orange * 0.94 * std::pow(10.0, -0.3 * absorbance);
        const double target = p.incubation_temp;
        // The gap to the target shrinks to 37 percent every 910 s: from 5 to 35 degrees, the
        // sample is at about 24 after 910 s.
        const double temp =
            target - (target - sample_temp) * std::exp(-elapsed / 910.0) + rnd.uniform(-0.04, 0.04);
        // Full power until the sample is within 0.7 degrees of the target, then a low duty cycle
        // that slowly declines.
        const double heater = temp < target - 0.7
                                  ? 1.0
                                  : 0.35 * std::exp(-elapsed / 90000.0) + rnd.uniform(-0.07, 0.07);
        char row[128];
        std::snprintf(row, sizeof row, "%d,%.0f,%.0f,%.0f,%.2f,%.3f;", elapsed,
                      raw430 + rnd.uniform(-4, 4), raw610 + rnd.uniform(-4, 4), fluo, temp, heater);
        line(out, row);
    }
}

}  // namespace

std::string generate_download(const GenerateOptions& options) {
    Random rnd(options.seed);
    // Seed 1 gives NV23-00413; the remainder keeps the number between 412 and 1411.
    const std::string serial = format("NV23-%05.0f", 412 + options.seed % 1000);
    std::time_t start = 1715961542;  // 2024/05/17 15:59:02
    std::string out;
    for (int n = 1; n <= options.datasets; ++n) {
        generate_dataset(out, n, options.samples, start, serial, rnd);
        // The next dataset starts 21 to 29 hours later.
        start += 86400 + static_cast<std::time_t>(rnd.uniform(-3 * 3600, 5 * 3600));
    }
    return out;
}

}  // namespace nivaro::sim
