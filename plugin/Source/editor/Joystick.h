#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The spring-return stick: follows the mouse while held, back to the centre
// on release. Square range: each axis reaches full deflection on its own.
class Joystick : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    Joystick();
    ~Joystick() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Repaints only when stickX or stickY differ from what was last painted.
    void repaintIfMoved();

    float stickX = 0.0f;   // -1 left .. +1 right
    float stickY = 0.0f;   // -1 down .. +1 up
    bool dragging = false;
    std::function<void (float x, float y)> onMove;

private:
    float paintedX = 0.0f, paintedY = 0.0f;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Joystick)
};
