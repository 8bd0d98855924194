#include "editor/PanelSlider.h"

#include <cmath>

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
    juce::Slider::mouseDown (atNearestPosition (e));
}

// The slider is handed a mouse that moves only a share of the real movement
// while Shift is held, so the value goes on from where it is when Shift comes
// or goes; a drag without Shift passes unchanged.
void PanelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown())
        dragOffset += (e.position - lastDragPosition) * (shiftDragShare - 1.0f);
    lastDragPosition = e.position;

    juce::Slider::mouseDrag (atNearestPosition (e.withNewPosition (e.position + dragOffset)));
}

// A lever's legends are printed by its tip or its lights, not where JUCE's even
// split of the length (inset by the thumb, whatever the size) puts its positions;
// so JUCE is handed the mouse at the spot where it puts the position printed nearest.
juce::MouseEvent PanelSlider::atNearestPosition (const juce::MouseEvent& e) const
{
    if (positionRows.size() < 2 || getHeight() <= 0)
        return e;

    const auto share = e.position.y / (float) getHeight();
    size_t nearest = 0;
    for (size_t i = 1; i < positionRows.size(); ++i)
        if (std::abs (positionRows[i] - share) < std::abs (positionRows[nearest] - share))
            nearest = i;

    const auto value = getMinimum() + (getMaximum() - getMinimum()) * (double) nearest / (double) (positionRows.size() - 1);
    return e.withNewPosition (juce::Point<float> (e.position.x, getPositionOfValue (value)));
}

void PanelSlider::startedDragging()
{
    held = true;
}

void PanelSlider::stoppedDragging()
{
    held = false;
}
