/*
 * Checks the two global image caches behind lever and joystick drawing. It covers how proportions
 * and poses map to integer keys, that each key is rendered once, and when entries are dropped.
 * getStickRenderCount counts renders for levers and joysticks alike, so the checks compare it
 * before and after a series of draws. Each check first clears the cache it inspects, because the
 * caches outlive any single test.
 */
#include "look/LookTestHelpers.h"

#include "editor/HardwareLook.h"
#include "editor/Joystick.h"
#include "editor/PanelSlider.h"
#include "editor/StickRenderer.h"

#include <gtest/gtest.h>

namespace
{
    void drawLever (float proportion)
    {
        // The painted image is thrown away; only the cache and the render count change.
        looktest::paintInto (26, 41, [=] (juce::Graphics& g) { drawLeverSwitch (g, { 0, 0, 26, 41 }, proportion); });
    }

    void drawStick (float x, float y)
    {
        looktest::paintInto (50, 48, [=] (juce::Graphics& g) { drawJoystick (g, { 0, 0, 50, 48 }, x, y); });
    }

    // std::map keeps its keys sorted, so these lists compare in ascending order.
    std::vector<int> keysOf (const std::map<int, juce::Image>& cache)
    {
        std::vector<int> keys;

        for (const auto& entry : cache)
            keys.push_back (entry.first);

        return keys;
    }
}

TEST (ImageCacheKeys, QuantiseLeversToThousandthsAndPosesToTwelfths)
{
    // Lever keys are the proportion rounded to thousandths: 0.4996 and 0.5004 both give 500, and
    // 1/3 gives 333.
    const std::pair<float, int> levers[] = { { 0.0f, 0 }, { 0.5f, 500 }, { 0.5004f, 500 }, { 0.4996f, 500 },
                                             { 1.0f / 3.0f, 333 }, { 2.0f / 3.0f, 667 }, { 1.0f, 1000 } };

    for (const auto& [proportion, key] : levers)
        EXPECT_EQ (leverImageKey (proportion), key) << proportion;

    struct Pose { float x, y; int key; };
    // Each axis is rounded to twelfths and shifted into 0..24, and the key is x step * 25 + y
    // step. (0, 0) gives 12 * 25 + 12 = 312. 0.0417 * 12 = 0.5004 rounds up, giving 13 * 25 + 12 =
    // 337, while 0.04 rounds to 0 and keeps 312.
    const Pose poses[] = { { 0, 0, 312 }, { 1, 1, 624 }, { -1, -1, 0 }, { 1, -1, 600 }, { -1, 1, 24 },
                           { 0.04f, 0, 312 }, { 0.0417f, 0, 337 }, { 0, 0.0417f, 313 }, { 0, -0.5f, 306 } };

    for (const auto& p : poses)
        EXPECT_EQ (stickImageKey (p.x, p.y), p.key) << p.x << ", " << p.y;
}

TEST (ImageCacheKeys, PosesBeyondTheRangeStayOnTheEdge)
{
    // Out of range would otherwise land on another pose's key.
    EXPECT_EQ (stickImageKey (0.0f, 1.5f), stickImageKey (0.0f, 1.0f));
    EXPECT_EQ (stickImageKey (-3.0f, 0.0f), stickImageKey (-1.0f, 0.0f));
}

TEST (LeverImageCache, RendersEachKeyOnceAndKeepsIt)
{
    leverImageCache().clear();
    const auto before = getStickRenderCount();

    drawLever (0.5f);
    drawLever (0.5004f);
    drawLever (0.4996f);
    // The three proportions share key 500, so only one render happens.
    EXPECT_EQ (getStickRenderCount(), before + 1);
    EXPECT_EQ (keysOf (leverImageCache()), std::vector<int> ({ 500 }));

    for (auto p : { 0.0f, 0.5f, 1.0f, 0.0f, 1.0f })
        drawLever (p);

    EXPECT_EQ (keysOf (leverImageCache()), std::vector<int> ({ 0, 500, 1000 }));
    // Only keys 0 and 1000 are new, which adds two more renders.
    EXPECT_EQ (getStickRenderCount(), before + 3);

    leverImageCache().clear();

    for (auto p : { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f })
        drawLever (p);

    EXPECT_EQ (keysOf (leverImageCache()), std::vector<int> ({ 0, 333, 667, 1000 }));
}

TEST (LeverImageCache, AnEmptySlotIsRenderedOnItsNextDraw)
{
    leverImageCache().clear();
    // Stores an invalid image under 250, the key for 0.25.
    leverImageCache()[250] = juce::Image();
    const auto before = getStickRenderCount();

    drawLever (0.25f);
    // An invalid image counts as missing, so it is rendered again and replaced.
    EXPECT_EQ (getStickRenderCount(), before + 1);
    EXPECT_TRUE (leverImageCache()[250].isValid());
}

TEST (StickImageCache, HoldsAtMost48PosesAndStartsAfreshWhenFull)
{
    stickImageCache().clear();
    const auto before = getStickRenderCount();
    std::vector<std::pair<float, float>> poses;

    // A 7 by 7 grid of twelfths from -3/12 to 3/12. It uses 48 of the 49 points, all with distinct
    // keys.
    for (int i = 0; i < 48; ++i)
        poses.push_back ({ (float) (i % 7 - 3) / 12.0f, (float) (i / 7 - 3) / 12.0f });

    for (const auto& [x, y] : poses)
        drawStick (x, y);

    EXPECT_EQ (stickImageCache().size(), 48u);
    EXPECT_EQ (getStickRenderCount(), before + 48);

    drawStick (poses[0].first, poses[0].second);   // cached: nothing is cleared or rendered
    EXPECT_EQ (stickImageCache().size(), 48u);
    EXPECT_EQ (getStickRenderCount(), before + 48);

    drawStick (1.0f, 1.0f);                         // the 49th pose
    // Storing a 49th key clears the cache first, leaving only the new pose's key 624.
    EXPECT_EQ (keysOf (stickImageCache()), std::vector<int> ({ 624 }));
    EXPECT_EQ (getStickRenderCount(), before + 49);

    drawStick (poses[0].first, poses[0].second);   // gone with the clear: rendered again
    EXPECT_EQ (stickImageCache().size(), 2u);
    EXPECT_EQ (getStickRenderCount(), before + 50);
}

TEST (ImageCaches, AWarmRepaintRendersNoStickImage)
{
    HardwareLook look;
    juce::Component panel;
    panel.setLookAndFeel (&look);
    panel.setSize (400, 200);

    std::vector<std::unique_ptr<PanelSlider>> sliders;

    for (int i = 0; i < 6; ++i)
    {
        auto& s = *sliders.emplace_back (std::make_unique<PanelSlider>());
        s.setSliderStyle (i % 2 == 0 ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearVertical);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 2.0, 1.0);
        // i % 3 gives the values 0, 1 and 2, so the sliders use several cached proportions.
        s.setValue (i % 3, juce::dontSendNotification);
        s.setBounds (i * 60, 0, 52, 82);
        panel.addAndMakeVisible (s);
    }

    Joystick joystick;
    joystick.stickX = 0.3f;
    joystick.stickY = -0.6f;
    joystick.setBounds (0, 100, 100, 96);
    panel.addAndMakeVisible (joystick);

    // The first snapshot fills the caches; the second must render nothing new and paint the same
    // pixels.
    const auto first = looktest::snapshot (panel);
    const auto before = getStickRenderCount();
    const auto second = looktest::snapshot (panel);

    EXPECT_EQ (getStickRenderCount(), before);
    EXPECT_TRUE (looktest::samePixels (first, second));
    // Detaches the look from the panel before the locals are destroyed.
    panel.setLookAndFeel (nullptr);
}
