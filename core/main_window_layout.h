#pragma once
// The main window's layout as a function of plain data. The window has no fixed layout: its
// diagrams, labels, indicators and panels are placed from the client size and the sizes of
// the controls each time it is resized and whenever a display change asks for it.
//
//  1. measure: the window reads the client size, the sizes of the controls and the settings
//     into MainLayoutInputs (a control that does not exist is marked so);
//  2. compute: ComputeMainLayout gives the target of every control it places (only the
//     values it sets), keyed by the control's object name, and the diagram metrics;
//  3. apply: the window sets only what differs from what the controls have.
// All sizes are in pixels, left and top relative to the client area (the status bar at its
// bottom belongs to it); integer division truncates toward zero.
//
// The reverse: the client size that gives the rectangular diagram a wanted size (a stored
// screen restored at the size it was stored with).

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The controls the layout reads or places; each enumerator is the control's object name.
#define ZELK_LAYOUT_CONTROLS(X)                                                                    \
    X(PaintBox1)                                                                                   \
    X(PaintBox2)                                                                                   \
    X(PaintBoxBack)                                                                                \
    X(PaintBoxSmithBack)                                                                           \
    X(Store)                                                                                       \
    X(SStore)                                                                                      \
    X(ImageBack)                                                                                   \
    X(ImageCust)                                                                                   \
    X(StatusBar1)                                                                                  \
    X(SpeedButtonSweep)                                                                            \
    X(SpeedButtonCont)                                                                             \
    X(LabelOff)                                                                                    \
    X(Labelfl)                                                                                     \
    X(Labelfr)                                                                                     \
    X(Labelfc)                                                                                     \
    X(Labelfs)                                                                                     \
    X(LabelT0)                                                                                     \
    X(LabelT1)                                                                                     \
    X(LabelS11)                                                                                    \
    X(LabelReZ0)                                                                                   \
    X(LabelImZ0)                                                                                   \
    X(L12term)                                                                                     \
    X(LPExts)                                                                                      \
    X(GateL)                                                                                       \
    X(GateR)                                                                                       \
    X(LGL)                                                                                         \
    X(LGR)                                                                                         \
    X(RefLabel1)                                                                                   \
    X(RefLabel2)                                                                                   \
    X(RefLabel3)                                                                                   \
    X(RefLabel4)                                                                                   \
    X(RefLabel5)                                                                                   \
    X(RefLabel6)                                                                                   \
    X(ScaleLabel1)                                                                                 \
    X(ScaleLabel2)                                                                                 \
    X(ScaleLabel3)                                                                                 \
    X(ScaleLabel4)                                                                                 \
    X(ScaleLabel5)                                                                                 \
    X(ScaleLabel6)                                                                                 \
    X(LabelTr)                                                                                     \
    X(LabelAv)                                                                                     \
    X(LabelCal)                                                                                    \
    X(LabelDel)                                                                                    \
    X(LabelZoom)                                                                                   \
    X(LabelDir)                                                                                    \
    X(LPower)                                                                                      \
    X(RefLine)                                                                                     \
    X(RefLine_)                                                                                    \
    X(LOverload)                                                                                   \
    X(LNoSync)                                                                                     \
    X(ShapeProgress)                                                                               \
    X(ButtonMem)                                                                                   \
    X(ComboFrom)                                                                                   \
    X(ComboTo)                                                                                     \
    X(L_LCR)                                                                                       \
    X(LPost)                                                                                       \
    X(LLogging)                                                                                    \
    X(LDebug)                                                                                      \
    X(GroupSigGen)                                                                                 \
    X(GroupFMeter)                                                                                 \
    X(GroupTX)                                                                                     \
    X(GroupRFFreq)                                                                                 \
    X(GroupMod)                                                                                    \
    X(TrackDC)                                                                                     \
    X(EFM)                                                                                         \
    X(RadioPulse)                                                                                  \
    X(LPF)                                                                                         \
    X(LPD)                                                                                         \
    X(CMon)                                                                                        \
    X(RadioAM)                                                                                     \
    X(RadioFM)                                                                                     \
    X(TraceCheckBox1)                                                                              \
    X(TraceCheckBox2)                                                                              \
    X(TraceCheckBox3)                                                                              \
    X(TraceCheckBox4)                                                                              \
    X(TraceCheckBox5)                                                                              \
    X(TraceCheckBox6)                                                                              \
    X(TraceSourceLabel1)                                                                           \
    X(TraceSourceLabel2)                                                                           \
    X(TraceSourceLabel3)                                                                           \
    X(TraceSourceLabel4)                                                                           \
    X(TraceSourceLabel5)                                                                           \
    X(TraceSourceLabel6)                                                                           \
    X(TraceDisplayLabel1)                                                                          \
    X(TraceDisplayLabel2)                                                                          \
    X(TraceDisplayLabel3)                                                                          \
    X(TraceDisplayLabel4)                                                                          \
    X(TraceDisplayLabel5)                                                                          \
    X(TraceDisplayLabel6)

enum class LayoutControl : uint8_t {
#define ZELK_LAYOUT_ENUM(name) name,
    ZELK_LAYOUT_CONTROLS(ZELK_LAYOUT_ENUM)
#undef ZELK_LAYOUT_ENUM
};

inline constexpr int kLayoutControlCount = static_cast<int>(LayoutControl::TraceDisplayLabel6) + 1;

// The object name of a control.
std::string_view LayoutControlName(LayoutControl c);
// The control of an object name; false for a name the layout does not know.
bool FindLayoutControl(std::string_view name, LayoutControl& c);

// Trace t (1..6) of a per-trace family: RefLabel, ScaleLabel, TraceCheckBox, TraceSourceLabel,
// TraceDisplayLabel.
LayoutControl RefLabelOf(int t);
LayoutControl ScaleLabelOf(int t);
LayoutControl TraceCheckBoxOf(int t);
LayoutControl TraceSourceLabelOf(int t);
LayoutControl TraceDisplayLabelOf(int t);

// What the layout reads of one control: its bounds (a label's size is the size its text
// needs). Exists false: the control has not been created; it is neither read nor placed.
struct LayoutBox {
    bool Exists = false;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
};

// A value the layout leaves as it is.
inline constexpr int kLayoutKeep = INT_MIN;

// What the layout sets on one control; kLayoutKeep (or Visible -1, SetCaption
// false) leaves that value as it is.
struct LayoutTarget {
    int Left = kLayoutKeep, Top = kLayoutKeep, Width = kLayoutKeep, Height = kLayoutKeep;
    int8_t Visible = -1;        // 0 hidden, 1 shown
    int FontSize = kLayoutKeep; // points; below 1 the window gives the font 1 point
    bool SetCaption = false;
    std::string Caption;
    bool SetsBounds() const {
        return Left != kLayoutKeep || Top != kLayoutKeep || Width != kLayoutKeep ||
               Height != kLayoutKeep;
    }
};

// Everything the layout reads.
struct MainLayoutInputs {
    int ClientWidth = 0, ClientHeight = 0; // CW, CH
    int WindowWidth = 0, WindowHeight = 0; // the whole window with its frame
    int ScreenPPI = 96;                    // sampled at start-up
    int MarCapLeft = 54;
    int MarCapTopDefault = 16;
    int NPoints = 1;
    int yDivs = 10;
    std::array<bool, 7> TraceEnabled{};      // 1..6
    std::array<double, 7> YRefPos{};         // 1..6, divisions from the bottom
    std::array<int, 7> RefLabelFontHeight{}; // 1..6, negative for a font given in points
    double YRefLine = 8, YRefLine_ = 5;      // divisions from the bottom
    double TStart = 0, TStop = 1e-9, GateStart = 0, GateStop = 0; // seconds
    int GridLineWidth = 1;
    bool SingleSweepRunning = false; // SpeedButtonSweep is down
    int CurrentPoint = 0, LastPoint = 0;
    bool PostProcessingOn = false;
    int PostThreadsActive = 0;
    bool DataLoggingOn = false;
    int SigGenPos = 0, FMeterPos = 0; // 0..3 the corners of the diagram, else left in place
    bool PowerLevelsAvailable = false;
    bool ModulationAvailable = false;
    bool ModMode3Available = false; // the third modulation kind (pulsed CW)
    bool StorageScreen = false;
    bool ScreenBackIsButtonFace = true;
    int svg_pos = 0; // 0: the background picture lies behind the grid backgrounds
    bool BackgroundPictureShown = false; // library loaded, ImageCust shown, a picture loaded
    std::array<LayoutBox, kLayoutControlCount> Boxes{};

    const LayoutBox& Box(LayoutControl c) const { return Boxes[static_cast<size_t>(c)]; }
    LayoutBox& Box(LayoutControl c) { return Boxes[static_cast<size_t>(c)]; }
};

// What the layout gives.
struct MainLayout {
    std::array<LayoutTarget, kLayoutControlCount> Targets{};
    int RefColumnWidth = 0;   // widest reference label of the enabled traces
    int ScaleColumnWidth = 0; // widest scale label of the enabled traces
    int DiagramLeft = 0;
    int MarCapLeft = 0; // pushed right of the diagram's left edge
    int CoordMax = 0;   // upper clamp of drawing coordinates
    double PointSpacingX = 0;
    double DiagramHeightPx = 0;
    double SmithWidthPx = 0;
    bool ClearStorage = false;      // the storage pictures are resized and cleared
    bool RebuildBackground = false; // the background picture is painted again
    bool PowerLevelsItemVisible = false;
    // Sent to the back in this order (the last one ends lowest).
    std::array<LayoutControl, 4> BackOrder{};

    const LayoutTarget& Target(LayoutControl c) const { return Targets[static_cast<size_t>(c)]; }
    LayoutTarget& Target(LayoutControl c) { return Targets[static_cast<size_t>(c)]; }
};

MainLayout ComputeMainLayout(const MainLayoutInputs& in);

// The caption of the post-processing indicator LPost for the number of running post-processing
// threads: "PostProcessing activated! #Threads= 2". The layout, the display timer and the
// sweep-done step all show this one text.
std::string PostProcessingLabelText(int threads);

// The widest reference and scale labels of the enabled traces (0 without labels).
int RefColumnWidthOf(const MainLayoutInputs& in);
int ScaleColumnWidthOf(const MainLayoutInputs& in);

// The client width and height that give the rectangular diagram diagramWidth x
// diagramHeight with the current labels and controls.
int ClientWidthForDiagram(const MainLayoutInputs& in, int diagramWidth);
int ClientHeightForDiagram(const MainLayoutInputs& in, int diagramHeight);

} // namespace core
