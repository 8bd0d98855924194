#pragma once

#include "editor/ModeledWave.h"
#include "editor/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>
#include <vector>

// A layout rectangle as JUCE's, in the same units.
inline juce::Rectangle<float> toRectangle (const PanelLayout::Rect& r)
{
    return { r.x, r.y, r.width, r.height };
}

// Everything the editor's own paint shows that can change, taken from the
// panel state at one moment. paint draws from it; the refresh lists it as
// regions to repaint only those whose drawing changed.
struct PanelView
{
    bool live = false;
    juce::String connectionTag;
    juce::String statusText;
    juce::String helpLine;

    std::array<bool, 8> vcoOctaveLights {};   // light i of VCO k at 4 k + i
    std::array<bool, 5> keyboardOctaveLights {};
    std::array<bool, 4> voiceModeLights {};
    bool latch = false;
    std::array<bool, 3> effectLights {};
    std::array<bool, 16> stepLights {};

    juce::String engineLine, nameLine, valueLine;   // the left display
    std::array<float, kModeledWavePoints> wave {};
    juce::String programText;   // empty while the encoder is not in program mode
    juce::String stepInfo;      // empty while no step is shown
};

// One region of the editor's own drawing: where it lies, in design units, and
// what it shows there (equal texts mean equal pixels).
struct PanelRegion
{
    juce::Rectangle<float> area;
    std::string shows;
};

// The regions of a view, always the same number in the same order, each placed
// by the layout numbers that paint draws it with.
std::vector<PanelRegion> panelRegions (const PanelView& view);
