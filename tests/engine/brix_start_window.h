#pragma once
// The main window as the Brix start-up sees it, recording the status text and the directions
// selected ('F' forward, 'B' backward).

#include "engine/brix_startup.h"

#include <string>

namespace testbrix {

class StartWindow : public engine::BrixStartWindow {
public:
    void ShowStatus(const std::string& text) override { Status = text; }
    void SelectForward() override { Directions += 'F'; }
    void SelectBackward() override { Directions += 'B'; }
    std::string Status;
    std::string Directions;
};

} // namespace testbrix
