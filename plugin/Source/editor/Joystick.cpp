#include "editor/Joystick.h"

#include "editor/HardwareLook.h"

namespace
{
    // Full deflection 32 percent of the size away from the centre.
    float deflection (float offsetFromCentre, float size)
    {
        return size > 0.0f ? juce::jlimit (-1.0f, 1.0f, offsetFromCentre / (0.32f * size)) : 0.0f;
    }
}

Joystick::Joystick()
{
    setBufferedToImage (true);   // its shadow blur is too dear for every 30 Hz repaint
    setTooltip ("Spring-return joystick: X pitch bend, +Y CC1, -Y CC2. Sends while connected and LIVE.");
}

Joystick::~Joystick() = default;

void Joystick::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    mouseDrag (e);
}

void Joystick::mouseDrag (const juce::MouseEvent& e)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    stickX = deflection (e.position.x - 0.5f * w, w);
    stickY = deflection (0.5f * h - e.position.y, h);

    if (onMove)
        onMove (stickX, stickY);

    repaint();
}

void Joystick::mouseUp (const juce::MouseEvent&)
{
    // Springs back on every release, wherever the mouse is.
    dragging = false;
    stickX = 0.0f;
    stickY = 0.0f;

    if (onMove)
        onMove (0.0f, 0.0f);

    repaint();
}

void Joystick::repaintIfMoved()
{
    if (! painted || stickX != paintedX || stickY != paintedY)
        repaint();
}

void Joystick::paint (juce::Graphics& g)
{
    painted = true;
    paintedX = stickX;
    paintedY = stickY;
    drawJoystick (g, getLocalBounds().toFloat(), stickX, stickY);
}
