#pragma once
// The 65,000-point two-port Touchstone file of the read and import benchmarks, as the program
// writes it. The files go to $ZELK_BENCH_DIR when set (bench/touchstone_read_vs_skrf.py times
// scikit-rf on the same files), else to the temporary folder, and stay there.

#include "files/touchstone_writer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace benchfiles {

constexpr int kS2PPoints = 65000;

inline std::string Folder() {
    const char* dir = std::getenv("ZELK_BENCH_DIR");
    return (dir && *dir) ? std::string(dir) + "/"
                         : std::filesystem::temp_directory_path().string() + "/";
}

// The file of a format (files::tfRI, tfMA, tfDB), written on first use.
inline const std::string& S2PFile(int format) {
    static std::string names[3];
    std::string& name = names[format];
    if (!name.empty()) return name;
    static const char* kNames[3] = {"zelk_bench_ri.s2p", "zelk_bench_ma.s2p", "zelk_bench_db.s2p"};
    name = Folder() + kNames[format];
    std::vector<double> freq;
    std::vector<std::vector<core::TComplex>> cols(4);
    for (int i = 0; i < kS2PPoints; ++i) {
        const double f = 1e6 + (1.3e9 - 1e6) * i / (kS2PPoints - 1);
        freq.push_back(f);
        for (int k = 0; k < 4; ++k) {
            const double mag = 0.1 + 0.2 * k + 0.05 * std::sin(1e-7 * f);
            const double phi = -2 * 3.141592653589793 * f * (1 + k) * 1e-9;
            cols[static_cast<size_t>(k)].push_back({mag * std::cos(phi), mag * std::sin(phi)});
        }
    }
    files::TouchstoneLayout l;
    l.Ports = files::TouchstonePorts::Two;
    l.Format = format;
    l.UnitInCapitals = true;
    files::TouchstoneData d{freq, {}};
    for (const auto& c : cols)
        d.Columns.push_back(c);
    files::WriteTouchstoneFile(name, l, d);
    return name;
}

} // namespace benchfiles
