// The main window's layout runs at every legend redraw, up to 50 times a second: FormResize
// with nothing changed on a headless main window with all its run-time controls (aim: under
// 0.1 ms), a resize that moves everything, and the computation alone.

#include "core/main_window_layout.h"
#include "app/form_main.h"
#include "core/prompt.h"

#include "bench/widgets_benchmark_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The created main window, shown at 1024 x 768 (no instrument, prompts answered by script).
core::TFormMain& Window() {
    static core::ScriptedPrompt answers;
    static core::TFormMain* form = [] {
        const auto dir = std::filesystem::temp_directory_path() / "zelk-bench-layout";
        std::filesystem::create_directories(dir);
        setenv("ZELK_HOME", dir.c_str(), 1);
        core::SetPrompt(&answers);
        auto* f = new core::TFormMain();
        f->FormCreate();
        f->resize(1024, 768);
        f->show();
        QApplication::processEvents();
        return f;
    }();
    return *form;
}

void BM_FormResizeUnchanged(benchmark::State& state) {
    core::TFormMain& form = Window();
    form.FormResize();
    for (auto _ : state)
        form.FormResize();
}
BENCHMARK(BM_FormResizeUnchanged)->Unit(benchmark::kMicrosecond);

void BM_FormResizeAlternatingSizes(benchmark::State& state) {
    core::TFormMain& form = Window();
    bool big = false;
    for (auto _ : state) {
        big = !big;
        form.resize(big ? 1024 : 800, big ? 768 : 600);
        QApplication::processEvents();
    }
    form.resize(1024, 768);
    QApplication::processEvents();
}
BENCHMARK(BM_FormResizeAlternatingSizes)->Unit(benchmark::kMicrosecond);

void BM_ComputeMainLayout(benchmark::State& state) {
    const core::MainLayoutInputs in = Window().LayoutInputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::ComputeMainLayout(in));
}
BENCHMARK(BM_ComputeMainLayout);

void BM_LayoutInputs(benchmark::State& state) {
    core::TFormMain& form = Window();
    for (auto _ : state)
        benchmark::DoNotOptimize(form.LayoutInputs());
}
BENCHMARK(BM_LayoutInputs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithWidgets(argc, argv);
}
