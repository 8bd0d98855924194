/*
 * Checks the ray-traced stick renderer behind the lever switches and the joystick. It covers the
 * ray test against a capped cylinder, vector normalisation, the look of the lever and joystick
 * images, and that the fast path gives the same pixels as the plain one. renderLever builds a 260
 * x 410 image around (130, 205), and renderJoystickPose builds a 300 x 288 image around (150,
 * 144). The lever and joystick checks measure where the stick lands by the centroid of its opaque
 * pixels. isMetal classifies an opaque pixel whose channels rise from red to blue.
 */
#include "look/LookTestHelpers.h"

#include "editor/HardwareLook.h"
#include "editor/StickRenderer.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    struct RayCase
    {
        const char* what;
        Vec3f origin, direction;
        float expected;
    };

    // plain is one thread with the flag off; fast takes the default options.
    const StickRenderOptions plain { 1, false }, fast {};

    juce::Image renderLever (float proportion, StickRenderOptions options = {})
    {
        // a = 1.35 - 2.2 p, so p = 0 gives 1.35 rad and p = 1 gives -0.85. The y component of the
        // direction changes sign between them.
        const auto a = 1.35f - 2.2f * proportion;
        return renderStick (260, 410, { 0.0f, std::sin (a), std::cos (a) }, 20.0f, 5.0f, 8.0f, 130.0f, 205.0f,
                            false, options);
    }

    juce::Image renderJoystickPose (int qx, int qy, StickRenderOptions options = {})
    {
        // Quantised steps become a direction with x = qx / 20 and y = -qy / 20, so a positive qy
        // moves the stick up on screen.
        return renderStick (300, 288, { (float) qx / 20.0f, (float) -qy / 20.0f, 1.0f }, 24.0f, 7.0f, 4.0f,
                            150.0f, 144.0f, true, options);
    }

    bool isMetal (juce::Colour c)
    {
        // Opaque, with blue above zero and red ≤ green ≤ blue.
        return c.getAlpha() == 255 && c.getBlue() > 0 && c.getRed() <= c.getGreen() && c.getGreen() <= c.getBlue();
    }
}

TEST (RayCappedCylinder, HitsCapsSideAndMissesAsExpected)
{
    const Vec3f a { 0, 0, 0 }, b { 0, 0, 5 };
    // The result is the ray parameter of the first surface hit, or -1 on a miss. Grazing: from (3,
    // 1, 2) going -x, the ray touches the side at (0, 1, 2) after 3. Diagonal: after 5 it reaches
    // (0, -1, 2), on the side between z 0 and 5.
    const RayCase cases[] = {
        { "down onto the tip cap", { 0, 0, 10 }, { 0, 0, -1 }, 5.0f },
        { "sideways onto the side", { 3, 0, 2 }, { -1, 0, 0 }, 2.0f },
        { "sideways above the tip", { 3, 0, 8 }, { -1, 0, 0 }, -1.0f },
        { "from inside: the exit point", { 0, 0, 2 }, { 1, 0, 0 }, 1.0f },
        { "up onto the pivot cap", { 0.5f, 0, -4 }, { 0, 0, 1 }, 4.0f },
        { "pointing away from the stick", { 3, 0, 2 }, { 1, 0, 0 }, -1.0f },
        { "parallel to the axis, outside the radius", { 1.5f, 0, 10 }, { 0, 0, -1 }, -1.0f },
        { "perpendicular, beside the stick", { 3, 2, 2 }, { -1, 0, 0 }, -1.0f },
        { "grazing the rim of the side", { 3, 1, 2 }, { -1, 0, 0 }, 3.0f },
        { "diagonal through the side", { 0, -4, 6 }, { 0, 0.6f, -0.8f }, 5.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (rayCappedCylinder (c.origin, c.direction, a, b, 1.0f), c.expected, 1e-4f) << c.what;
}

TEST (RayCappedCylinder, WorksForATiltedStickAwayFromTheOrigin)
{
    // Axis (1,1,1) to (1,1,4): a ray down the middle meets the tip cap at z = 4.
    EXPECT_NEAR (rayCappedCylinder ({ 1, 1, 9 }, { 0, 0, -1 }, { 1, 1, 1 }, { 1, 1, 4 }, 0.5f), 5.0f, 1e-4f);

    // A stick tilted 45 degrees in x-z: a horizontal ray at z = 2 from +x meets its upper side.
    const auto t = rayCappedCylinder ({ 10, 0, 2 }, { -1, 0, 0 }, { 0, 0, 0 }, { 4, 0, 4 }, 1.0f);
    // A point (x, 0, 2) lies |x - 2| / √2 from the axis x = z, so the side is met at x = 2 + √2.
    // That is 10 - (2 + √2) along the ray.
    EXPECT_NEAR (t, 10.0f - (2.0f + std::sqrt (2.0f)), 1e-3f);
}

TEST (Vec3fNormalised, MakesUnitVectorsAndLeavesZeroAlone)
{
    const auto n = normalised ({ 3, 0, 4 });
    EXPECT_FLOAT_EQ (n.x, 0.6f);
    EXPECT_FLOAT_EQ (n.z, 0.8f);

    // A zero vector comes back as zero rather than being divided by its zero length.
    const auto zero = normalised ({ 0, 0, 0 });
    EXPECT_EQ (zero.x, 0.0f);
    EXPECT_EQ (zero.y, 0.0f);
    EXPECT_EQ (zero.z, 0.0f);
}

TEST (LeverImage, AtHalfWayShowsTheStickAndASteppedSoftShadow)
{
    leverImageCache().clear();
    // Drawing into 52 x 82 only fills the cache; the cached image is read back at its own size.
    looktest::paintInto (52, 82, [] (juce::Graphics& g) { drawLeverSwitch (g, { 0, 0, 52, 82 }, 0.5f); });
    const auto image = leverImageCache()[500];

    ASSERT_EQ (image.getWidth(), 260);
    ASSERT_EQ (image.getHeight(), 410);
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);

    for (auto corner : { juce::Point<int> (0, 0), { 259, 0 }, { 0, 409 }, { 259, 409 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

    EXPECT_TRUE (isMetal (image.getPixelAt (130, 150))) << image.getPixelAt (130, 150).toString();

    const auto fullShadow = image.getPixelAt (130, 240);
    // A fully shadowed pixel is black at 16 * 0.021 = 0.336 alpha, and 0.336 * 255 ≈ 86.
    EXPECT_EQ (fullShadow.getAlpha(), 86);
    EXPECT_EQ (fullShadow.getRed() + fullShadow.getGreen() + fullShadow.getBlue(), 0);

    std::set<juce::uint8> allowed;

    // The allowed shadow alphas are 17 steps of 0.021, from 0 up to the full shadow.
    for (int n = 0; n <= 16; ++n)
        allowed.insert (juce::Colours::black.withAlpha (0.021f * (float) n).getAlpha());

    std::set<juce::uint8> seen;
    int metal = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Opaque pixels must be metal; every other pixel must be black at one of the allowed
            // alphas.
            if (c.getAlpha() == 255)
            {
                ++metal;
                EXPECT_TRUE (isMetal (c)) << x << "," << y;
                continue;
            }

            ASSERT_TRUE (allowed.count (c.getAlpha()) == 1) << x << "," << y << " alpha " << (int) c.getAlpha();
            ASSERT_EQ (c.getRed() + c.getGreen() + c.getBlue(), 0) << x << "," << y;
            seen.insert (c.getAlpha());
        }

    EXPECT_GT (metal, 1000);
    EXPECT_GE (seen.size(), 10u) << "a soft shadow passes through most of its steps";
}

TEST (LeverImage, LeansTowardTheViewerAtZeroAndAwayAtOne)
{
    // The lever is rendered at both ends of its travel and compared by the centre of its opaque
    // pixels.
    const auto low = looktest::opaqueCentroid (renderLever (0.0f));
    const auto high = looktest::opaqueCentroid (renderLever (1.0f));

    EXPECT_GT (low.y, 205.0f) << "below the pivot on screen";
    EXPECT_LT (high.y, 205.0f) << "above the pivot on screen";
    EXPECT_NEAR (low.x, 130.0f, 1.0f);
    EXPECT_NEAR (high.x, 130.0f, 1.0f);
}

TEST (JoystickImage, TiltsWithThePoseOnScreen)
{
    const auto centre = looktest::opaqueCentroid (renderJoystickPose (0, 0));
    const auto right = looktest::opaqueCentroid (renderJoystickPose (12, 0));
    const auto up = looktest::opaqueCentroid (renderJoystickPose (0, 12));
    const auto down = looktest::opaqueCentroid (renderJoystickPose (0, -12));

    EXPECT_NEAR (centre.x, 150.0f, 1.0f);
    EXPECT_LT (centre.y, 144.0f) << "the top view sees the upright stick's tip above the pivot";
    EXPECT_GT (right.x, centre.x + 15.0f);
    EXPECT_LT (up.y, centre.y - 10.0f);
    EXPECT_GT (down.y, centre.y + 10.0f);

    const auto image = renderJoystickPose (0, 0);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (isMetal (image.getPixelAt (150, 130)));
    // At that stick pixel, blue must stay below 0.62 of full scale.
    EXPECT_LT (image.getPixelAt (150, 130).getBlue(), 0.62f * 255.0f + 1.0f) << "the joystick is darker overall";
}

TEST (RenderStick, FastRenderGivesThePixelsOfThePlainOne)
{
    // Plain: one thread, the exact test for every ray.
    for (auto proportion : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        EXPECT_TRUE (looktest::samePixels (renderLever (proportion, plain), renderLever (proportion, fast))) << proportion;

    for (auto [qx, qy] : { std::pair<int, int> (0, 0), { 6, -9 }, { -12, 12 }, { 12, 12 }, { 0, -12 } })
        EXPECT_TRUE (looktest::samePixels (renderJoystickPose (qx, qy, plain), renderJoystickPose (qx, qy, fast)))
            << qx << ", " << qy;

    // Any thread count, with either flag setting, gives byte-identical images.
    EXPECT_TRUE (looktest::samePixels (renderJoystickPose (-5, 3, { 3, true }), renderJoystickPose (-5, 3, { 1, false })));
    EXPECT_TRUE (looktest::samePixels (renderLever (0.4f, { 1, true }), renderLever (0.4f, { 8, false })));
}

TEST (RenderStick, CountsEveryRender)
{
    // The render count is global and grows by exactly one per renderStick call, even for an 8 x 8
    // image.
    const auto before = getStickRenderCount();
    renderStick (8, 8, { 0, 0, 1 }, 1.0f, 0.5f, 1.0f, 4.0f, 4.0f, true);
    EXPECT_EQ (getStickRenderCount(), before + 1);
}
