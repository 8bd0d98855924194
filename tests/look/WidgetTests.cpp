/*
 * Drives the editor's widgets with synthetic mouse, wheel and key events, then checks what their
 * callbacks report and how they paint. The encoder fixture records every turn, double click and
 * hover, so tests can compare step counts and the fractional stepAccumulator after each event. The
 * slider and joystick tests call the mouse handlers directly and read public state. The button
 * tests paint through a subclass into images and compare pixels between renders.
 */
#include "look/LookTestHelpers.h"

#include "editor/EndlessEncoder.h"
#include "editor/HardwareLook.h"
#include "editor/Joystick.h"
#include "editor/MetalButton.h"
#include "editor/PanelSlider.h"

#include <gtest/gtest.h>

using looktest::mouseAt;

namespace
{
    // An 82 by 82 encoder at value 5 in the range 0 to 10; onTurn, onDoubleClick and onHover
    // append to the members below, which the tests compare.
    struct EncoderFixture : ::testing::Test
    {
        EncoderFixture()
        {
            encoder.setSize (82, 82);
            encoder.setRange (0.0, 10.0, 1.0);
            encoder.setValue (5.0, juce::dontSendNotification);
            encoder.onTurn = [this] (int steps) { turns.push_back (steps); };
            encoder.onDoubleClick = [this] { ++doubleClicks; };
            encoder.onHover = [this] { ++hovers; };
        }

        // All events use x = 40, so the tests vary only y; the wheel always lands at the centre.
        void press (float y) { encoder.mouseDown (mouseAt (encoder, { 40, y })); }
        void dragTo (float y, juce::ModifierKeys mods = {}) { encoder.mouseDrag (mouseAt (encoder, { 40, y }, mods)); }
        void wheel (float dy, bool reversed = false) { encoder.mouseWheelMove (mouseAt (encoder, { 40, 40 }), looktest::wheel (dy, reversed)); }

        EndlessEncoder encoder;
        std::vector<int> turns;
        int doubleClicks = 0, hovers = 0;
    };

    using Turns = std::vector<int>;
}

TEST_F (EncoderFixture, IsAnEndlessRotaryWithoutTextBoxThatTakesFocus)
{
    EXPECT_TRUE ((bool) encoder.getProperties()["endless"]);
    EXPECT_EQ (encoder.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (encoder.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (encoder.getWantsKeyboardFocus());
    EXPECT_FALSE (encoder.getProperties().contains ("visualRotation"));
}

TEST_F (EncoderFixture, DragUpTurnsClockwiseIn24PixelSteps)
{
    press (50);
    EXPECT_EQ (hovers, 1);
    dragTo (38);
    EXPECT_EQ (turns, Turns {});
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.5f);
    dragTo (26);
    EXPECT_EQ (turns, Turns { 1 });
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.0f);
    EXPECT_FLOAT_EQ (encoder.lastDragY, 26.0f);
}

// 10 to 40 is 30 pixels down, or 1.25 steps, so -1 is reported and -0.25 is kept. The next 18
// pixels are 0.75 steps and finish a second step, so each drag measures from the previous one.
TEST_F (EncoderFixture, DragDownTurnsBackAndKeepsTheRemainder)
{
    press (10);
    dragTo (40);
    EXPECT_EQ (turns, Turns { -1 });
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, -0.25f);
    dragTo (58);
    EXPECT_EQ (turns, (Turns { -1, -1 }));
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.0f);
}

TEST_F (EncoderFixture, ShiftDragTakes60PixelsAStepAndFastMovesReportSeveral)
{
    press (70);
    dragTo (40, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (turns, Turns {});
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.5f);

    press (70);
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.0f) << "a press starts afresh";
    dragTo (10, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (turns, Turns { 1 });

    press (0);
    dragTo (80);
    EXPECT_EQ (turns, (Turns { 1, -3 }));
    EXPECT_NEAR (encoder.stepAccumulator, -1.0f / 3.0f, 1e-6f);
}

// A delta of 0.25 is one step, and reversal flips the sign; two deltas of 0.125 make a step
// together. The third argument to looktest::wheel is the horizontal delta.
TEST_F (EncoderFixture, WheelReportsQuarterDeltasAsStepsAndHonoursReversal)
{
    press (0);
    wheel (0.25f);
    EXPECT_EQ (turns, Turns { 1 });
    wheel (0.125f);
    EXPECT_EQ (turns, Turns { 1 });
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.5f);
    wheel (0.125f);
    EXPECT_EQ (turns, (Turns { 1, 1 }));

    turns.clear();
    wheel (0.25f, true);
    wheel (0.125f, true);
    wheel (0.125f, true);
    EXPECT_EQ (turns, (Turns { -1, -1 }));

    turns.clear();
    encoder.mouseWheelMove (mouseAt (encoder, { 40, 40 }), looktest::wheel (0.0f, false, 3.0f));
    EXPECT_EQ (turns, Turns {}) << "the horizontal delta is ignored";
}

// Wheel 0.125 leaves 0.5 and the 12-pixel drag adds the other 0.5, so both inputs feed one
// accumulator. The press comes first because a press clears it.
TEST_F (EncoderFixture, WheelAndDragShareTheFraction)
{
    press (50);
    wheel (0.125f);
    dragTo (38);
    EXPECT_EQ (turns, Turns { 1 });
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.0f);
}

// Only unmodified arrows are consumed: up and right give +1, down and left give -1. Other keys
// return false, and no key moves the value.
TEST_F (EncoderFixture, BareArrowKeysTurnOneStepAndNothingElseIsConsumed)
{
    const std::pair<juce::KeyPress, int> consumed[] = {
        { juce::KeyPress (juce::KeyPress::upKey), 1 }, { juce::KeyPress (juce::KeyPress::rightKey), 1 },
        { juce::KeyPress (juce::KeyPress::downKey), -1 }, { juce::KeyPress (juce::KeyPress::leftKey), -1 } };

    for (const auto& [key, steps] : consumed)
    {
        turns.clear();
        EXPECT_TRUE (encoder.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (turns, Turns { steps }) << key.getTextDescription();
    }

    turns.clear();
    const juce::KeyPress ignored[] = {
        juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0),
        juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0),
        juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::pageUpKey) };

    for (const auto& key : ignored)
        EXPECT_FALSE (encoder.keyPressed (key)) << key.getTextDescription();

    EXPECT_EQ (turns, Turns {});
    EXPECT_EQ (encoder.getValue(), 5.0);

    // Without onTurn the key is still consumed, and no step stays pending.
    encoder.onTurn = nullptr;
    EXPECT_TRUE (encoder.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "consumed without a handler";
    EXPECT_FLOAT_EQ (encoder.stepAccumulator, 0.0f);
}

// A click followed by a double click, with the last mouseAt argument as the click count, must call
// onDoubleClick once and report no turn.
TEST_F (EncoderFixture, DoubleClickReportsOnceAndNeverMovesTheValue)
{
    encoder.mouseDown (mouseAt (encoder, { 40, 40 }, {}, 1));
    encoder.mouseUp (mouseAt (encoder, { 40, 40 }, {}, 1));
    encoder.mouseDown (mouseAt (encoder, { 40, 40 }, {}, 2));
    encoder.mouseDoubleClick (mouseAt (encoder, { 40, 40 }, {}, 2));
    encoder.mouseUp (mouseAt (encoder, { 40, 40 }, {}, 2));
    EXPECT_EQ (doubleClicks, 1);
    EXPECT_EQ (turns, Turns {});
    EXPECT_EQ (encoder.getValue(), 5.0);

    press (40);
    dragTo (0);
    dragTo (-100);
    EXPECT_EQ (encoder.getValue(), 5.0) << "drags only report steps";
}

// onHover runs on mouseEnter and again on mouseDown, so entering and then clicking counts two.
TEST (PanelSlider, HoverRunsOnEnterAndBeforeEveryPress)
{
    PanelSlider slider;
    slider.setSize (50, 50);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    int hovers = 0;
    slider.onHover = [&] { ++hovers; };

    slider.mouseEnter (mouseAt (slider, { 10, 10 }));
    EXPECT_EQ (hovers, 1);
    slider.mouseDown (mouseAt (slider, { 10, 10 }));
    slider.mouseUp (mouseAt (slider, { 10, 10 }));
    EXPECT_EQ (hovers, 2);

    slider.onHover = nullptr;
    slider.mouseEnter (mouseAt (slider, { 10, 10 }));   // empty handler: nothing happens
}

TEST (JoystickWidget, FollowsTheMouseInASquareRangeAndSpringsBack)
{
    Joystick joystick;
    joystick.setSize (100, 96);
    std::vector<juce::Point<float>> moves;
    joystick.onMove = [&] (float x, float y) { moves.push_back ({ x, y }); };

    EXPECT_EQ (joystick.getTooltip(),
               "Spring-return joystick: X pitch bend, +Y CC1, -Y CC2. Sends while connected and LIVE.");

    // Full deflection is 32 % of each dimension from the centre (50, 48): 32 pixels across and
    // 30.72 down. For (34, 63.36), x = -16 / 32 = -0.5 and y = -15.36 / 30.72 = -0.5, with lower
    // on screen negative. Each axis is limited to -1..1 on its own, so a corner gives (1, 1).
    struct Case { juce::Point<float> mouse, expected; };
    const Case cases[] = {
        { { 50, 48 }, { 0, 0 } },       // exact centre
        { { 82, 48 }, { 1, 0 } },       // 32 % of the width to the right
        { { 100, 0 }, { 1, 1 } },       // a corner: both axes full
        { { 0, 96 }, { -1, -1 } },
        { { 34, 63.36f }, { -0.5f, -0.5f } },
        { { 250, -300 }, { 1, 1 } },    // far outside: limited per axis
    };

    // Each press reports exactly one move. A release anywhere reports (0, 0) and recentres the
    // stick, so each case starts centred.
    for (const auto& c : cases)
    {
        moves.clear();
        joystick.mouseDown (mouseAt (joystick, c.mouse));
        EXPECT_TRUE (joystick.dragging);
        ASSERT_EQ (moves.size(), 1u);
        EXPECT_NEAR (moves[0].x, c.expected.x, 1e-5f) << c.mouse.toString();
        EXPECT_NEAR (moves[0].y, c.expected.y, 1e-5f) << c.mouse.toString();
        EXPECT_NEAR (joystick.stickX, c.expected.x, 1e-5f);
        EXPECT_NEAR (joystick.stickY, c.expected.y, 1e-5f);

        joystick.mouseUp (mouseAt (joystick, { 900, 900 }));
        EXPECT_FALSE (joystick.dragging);
        EXPECT_EQ (moves.back(), juce::Point<float> (0, 0));
        EXPECT_EQ (joystick.stickX, 0.0f);
        EXPECT_EQ (joystick.stickY, 0.0f);
    }

    moves.clear();
    joystick.mouseDown (mouseAt (joystick, { 50, 48 }));
    joystick.mouseDrag (mouseAt (joystick, { 66, 32.64f }));
    EXPECT_NEAR (moves.back().x, 0.5f, 1e-5f);
    EXPECT_NEAR (moves.back().y, 0.5f, 1e-5f);
    EXPECT_TRUE (joystick.dragging);
}

// Painting the stick pushed right changes the image and leaves an entry for pose (1, 0) in
// stickImageCache.
TEST (JoystickWidget, PaintsThePoseItHolds)
{
    Joystick joystick;
    joystick.setSize (100, 96);
    const auto centred = looktest::snapshot (joystick);
    joystick.stickX = 1.0f;
    const auto right = looktest::snapshot (joystick);

    EXPECT_EQ (centred.getPixelAt (50, 44).getAlpha(), 255);
    EXPECT_FALSE (looktest::samePixels (centred, right));
    EXPECT_TRUE (stickImageCache().count (stickImageKey (1.0f, 0.0f)) == 1);
}

namespace
{
    const juce::Colour rim (0xff040608), unlit (0xff272b28), label (0xffe4ded0);

    // Calls paintButton with chosen highlight and down flags, painting into a fresh image the size
    // of the button.
    struct TestableButton : MetalButton
    {
        using MetalButton::MetalButton;
        juce::Image render (bool highlighted, bool down)
        {
            return looktest::paintInto (getWidth(), getHeight(), [&] (juce::Graphics& g)
            {
                paintButton (g, highlighted, down);
            });
        }
    };

    // Counts pixels brighter than 0.6 in a half-open area; {4, 8, 46, 18} covers columns 4 to 49
    // and rows 8 to 25, around the label.
    int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                    ++n;

        return n;
    }
}

TEST (MetalButton, PaintsRimFaceLightAndLabel)
{
    TestableButton button ("PLAY");
    button.setSize (54, 32);
    EXPECT_EQ (button.getButtonText(), "PLAY");
    EXPECT_FALSE (button.ledOn);
    EXPECT_EQ (button.ledColour, juce::Colour (0xffffa44f));

    // Column 0 is a transparent margin, column 2 is rim, and (27, 3) shows the unlit bar. Lit, the
    // bar spans 0.46 of 54 pixels, about 24.8. Columns 17 and 37 therefore take ledColour, while
    // columns 13 and 41, and row 7 below the two-pixel bar, do not.
    const auto off = button.render (false, false);
    EXPECT_EQ (off.getPixelAt (0, 16).getAlpha(), 0) << "one pixel margin";
    EXPECT_EQ (off.getPixelAt (2, 16), rim);
    EXPECT_LE (looktest::channelDistance (off.getPixelAt (27, 3), unlit), 2) << "the light bar at r top + 2";
    EXPECT_GT (brightPixels (off, { 4, 8, 46, 18 }), 5) << "the label";

    button.ledOn = true;
    const auto on = button.render (false, false);
    EXPECT_LE (looktest::channelDistance (on.getPixelAt (27, 3), button.ledColour), 2);
    EXPECT_LE (looktest::channelDistance (on.getPixelAt (17, 3), button.ledColour), 2) << "0.46 of the width";
    EXPECT_LE (looktest::channelDistance (on.getPixelAt (37, 3), button.ledColour), 2);
    EXPECT_GT (looktest::channelDistance (on.getPixelAt (13, 3), button.ledColour), 20);
    EXPECT_GT (looktest::channelDistance (on.getPixelAt (41, 3), button.ledColour), 20);
    EXPECT_GT (looktest::channelDistance (on.getPixelAt (27, 7), button.ledColour), 20) << "two pixels high";

    button.ledColour = juce::Colour (0xff9be0b5);
    EXPECT_LE (looktest::channelDistance (button.render (false, false).getPixelAt (27, 3), button.ledColour), 2);
}

TEST (MetalButton, HighlightLightensTheFaceOnlyAndDownMovesFaceAndLabel)
{
    TestableButton button ("REC");
    button.setSize (54, 32);
    const auto normal = button.render (false, false);
    const auto highlighted = button.render (true, false);
    const auto down = button.render (false, true);

    // Highlight lightens only the face. Down moves the face and label one row lower, so every
    // bright pixel of the normal render is still bright one row down.
    EXPECT_GT (highlighted.getPixelAt (6, 7).getBrightness(), normal.getPixelAt (6, 7).getBrightness() + 0.02f);
    EXPECT_EQ (highlighted.getPixelAt (2, 16), normal.getPixelAt (2, 16)) << "rim";
    EXPECT_EQ (highlighted.getPixelAt (27, 3), normal.getPixelAt (27, 3)) << "light";

    // Down: the face's top edge and the label move one pixel; the light stays.
    EXPECT_EQ (down.getPixelAt (27, 3), normal.getPixelAt (27, 3));
    EXPECT_EQ (down.getPixelAt (20, 12), normal.getPixelAt (20, 11));

    for (int y = 8; y < 24; ++y)
        for (int x = 6; x < 48; ++x)
        {
            if (normal.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                EXPECT_GT (down.getPixelAt (x, y + 1).getBrightness(), 0.6f) << x << "," << y;
            }
        }
}

TEST (MetalButton, DisabledDrawsEverythingAt38PercentOpacity)
{
    TestableButton button ("EXIT");
    button.setSize (54, 28);
    const auto enabled = button.render (false, false);
    button.setEnabled (false);
    const auto disabled = button.render (false, false);

    int compared = 0;

    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 54; ++x)
        {
            const auto e = enabled.getPixelAt (x, y);
            const auto d = disabled.getPixelAt (x, y);
            // Disabled alpha is 0.38 of enabled alpha, so 255 becomes about 97. Opaque pixels keep
            // their colour once alpha is restored, and over 1000 of them must be checked.
            EXPECT_NEAR (d.getAlpha(), 0.38f * e.getAlpha(), 1.5f) << x << "," << y;

            if (e.getAlpha() == 255)
            {
                EXPECT_LE (looktest::channelDistance (d.withAlpha ((juce::uint8) 255), e), 3) << x << "," << y;
                ++compared;
            }
        }

    EXPECT_GT (compared, 1000);
}

// An empty label draws nothing bright. In a 6-pixel-wide button, columns 1, 2 and 4 are all rim.
TEST (MetalButton, EmptyTextDrawsNoLabelAndANarrowButtonKeepsItsRim)
{
    TestableButton blank ("");
    blank.setSize (54, 32);
    EXPECT_EQ (brightPixels (blank.render (false, false), { 4, 8, 46, 18 }), 0);

    TestableButton narrow ("X");
    narrow.setSize (6, 30);
    const auto image = narrow.render (false, false);
    EXPECT_EQ (image.getPixelAt (1, 15), rim);
    EXPECT_EQ (image.getPixelAt (2, 15), rim) << "the face has no width";
    EXPECT_EQ (image.getPixelAt (4, 15), rim);
}
