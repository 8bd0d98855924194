#pragma once

#include "editor/PanelSlider.h"

// The program/value encoder: it turns without end and reports whole steps
// only. The slider's own value never changes; the component property
// "visualRotation" (radians, set by the editor) turns the drawn tick ring.
class EndlessEncoder : public PanelSlider
{
public:
    EndlessEncoder();
    ~EndlessEncoder() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void (int steps)> onTurn;   // positive = clockwise
    std::function<void()> onDoubleClick;

    float lastDragY = 0.0f;
    float stepAccumulator = 0.0f;   // the part of a step not yet reported, within (-1, +1)

private:
    void reportWholeSteps();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EndlessEncoder)
};
