#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws the panel picture (the printed front plate behind the editor's controls)
// from the numbers in editor/PanelLayout.h. Used by the panel_picture tool, which
// writes resources/panel.jpg, and by the test that keeps that file in step with the
// layout.
namespace PanelPicture
{
    constexpr float jpegQuality = 0.92f;

    // The picture, PanelLayout::pictureWidth x pictureHeight, RGB.
    juce::Image draw();

    // The same picture with every control's rectangle and every overlay item of
    // the editor outlined, for checking the alignment by eye.
    juce::Image drawAlignmentCheck();

    juce::MemoryBlock encodeJpeg (const juce::Image& image);
}
