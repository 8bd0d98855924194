#include "editor/EndlessEncoder.h"

EndlessEncoder::EndlessEncoder()
{
    getProperties().set ("endless", true);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
    setBufferedToImage (true);   // redrawn only when the turn handler repaints it
}

EndlessEncoder::~EndlessEncoder() = default;

// None of the handlers below passes the event on to juce::Slider: the
// slider's value must never move.

void EndlessEncoder::mouseDown (const juce::MouseEvent& e)
{
    lastDragY = e.position.y;
    stepAccumulator = 0.0f;

    if (onHover)
        onHover();

    grabKeyboardFocus();   // so the arrow keys reach the encoder
}

void EndlessEncoder::mouseDrag (const juce::MouseEvent& e)
{
    // Up turns clockwise: 24 pixels a step, 60 with Shift for fine moves.
    const auto pixelsPerStep = e.mods.isShiftDown() ? 60.0f : 24.0f;
    stepAccumulator += (lastDragY - e.position.y) / pixelsPerStep;
    lastDragY = e.position.y;
    reportWholeSteps();
}

void EndlessEncoder::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void EndlessEncoder::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    stepAccumulator += (wheel.isReversed ? -1.0f : 1.0f) * wheel.deltaY * 4.0f;
    reportWholeSteps();
}

bool EndlessEncoder::keyPressed (const juce::KeyPress& key)
{
    const auto turn = [this] (int steps)
    {
        if (onTurn)
            onTurn (steps);

        return true;
    };

    if (key == juce::KeyPress (juce::KeyPress::upKey) || key == juce::KeyPress (juce::KeyPress::rightKey))
        return turn (1);

    if (key == juce::KeyPress (juce::KeyPress::downKey) || key == juce::KeyPress (juce::KeyPress::leftKey))
        return turn (-1);

    return false;
}

void EndlessEncoder::reportWholeSteps()
{
    const auto steps = (int) stepAccumulator;   // toward zero: the fraction waits for the next event

    if (steps == 0)
        return;

    stepAccumulator -= (float) steps;

    if (onTurn)
        onTurn (steps);
}
