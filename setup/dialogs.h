#pragma once
// The set-up dialogs, each created once at start-up (in the program's window order) and then
// only shown and hidden.

namespace setup {

class TFormSettings;
class TFormSA;
class TFBXSweep;
class TFbrixSetUp;

struct Dialogs {
    TFormSettings* FormSettings = nullptr; // sweep settings of the own instrument
    TFormSA* FormSA = nullptr;             // sweep settings of the spectrum-analyser mode
    TFBXSweep* FBXSweep = nullptr;         // sweep settings of the Brix hardware
    TFbrixSetUp* FbrixSetUp = nullptr;     // set-up of the Brix hardware
};

Dialogs& dialogs();

} // namespace setup
