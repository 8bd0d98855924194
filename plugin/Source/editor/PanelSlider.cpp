#include "editor/PanelSlider.h"

PanelSlider::~PanelSlider() = default;

void PanelSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);

    if (onHover)
        onHover();
}

void PanelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (onHover)
        onHover();

    lastDragPosition = e.position;
    dragOffset = {};
    juce::Slider::mouseDown (e);
}

// The slider is handed a mouse that moves only a share of the real movement
// while Shift is held, so the value goes on from where it is when Shift comes
// or goes; a drag without Shift passes unchanged.
void PanelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown())
        dragOffset += (e.position - lastDragPosition) * (shiftDragShare - 1.0f);
    lastDragPosition = e.position;

    juce::Slider::mouseDrag (e.withNewPosition (e.position + dragOffset));
}

void PanelSlider::startedDragging()
{
    held = true;
}

void PanelSlider::stoppedDragging()
{
    held = false;
}
