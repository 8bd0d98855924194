#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A metal push button with a thin light along its top edge. The light is
// the editor's to set; clicking does not change it.
class MetalButton : public juce::Button
{
public:
    explicit MetalButton (const juce::String& name);
    ~MetalButton() override;

    bool ledOn = false;
    juce::Colour ledColour { 0xffffa44f };

    // Repaints only when ledOn or ledColour differ from what was last painted.
    void repaintIfLightChanged();

    // How many times any MetalButton has painted itself.
    static int getPaintCount() noexcept;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    bool paintedLedOn = false;
    juce::Colour paintedLedColour;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetalButton)
};
