/*
 * Checks HardwareLook's drawing: its colour scheme, the rotary knob's body and pointer, the
 * endless encoder's ticks, the lever and horizontal sliders, and the joystick. Each case paints
 * into a cleared image with looktest::paintInto and samples pixels. drawKnob passes the rotary arc
 * straight to drawRotarySlider. By default that arc runs from 1.25π to 2.75π, a 270-degree sweep
 * through straight up. onBigKnob turns a clock angle and a radius fraction into a pixel on the 200
 * x 200 knob, assuming a body radius of 93 and a cap centre 0.045 r above the body's centre.
 */
#include "look/LookTestHelpers.h"

#include "editor/EndlessEncoder.h"
#include "editor/HardwareLook.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // Expected colours of the pointer when enabled, the pointer when disabled, and an encoder
    // tick.
    const juce::Colour pointerColour (0xff69777c), disabledPointerColour (0xff454c50), tickColour (0xff11181c);

    juce::Image drawKnob (HardwareLook& look, juce::Slider& slider, int w, int h, float proportion,
                          float start = 1.25f * pi, float end = 2.75f * pi)
    {
        return looktest::paintInto (w, h, [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, w, h, proportion, start, end, slider);
        });
    }

    // A point on a 200 x 200 knob (r = 93, cap centre 4.185 above the body's) at
    // a fraction of r along the clock angle a.
    juce::Colour onBigKnob (const juce::Image& image, float a, float fraction)
    {
        const auto r = 93.0f;
        // 0.045 * 93 = 4.185, so the cap centre sits at y 95.815.
        const auto capCy = 100.0f - 0.045f * r;
        // Angle 0 is straight up and angles grow clockwise, hence sin for x and minus cos for y,
        // because image y grows downward.
        return image.getPixelAt ((int) (100.0f + fraction * r * std::sin (a)),
                                 (int) (capCy - fraction * r * std::cos (a)));
    }
}

TEST (HardwareLook, SetsThePanelColours)
{
    HardwareLook look;
    EXPECT_EQ (look.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffe8dcc3));
    EXPECT_EQ (look.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0xff101518));
    EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xff455055));
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff181f23));
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff252d30));
}

TEST (KnobDrawing, BodyIsSmallerSideLess14AndCentred)
{
    HardwareLook look;
    juce::Slider slider;
    // 100 x 60 gives d = 60 - 14 = 46, so the body spans x 27 to 73 and y 7 to 53 around (50, 30).
    const auto image = drawKnob (look, slider, 100, 60, 0.5f);

    // d = 46 around (50, 30); the soft shadow never gets near opaque.
    const auto solidRun = [&] (juce::Point<int> start, juce::Point<int> step)
    {
        juce::Range<int> run;

        // Walks along step and keeps the span from the first to the last pixel with alpha of at
        // least 200. The dot product picks x for a horizontal step and y for a vertical one. Gaps
        // inside the span are not checked.
        for (auto p = start; image.getBounds().contains (p); p += step)
            if (image.getPixelAt (p.x, p.y).getAlpha() >= 200)
                run = run.isEmpty() ? juce::Range<int> (p.x * step.x + p.y * step.y, p.x * step.x + p.y * step.y + 1)
                                    : run.withEnd (p.x * step.x + p.y * step.y + 1);

        return run;
    };

    // The range end is exclusive: 27 + 46 = 73, and 7 + 46 = 53 on the next line.
    EXPECT_EQ (solidRun ({ 0, 30 }, { 1, 0 }), juce::Range<int> (27, 73));
    EXPECT_EQ (solidRun ({ 50, 0 }, { 0, 1 }), juce::Range<int> (7, 53));
    // Both corners lie outside the body and its shadow.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (99, 59).getAlpha(), 0);
}

TEST (KnobDrawing, PointerFollowsTheProportionBetweenTheRotaryAngles)
{
    HardwareLook look;
    juce::Slider slider;
    // 1.25π points down-left and 0.75π, the same direction as 2.75π, points down-right: the two
    // ends of the default arc.
    const auto lowerLeft = 1.25f * pi, lowerRight = 0.75f * pi;

    const auto atMin = drawKnob (look, slider, 200, 200, 0.0f);
    // At 0.57 r the sample lands on the pointer, which runs from 0.32 r to 0.82 r.
    EXPECT_LE (looktest::channelDistance (onBigKnob (atMin, lowerLeft, 0.57f), pointerColour), 2);
    EXPECT_GT (looktest::channelDistance (onBigKnob (atMin, lowerRight, 0.57f), pointerColour), 10);

    const auto atMax = drawKnob (look, slider, 200, 200, 1.0f);
    EXPECT_LE (looktest::channelDistance (onBigKnob (atMax, lowerRight, 0.57f), pointerColour), 2);
    EXPECT_GT (looktest::channelDistance (onBigKnob (atMax, lowerLeft, 0.57f), pointerColour), 10);

    // Half of the 1.25π to 2.75π sweep is 2π, which is straight up.
    const auto atMiddle = drawKnob (look, slider, 200, 200, 0.5f);
    EXPECT_LE (looktest::channelDistance (onBigKnob (atMiddle, 0.0f, 0.57f), pointerColour), 2) << "straight up";

    // The pointer runs from 0.32 r to 0.82 r, with a dark edge stroke.
    EXPECT_GT (looktest::channelDistance (onBigKnob (atMiddle, 0.0f, 0.2f), pointerColour), 10);
    // Both samples fall beyond the pointer's ends and its dark edge, so they must not match the
    // pointer colour.
    EXPECT_GT (looktest::channelDistance (onBigKnob (atMiddle, 0.0f, 0.9f), pointerColour), 10);
}

TEST (KnobDrawing, DisabledKnobHasADarkerPointer)
{
    HardwareLook look;
    juce::Slider slider;
    // Disabling the slider is the only change here, and it alone must switch the pointer colour.
    slider.setEnabled (false);
    const auto image = drawKnob (look, slider, 200, 200, 0.5f);
    EXPECT_LE (looktest::channelDistance (onBigKnob (image, 0.0f, 0.57f), disabledPointerColour), 2);
}

TEST (EncoderDrawing, SixteenTicksTurnedByTheVisualRotation)
{
    HardwareLook look;
    EndlessEncoder encoder;
    const auto turnedBy = [&] (double rotation)
    {
        // visualRotation is set in radians before each draw, while the proportion stays 0.3
        // throughout.
        encoder.getProperties().set ("visualRotation", rotation);
        return drawKnob (look, encoder, 200, 200, 0.3f);
    };
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += looktest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 12 ? 1 : 0;

        return n;
    };

    // A drawing with no property must equal one with an explicit rotation of 0.
    const auto still = drawKnob (look, encoder, 200, 200, 0.3f);   // no property: 0
    EXPECT_TRUE (looktest::samePixels (still, turnedBy (0.0)));
    // The top tick's centre is at 100 - 4.185 - 0.86 * 93 ≈ 15.8, which rounds to row 16, beside
    // the centre column.
    EXPECT_LE (looktest::channelDistance (still.getPixelAt (99, 16), tickColour), 3) << "a tick straight up";

    for (auto rotation : { 0.0, 0.17, -0.17 })
    {
        const auto ticks = turnedBy (rotation);
        // Ticks are π/8 apart, so adding π/16 puts each tick midway between two of its old
        // positions.
        const auto halfwayBetween = turnedBy (rotation + pi / 16.0);

        // A turn by one tick spacing looks the same; half a spacing moves all 16.
        EXPECT_LT (differingPixels (ticks, turnedBy (rotation + pi / 8.0)), 20) << rotation;
        // At least ten changed pixels per tick, over all 16 ticks.
        EXPECT_GT (differingPixels (ticks, halfwayBetween), 16 * 10) << rotation;

        for (int i = 0; i < 16; ++i)
        {
            // Tick i sits at i * π/8 plus the rotation, 0.86 r from the cap centre.
            const auto a = (float) (i * pi / 8.0 + rotation);
            const auto centre = juce::Point<float> (100.0f + 0.86f * 93.0f * std::sin (a),
                                                    100.0f - 0.045f * 93.0f - 0.86f * 93.0f * std::cos (a)).toInt();
            int moved = 0;

            // A 5 x 5 window around each tick centre must show at least four changed pixels, so
            // every tick moved, not just most of them.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    moved += looktest::channelDistance (ticks.getPixelAt (centre.x + dx, centre.y + dy),
                                                        halfwayBetween.getPixelAt (centre.x + dx, centre.y + dy)) > 12 ? 1 : 0;

            EXPECT_GE (moved, 4) << "tick " << i << " at rotation " << rotation;
        }
    }

    // 0.17 is not a multiple of π/8 ≈ 0.393, so the ticks must visibly differ from the unrotated
    // drawing.
    EXPECT_GT (differingPixels (turnedBy (0.17), still), 16 * 10) << "0.17 is not a whole tick spacing";
}

TEST (EncoderDrawing, HasNoPointerAndIgnoresEnablement)
{
    HardwareLook look;
    EndlessEncoder encoder;
    const auto enabled = drawKnob (look, encoder, 120, 120, 0.0f);
    encoder.setEnabled (false);
    // Opposite proportion and opposite enablement still give identical pixels, so neither affects
    // an encoder's drawing.
    const auto disabled = drawKnob (look, encoder, 120, 120, 1.0f);
    EXPECT_TRUE (looktest::samePixels (enabled, disabled));
}

TEST (LinearSliders, VerticalSliderDrawsTheLeverImageStretched)
{
    HardwareLook look;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // A value of 1 in 0..2 is proportion 0.5, which is cache key 500, read below.
    slider.setRange (0.0, 2.0, 1.0);
    slider.setValue (1.0, juce::dontSendNotification);
    slider.setBounds (0, 0, 260, 410);

    const auto drawn = looktest::paintInto (260, 410, [&] (juce::Graphics& g)
    {
        // The rectangle and positions passed here differ from the slider's bounds. The checked
        // pixels still match the cached 260 x 410 lever image, which here equals the slider's
        // size.
        look.drawLinearSlider (g, 3, 7, 11, 13, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    });

    // leverImageCache is shared between tests; the draw above must have filled key 500.
    ASSERT_TRUE (leverImageCache()[500].isValid());
    const auto& lever = leverImageCache()[500];
    int worst = 0;

    for (auto p : { juce::Point<int> (130, 150), { 130, 240 }, { 0, 0 }, { 120, 300 } })
        worst = std::max (worst, looktest::channelDistance (drawn.getPixelAt (p.x, p.y), lever.getPixelAt (p.x, p.y)));

    // A difference of one step per channel is allowed for blending.
    EXPECT_LE (worst, 1);
}

TEST (LinearSliders, HorizontalSliderDrawsTrackAndThumbAtThePosition)
{
    HardwareLook look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    const auto image = looktest::paintInto (200, 40, [&] (juce::Graphics& g)
    {
        // The track spans x 10 to 190 and the thumb sits at 60.
        look.drawLinearSlider (g, 10, 0, 180, 40, 60.0f, 10.0f, 190.0f, juce::Slider::LinearHorizontal, slider);
    });

    // The track is compared with its alpha forced opaque, so only its colour counts.
    EXPECT_EQ (image.getPixelAt (150, 22).withAlpha ((juce::uint8) 255), juce::Colour (0xff050a0d)) << "track";
    EXPECT_EQ (image.getPixelAt (5, 20).getAlpha(), 0) << "left of the track";
    // The thumb's line lies just left of the position, at x 58.
    EXPECT_LE (looktest::channelDistance (image.getPixelAt (58, 20), juce::Colour (0xffdfdcc5)), 3) << "thumb line";
    EXPECT_EQ (image.getPixelAt (60, 9).getAlpha(), 255) << "thumb spans cy - 13 to cy + 13";
    EXPECT_EQ (image.getPixelAt (60, 5).getAlpha(), 0);
}

TEST (JoystickDrawing, DrawsTheBaseAndTheStickScaledIntoTheArea)
{
    // The same pose is drawn in three areas: a base size, twice that size, and the base size
    // offset by (30, 10).
    const auto small = looktest::paintInto (100, 96, [] (juce::Graphics& g) { drawJoystick (g, { 0, 0, 100, 96 }, 0, 0); });
    const auto big = looktest::paintInto (200, 192, [] (juce::Graphics& g) { drawJoystick (g, { 0, 0, 200, 192 }, 0, 0); });
    const auto moved = looktest::paintInto (130, 106, [] (juce::Graphics& g) { drawJoystick (g, { 30, 10, 100, 96 }, 0, 0); });

    EXPECT_EQ (small.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (small.getPixelAt (50, 20).getAlpha(), 255) << "well";
    // Pose (0, 0) has key 312, and its stick image is 300 x 288. Scaled by a third into 100 x 96,
    // its pixel (150, 132) maps to (50, 44), and its pivot row 144 maps to 48.
    EXPECT_LE (looktest::channelDistance (small.getPixelAt (50, 44), stickImageCache()[312].getPixelAt (150, 132)), 6)
        << "the stick lands with its pivot at (50, 48)";

    for (auto p : { juce::Point<int> (50, 44), { 20, 48 }, { 80, 80 }, { 10, 48 } })
    {
        // Doubling the area must roughly double the picture; a tolerance of 24 allows for
        // resampling differences.
        EXPECT_LE (looktest::channelDistance (small.getPixelAt (p.x, p.y), big.getPixelAt (2 * p.x, 2 * p.y)), 24) << p.toString();
        // Offsetting the area must shift the picture exactly, pixel for pixel.
        EXPECT_EQ (small.getPixelAt (p.x, p.y), moved.getPixelAt (p.x + 30, p.y + 10)) << p.toString();
    }
}
