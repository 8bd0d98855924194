#include "editor/MetalButton.h"

using juce::Colour;

namespace
{
    int paintCount = 0;
}

// Buffered: the editor repaints itself 30 times a second, and an unchanged
// button then costs a blit.
MetalButton::MetalButton (const juce::String& name) : juce::Button (name)
{
    setBufferedToImage (true);
}

MetalButton::~MetalButton() = default;

int MetalButton::getPaintCount() noexcept
{
    return paintCount;
}

void MetalButton::repaintIfLightChanged()
{
    if (! painted || ledOn != paintedLedOn || ledColour != paintedLedColour)
        repaint();
}

void MetalButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown)
{
    // A colour set later replaces a Graphics opacity, so a disabled button is
    // drawn through one translucent layer instead.
    const auto dimmed = ! isEnabled();
    ++paintCount;
    painted = true;
    paintedLedOn = ledOn;
    paintedLedColour = ledColour;

    if (dimmed)
        g.beginTransparencyLayer (0.38f);

    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (Colour (0xff040608));
    g.fillRoundedRectangle (r, 3.0f);

    auto inner = r.reduced (3.0f);

    if (shouldDrawButtonAsDown)
        inner = inner.translated (0.0f, 1.0f);

    g.setGradientFill (juce::ColourGradient (Colour (shouldDrawButtonAsHighlighted ? 0xff515d62 : 0xff3b4449),
                                             0.0f, inner.getY(),
                                             Colour (0xff161d21), 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 2.0f);

    g.setColour (Colour (0xff687175));
    g.drawLine (inner.getX() + 2.0f, inner.getY() + 1.0f, inner.getRight() - 2.0f, inner.getY() + 1.0f, 0.7f);

    // The light stays put when the button is down.
    g.setColour (ledOn ? ledColour : Colour (0xff272b28));
    g.fillRoundedRectangle (r.getCentreX() - 0.23f * r.getWidth(), r.getY() + 2.0f,
                            0.46f * r.getWidth(), 2.0f, 1.0f);

    if (getButtonText().isNotEmpty())
    {
        g.setColour (Colour (0xffe4ded0));
        g.setFont (10.0f);
        g.drawText (getButtonText(), inner, juce::Justification::centred, true);
    }

    if (dimmed)
        g.endTransparencyLayer();
}
