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

    juce::Slider::mouseDown (e);
}

void PanelSlider::startedDragging()
{
    held = true;
}

void PanelSlider::stoppedDragging()
{
    held = false;
}
