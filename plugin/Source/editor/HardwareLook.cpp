/*
 * Draws the panel's controls for HardwareLook. A rotary slider gets a shaded body and cap, then
 * either a pointer at its value or, when it carries the "endless" property, a 16-tick ring turned
 * by "visualRotation". Body and cap look the same at every value, so at pixel scale 1 they are
 * rendered once per slider area into knobImageCache and blitted from there. Vertical linear
 * sliders become lever switches. The joystick's stick is drawn over a vector base. Both come from
 * renderStick images kept in maps keyed by quantised position. The caches and the two draw
 * counters live for the whole process, and the header restricts them to the message thread.
 */
#include "editor/HardwareLook.h"

#include "editor/StickRenderer.h"

#include <cmath>

using juce::Colour;

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // A linear gradient (not radial) running from p1 to p2, then the ellipse filled with it.
    void fillEllipseWithGradient (juce::Graphics& g, juce::Rectangle<float> ellipse,
                                  Colour c1, juce::Point<float> p1, Colour c2, juce::Point<float> p2)
    {
        g.setGradientFill (juce::ColourGradient (c1, p1, c2, p2, false));
        g.fillEllipse (ellipse);
    }

    void drawKnobBody (juce::Graphics& g, float cx, float cy, float r)
    {
        juce::Path body;
        body.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        // The shadow (radius 5, offset 2 px down) goes down first so the body covers its inner
        // part and only the rim shows.
        juce::DropShadow (juce::Colours::black.withAlpha (0.38f), 5, { 0, 2 }).drawForPath (g, body);
        g.setGradientFill (juce::ColourGradient (Colour (0xff41484d), cx - r, cy - r,
                                                 Colour (0xff15191c), cx + 0.5f * r, cy + r, false));
        g.fillPath (body);
    }

    void drawKnobCap (juce::Graphics& g, float cx, float cy, float capCy, float r, float capR)
    {
        const juce::Rectangle<float> cap (cx - capR, capCy - capR, 2.0f * capR, 2.0f * capR);
        fillEllipseWithGradient (g, cap, Colour (0xff363d42), { cx - 0.5f * r, cy - r },
                                 Colour (0xff292e32), { cx + 0.65f * r, cy + 0.7f * r });
        g.setColour (Colour (0xff81888c).withAlpha (0.14f));
        g.drawEllipse (cap, 0.7f);

        // Brushed texture: faint dots on a sunflower spiral.
        for (int i = 0; i < 85; ++i)
        {
            // 2.3999631 rad is the golden angle. With rho growing as sqrt((i + 0.5) / 85), the 85
            // dots spread evenly over the disc, out to 0.93 of the cap radius.
            const auto a = 2.3999631f * (float) i;
            const auto rho = 0.93f * capR * std::sqrt (((float) i + 0.5f) / 85.0f);
            // Odd dots are white and even dots black, each at 2.6% alpha.
            g.setColour ((i % 2 == 1 ? juce::Colours::white : juce::Colours::black).withAlpha (0.026f));
            g.fillEllipse (cx + rho * std::sin (a), capCy + rho * std::cos (a), 0.65f, 0.65f);
        }
    }

    void drawTickRing (juce::Graphics& g, float cx, float capCy, float r, float rotation)
    {
        for (int i = 0; i < 16; ++i)
        {
            // 16 ticks spaced 22.5 degrees apart. x uses sin and y subtracts cos, so angle 0
            // points straight up and a growing rotation turns the ring clockwise; for example i =
            // 4 with rotation 0 gives a = pi/2, a tick pointing right.
            const auto a = (float) i * twoPi / 16.0f + rotation;
            const juce::Point<float> p1 (cx + 0.78f * r * std::sin (a), capCy - 0.78f * r * std::cos (a));
            const juce::Point<float> p2 (cx + 0.94f * r * std::sin (a), capCy - 0.94f * r * std::cos (a));
            g.setColour (Colour (0xff11181c));
            g.drawLine ({ p1, p2 }, 2.1f);
            g.setColour (Colour (0xff727e85).withAlpha (0.55f));
            // A faint highlight 0.7 px to the right of each dark tick.
            g.drawLine ({ p1 + juce::Point<float> (0.7f, 0.0f), p2 + juce::Point<float> (0.7f, 0.0f) }, 0.65f);
        }
    }

    void drawKnobPointer (juce::Graphics& g, float cx, float capCy, float r, float angle, bool enabled)
    {
        juce::Path pointer;
        // The pointer runs from 0.32 r to 0.82 r along the angle, with the same zero-is-up
        // convention as the tick ring.
        pointer.startNewSubPath (cx + 0.32f * r * std::sin (angle), capCy - 0.32f * r * std::cos (angle));
        pointer.lineTo (cx + 0.82f * r * std::sin (angle), capCy - 0.82f * r * std::cos (angle));
        // 14% of the radius, but never thinner than 2.3 px: r = 10 gives 1.4, so 2.3 is used.
        const auto w = std::max (0.14f * r, 2.3f);

        // The dark stroke is 1.2 px wider and is drawn first, leaving a 0.6 px outline on each
        // side of the coloured stroke.
        g.setColour (Colour (0xff1c2327));
        g.strokePath (pointer, juce::PathStrokeType (w + 1.2f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        g.setColour (Colour (enabled ? 0xff69777c : 0xff454c50));
        g.strokePath (pointer, juce::PathStrokeType (w, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    // p is the thumb centre's x as passed in sliderPos.
    void drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height, float p)
    {
        const auto cy = (float) y + (float) height / 2.0f;
        g.setColour (Colour (0xff050a0d));
        g.fillRoundedRectangle ((float) x, cy - 4.0f, (float) width, 8.0f, 3.0f);
        g.setColour (Colour (0xff758886));
        g.drawLine ((float) x, cy - 3.0f, (float) (x + width), cy - 3.0f, 0.8f);

        g.setGradientFill (juce::ColourGradient (Colour (0xff68777a), p - 6.0f, cy - 11.0f,
                                                 Colour (0xff1a2429), p + 8.0f, cy + 12.0f, false));
        // A 16 x 26 thumb centred on p.
        g.fillRoundedRectangle (p - 8.0f, cy - 13.0f, 16.0f, 26.0f, 3.0f);
        g.setColour (Colour (0xffdfdcc5));
        g.drawLine (p - 5.0f, cy, p + 5.0f, cy, 2.0f);
    }

    // Drawn in a fixed 100 x 96 space; drawJoystick's transform scales it into the target area.
    void drawJoystickBase (juce::Graphics& g)
    {
        juce::Path base;
        base.addEllipse (8.0f, 8.0f, 84.0f, 80.0f);
        juce::DropShadow (juce::Colours::black.withAlpha (0.28f), 4, { 1, 2 }).drawForPath (g, base);
        g.setGradientFill (juce::ColourGradient (Colour (0xff30383e), 21.0f, 12.0f,
                                                 Colour (0xff11171c), 81.0f, 86.0f, false));
        g.fillPath (base);
        g.setColour (Colour (0xff57616a).withAlpha (0.3f));
        g.drawEllipse (8.5f, 8.5f, 83.0f, 79.0f, 0.7f);

        fillEllipseWithGradient (g, { 16.0f, 15.0f, 68.0f, 66.0f },
                                 Colour (0xff020509), { 50.0f, 15.0f }, Colour (0xff414b52), { 50.0f, 82.0f });
        fillEllipseWithGradient (g, { 19.0f, 18.0f, 62.0f, 60.0f },
                                 Colour (0xff070b0f), { 42.0f, 23.0f }, Colour (0xff151d24), { 62.0f, 77.0f });

        // Two groove rings of radius 27 and 22, squashed to 96% in height. Each is a dark line
        // with a faint highlight 1 px lower.
        for (auto ring : { 27.0f, 22.0f })
        {
            g.setColour (Colour (0xff020509));
            g.drawEllipse (50.0f - ring, 48.0f - 0.96f * ring, 2.0f * ring, 1.92f * ring, 2.5f);
            g.setColour (Colour (0xff39444d).withAlpha (0.35f));
            g.drawEllipse (50.0f - ring, 49.0f - 0.96f * ring, 2.0f * ring, 1.92f * ring, 0.65f);
        }

        for (int i = 0; i < 4; ++i)
        {
            // Four screws at odd multiples of 45 degrees: i = 0 gives pi/4, i = 3 gives 7pi/4.
            const auto a = (0.5f * (float) i + 0.25f) * juce::MathConstants<float>::pi;
            const auto sx = 50.0f + 37.0f * std::cos (a);
            const auto sy = 48.0f + 35.0f * std::sin (a);
            g.setColour (Colour (0xff0b1014));
            g.fillEllipse (sx - 2.4f, sy - 2.4f, 4.8f, 4.8f);
            g.setColour (Colour (0xff3c464e));
            g.drawEllipse (sx - 2.4f, sy - 2.4f, 4.8f, 4.8f, 0.6f);
            g.setColour (Colour (0xff020508));
            g.drawLine (sx - 1.3f, sy - 1.3f, sx + 1.3f, sy + 1.3f, 0.85f);
            g.drawLine (sx + 1.3f, sy - 1.3f, sx - 1.3f, sy + 1.3f, 0.85f);
        }

        fillEllipseWithGradient (g, { 39.0f, 38.0f, 22.0f, 20.0f },
                                 Colour (0xff394650), { 44.0f, 41.0f }, Colour (0xff101820), { 57.0f, 55.0f });
    }

    // Read back by getKnobBodyRenderCount and getKnobDrawCount; never reset.
    int knobBodyRenders = 0, knobDraws = 0;

    void drawKnobBodyAndCap (juce::Graphics& g, float cx, float cy, float capCy, float r, float capR)
    {
        drawKnobBody (g, cx, cy, r);
        drawKnobCap (g, cx, cy, capCy, r, capR);
    }

    juce::int64 knobKey (int x, int y, int width, int height) noexcept
    {
        // Each value is masked to its low 16 bits and packed into its own field: x = 3, y = 5,
        // width = height = 40 gives 0x0003000500280028.
        const auto field = [] (int v) { return (juce::int64) (v & 0xffff); };
        return (field (x) << 48) | (field (y) << 32) | (field (width) << 16) | field (height);
    }

    // The body does not depend on the value, so it is rendered once per area
    // into a clear image: blitted onto a clear slider buffer it gives the same
    // pixels. Only at a pixel scale of 1; otherwise drawn directly.
    void drawCachedKnobBody (juce::Graphics& g, int x, int y, int width, int height,
                             float cx, float cy, float capCy, float r, float capR)
    {
        // The cached image has one pixel per logical unit, so it matches only a context at that
        // same scale.
        if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        {
            drawKnobBodyAndCap (g, cx, cy, capCy, r, capR);
            return;
        }

        auto& cache = knobImageCache();
        const auto key = knobKey (x, y, width, height);
        // The cache is cleared only when a new key arrives with the cache at its limit. A key
        // already present is reused even when the cache is full.
        if (cache.find (key) == cache.end() && cache.size() >= knobImageCacheLimit)
            cache.clear();

        auto& image = cache[key];
        if (! image.isValid())
        {
            ++knobBodyRenders;
            // Sized from the component origin to the area's far corner, created transparent and
            // drawn at 0, 0, so cx and cy need no offset.
            image = juce::Image (juce::Image::ARGB, x + width, y + height, true);
            juce::Graphics ig (image);
            drawKnobBodyAndCap (ig, cx, cy, capCy, r, capR);
        }
        g.drawImageAt (image, 0, 0);
    }

    int stickStep (float v) noexcept
    {
        // Clamps to -1..1 and rounds to one of 25 steps, -12..12; for example 0.3 gives 3.6, which
        // rounds to 4.
        return juce::roundToInt (12.0f * juce::jlimit (-1.0f, 1.0f, v));
    }
}

HardwareLook::HardwareLook()
{
    setColour (juce::Slider::textBoxTextColourId, Colour (0xffe8dcc3));
    setColour (juce::Slider::textBoxBackgroundColourId, Colour (0xff101518));
    setColour (juce::Slider::textBoxOutlineColourId, Colour (0xff455055));
    setColour (juce::ComboBox::backgroundColourId, Colour (0xff181f23));
    setColour (juce::TextButton::buttonColourId, Colour (0xff252d30));
}

HardwareLook::~HardwareLook() = default;

void HardwareLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPos, float, float, juce::Slider::SliderStyle,
                                     juce::Slider& slider)
{
    // Horizontal sliders use JUCE's thumb position. Vertical ones become a lever filling the whole
    // slider, at the value's proportion.
    if (slider.isHorizontal())
        drawHorizontalSlider (g, x, y, width, height, sliderPos);
    else
        drawLeverSwitch (g, slider.getLocalBounds().toFloat(),
                         (float) slider.valueToProportionOfLength (slider.getValue()));
}

void HardwareLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPosProportional, float rotaryStartAngle,
                                     float rotaryEndAngle, juce::Slider& slider)
{
    // A 7 px margin on each side; an area 14 px or smaller draws nothing.
    const auto d = (float) std::min (width, height) - 14.0f;

    if (d <= 0.0f)
        return;

    const auto r = d / 2.0f;
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto capR = 0.94f * r;
    const auto capCy = cy - 0.045f * r;   // the cap sits slightly above the body's centre

    // Counts every rotary draw, whether or not the body came from the cache.
    ++knobDraws;
    drawCachedKnobBody (g, x, y, width, height, cx, cy, capCy, r, capR);

    const auto& properties = slider.getProperties();

    // An endless slider ignores its slider position; only the stored rotation turns the ring.
    if ((bool) properties.getWithDefault ("endless", false))
        drawTickRing (g, cx, capCy, r, (float) (double) properties.getWithDefault ("visualRotation", 0.0));
    else
        drawKnobPointer (g, cx, capCy, r,
                     rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle),
                     slider.isEnabled());
}

int leverImageKey (float proportion) noexcept
{
    // Proportion 0..1 maps to 0..1000, so there are at most 1001 lever images, and none is ever
    // evicted.
    return juce::roundToInt (proportion * 1000.0f);
}

int stickImageKey (float x, float y) noexcept
{
    // Packs the two steps into 0..624: x = y = 1 gives 300 + 12 + 312 = 624, and x = y = -1 gives
    // 0.
    return 25 * stickStep (x) + stickStep (y) + 312;
}

int getKnobBodyRenderCount() noexcept
{
    return knobBodyRenders;
}

int getKnobDrawCount() noexcept
{
    return knobDraws;
}

std::map<juce::int64, juce::Image>& knobImageCache()
{
    // A function-local static, built on first use.
    static std::map<juce::int64, juce::Image> cache;
    return cache;
}

std::map<int, juce::Image>& leverImageCache()
{
    static std::map<int, juce::Image> cache;
    return cache;
}

std::map<int, juce::Image>& stickImageCache()
{
    static std::map<int, juce::Image> cache;
    return cache;
}

void drawLeverSwitch (juce::Graphics& g, juce::Rectangle<float> bounds, float proportion)
{
    // operator[] inserts an empty image for a new key; it is filled just below.
    auto& image = leverImageCache()[leverImageKey (proportion)];

    if (! image.isValid())
    {
        // 0 leans toward the viewer, 1 away; 0.5 stands almost upright.
        const auto a = 1.35f - 2.2f * proportion;
        image = renderStick (260, 410, { 0.0f, std::sin (a), std::cos (a) }, 20.0f, 5.0f, 8.0f,
                             130.0f, 205.0f, false);
    }

    g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit, false);
}

void drawJoystick (juce::Graphics& g, juce::Rectangle<float> area, float x, float y)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Scales the 100 x 96 design space to the area and then moves it to the area's origin. The
    // saved state undoes this when the function returns.
    g.addTransform (juce::AffineTransform::scale (area.getWidth() / 100.0f, area.getHeight() / 96.0f)
                        .translated (area.getX(), area.getY()));

    drawJoystickBase (g);

    // Quantised exactly as the key is, so a cached image always matches its key. Full deflection,
    // 12 steps, tilts the direction by 12/20 = 0.6.
    const auto qx = stickStep (x);
    const auto qy = stickStep (y);
    const auto key = stickImageKey (x, y);
    auto& cache = stickImageCache();

    // A long drag keeps memory bounded: a new pose finding the cache full starts it afresh.
    if (cache.find (key) == cache.end() && cache.size() >= stickImageCacheLimit)
        cache.clear();

    auto& image = cache[key];

    // Image rows grow downward while the stick's y grows upward.
    if (! image.isValid())
        image = renderStick (300, 288, { (float) qx / 20.0f, (float) -qy / 20.0f, 1.0f }, 24.0f, 7.0f,
                             4.0f, 150.0f, 144.0f, true);

    // Drawn in the same 100 x 96 units, so the transform scales the stick together with its base.
    g.drawImage (image, { 0.0f, 0.0f, 100.0f, 96.0f }, juce::RectanglePlacement::stretchToFit, false);
}
