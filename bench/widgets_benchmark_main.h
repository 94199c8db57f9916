#pragma once
// The main() of a benchmark program that needs a widget application (windows, fonts, the
// application font), headless unless a platform is set.

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunBenchmarksWithWidgets(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
