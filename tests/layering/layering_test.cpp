// The program is built in layers that the folders show: platform/ at the bottom, core/ the
// foundation above it, the subsystems (engine, calibration, display, files, setup, tools) on
// core/ and platform/ and on each other's computations, and app/ at the top wiring them. An
// #include that runs against that order is named here by file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kSubsystems = {"engine", "calibration", "display",
                                           "files",  "setup",       "tools"};
const std::set<std::string> kProjectFolders = {"app",         "core",    "platform", "engine",
                                               "calibration", "display", "files",    "setup",
                                               "tools",       "sonvar",  "sim"};

// The project folder a path (relative to the root, '/'-separated) starts with; empty when none.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find('/');
    if (slash == std::string::npos) return {};
    const std::string first = path.substr(0, slash);
    return kProjectFolders.count(first) ? first : std::string{};
}

// The project header an #include line names ("core/complex.h" of `#include "core/complex.h"`),
// or nothing for a system header, a header of the same folder named without its folder, and any
// other line.
std::optional<std::string> IncludedHeader(const std::string& line) {
    static const std::regex re(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    std::smatch m;
    if (!std::regex_search(line, m, re)) return std::nullopt;
    const std::string target = m[1].str();
    if (FolderOf(target).empty()) return std::nullopt;
    return target;
}

// Why a file of folder `from` may not include a header of folder `to`; empty when it may.
std::string Violation(const std::string& from, const std::string& to) {
    if (from == to || from == "app") return {};
    if (to == "app") return "only app/ includes app/";
    if (from == "platform") return "platform/ includes nothing of the project";
    if (from == "core") {
        if (to == "platform") return {};
        return "core/ includes only core/ and platform/";
    }
    if (kSubsystems.count(from)) {
        // sonvar/'s header is the interface of the library the program binds at run time.
        if (to == "core" || to == "platform" || to == "sonvar" || kSubsystems.count(to)) return {};
        return from + "/ includes only core/, platform/, the subsystems and sonvar/'s interface";
    }
    if (from == "sonvar")
        return "sonvar/ is a library of its own and includes nothing of the project";
    return {}; // sim/: a test stand-in, free but for app/
}

struct Finding {
    std::string file;
    int line = 0;
    std::string header;
    std::string rule;
};

std::vector<Finding> CheckFile(const std::string& relPath, std::istream& in) {
    std::vector<Finding> found;
    const std::string from = FolderOf(relPath);
    if (from.empty()) return found;
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        const auto header = IncludedHeader(text);
        if (!header) continue;
        const std::string rule = Violation(from, FolderOf(*header));
        if (!rule.empty()) found.push_back({relPath, n, *header, rule});
    }
    return found;
}

std::string Describe(const Finding& f) {
    return f.file + ":" + std::to_string(f.line) + ": includes \"" + f.header + "\" (" + f.rule +
           ")";
}

// ---- the rules themselves, on a table of include lines ---------------------------------------

struct IncludeCase {
    const char* file;
    const char* line;
    bool allowed;
};

TEST(Layering, IncludeLinesAreClassifiedByTheirFolders) {
    const IncludeCase cases[] = {
        // platform/: itself only
        {"platform/canvas.cpp", "#include \"platform/canvas.h\"", true},
        {"platform/canvas.cpp", "#include \"core/complex.h\"", false},
        {"platform/canvas.cpp", "#include <QPainter>", true},
        // core/: core/ and platform/
        {"core/debug_log.cpp", "#include \"core/program_state.h\"", true},
        {"core/debug_log.cpp", "#include \"platform/perf_counter.h\"", true},
        {"core/debug_log.cpp", "#include \"engine/timing_conversions.h\"", false},
        {"core/main_window_state.h", "#include \"display/trace_model.h\"", false},
        {"core/forms.h", "#include \"app/form_main.h\"", false},
        // the subsystems: core/, platform/ and each other
        {"engine/sweep_grid.cpp", "#include \"core/rounding.h\"", true},
        {"display/grids.h", "#include \"engine/measurement_data.h\"", true},
        {"calibration/full_cal_dialog.cpp", "#include \"app/form_main.h\"", false},
        {"files/services.cpp", "  #  include <app/forms.h>", false},
        {"engine/codec_binding.h", "#include \"sonvar/sonvar.h\"", true},
        {"setup/sweep_settings_dialog.cpp", "#include \"sim/sim_control.h\"", false},
        // app/: everything
        {"app/form_main.cpp", "#include \"calibration/full_cal_dialog.h\"", true},
        {"app/forms.cpp", "#include \"app/form_main.h\"", true},
        // sonvar/: nothing of the project
        {"sonvar/sonvar.cpp", "#include \"sonvar/sonvar.h\"", true},
        {"sonvar/sonvar.cpp", "#include \"core/debug_log.h\"", false},
        // sim/: anything but app/
        {"sim/usb_sim.cpp", "#include \"engine/usb_requests.h\"", true},
        {"sim/usb_sim.cpp", "#include \"app/program_main.h\"", false},
        // not include lines, system headers, headers without a project folder
        {"core/x.cpp", "// #include \"app/form_main.h\" in a comment", true},
        {"core/x.cpp", "#include \"x.h\"", true},
        {"core/x.cpp", "#include <gtest/gtest.h>", true},
        {"core/x.cpp", "#define APP \"app/form_main.h\"", true},
    };
    for (const IncludeCase& c : cases) {
        std::istringstream in(c.line);
        const auto found = CheckFile(c.file, in);
        EXPECT_EQ(found.empty(), c.allowed) << c.file << ": " << c.line;
    }
}

TEST(Layering, AFindingNamesFileLineHeaderAndRule) {
    std::istringstream in("#include \"core/complex.h\"\n\n#include \"app/forms.h\"\n");
    const auto found = CheckFile("display/markers.cpp", in);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Describe(found[0]),
              "display/markers.cpp:3: includes \"app/forms.h\" (only app/ includes app/)");
}

// ---- the source tree ---------------------------------------------------------------------------

TEST(Layering, TheSourceTreeKeepsItsLayers) {
    const fs::path root = ZELK_SOURCE_DIR;
    std::vector<std::string> report;
    int filesRead = 0;
    for (const std::string& folder : kProjectFolders) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".c") continue;
            std::ifstream in(entry.path());
            ASSERT_TRUE(in) << entry.path();
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            for (const Finding& f : CheckFile(rel, in))
                report.push_back(Describe(f));
            ++filesRead;
        }
    }
    EXPECT_GT(filesRead, 100);
    std::sort(report.begin(), report.end());
    std::string all;
    for (const auto& r : report)
        all += r + "\n";
    EXPECT_TRUE(report.empty()) << report.size() << " includes against the layers:\n" << all;
}

} // namespace
