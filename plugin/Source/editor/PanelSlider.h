#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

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
    void mouseDrag (const juce::MouseEvent&) override;

    std::function<void()> onHover;

    // The share of the mouse's movement a drag counts while Shift is held:
    // below 1 for fine adjustment. 1 (the default) leaves Shift-drags plain.
    float shiftDragShare = 1.0f;

    // A lever's positions, lowest value first, as the share of its height down to
    // each one's printed legend. When set, a press or drag selects the position
    // printed nearest the mouse in place of JUCE's even split of the length.
    std::vector<float> positionRows;

    // From the start of a drag until its end: the span of one change gesture.
    bool isHeld() const noexcept { return held; }

protected:
    void startedDragging() override;
    void stoppedDragging() override;

private:
    juce::MouseEvent atNearestPosition (const juce::MouseEvent&) const;

    bool held = false;
    juce::Point<float> lastDragPosition;
    juce::Point<float> dragOffset;      // how far the slider's mouse lags behind the real one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSlider)
};
