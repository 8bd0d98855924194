#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Every knob and lever switch on the panel: a plain JUCE slider that tells
// the editor when the mouse comes near it, so the help line can follow.
class PanelSlider : public juce::Slider
{
public:
    PanelSlider() = default;
    explicit PanelSlider (const juce::String& name) : juce::Slider (name) {}
    ~PanelSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onHover;

    // From the start of a drag until its end: the span of one change gesture.
    bool isHeld() const noexcept { return held; }

protected:
    void startedDragging() override;
    void stoppedDragging() override;

private:
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSlider)
};
