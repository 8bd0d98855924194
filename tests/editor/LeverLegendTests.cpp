#include "EditorFixture.h"
#include "look/LookTestHelpers.h"

#include <vector>

// A click on a lever's printed legend, or a drag onto it, selects what the
// legend names, at every window size. The legends are found in the compiled-in
// picture, so a legend printed away from the position it names is caught as
// well as a lever that splits its length otherwise.
class LeverLegends : public EditorFixture
{
protected:
    struct Lever
    {
        const char* name;
        int knob;                        // index in knobs; -1 for the effect bank lever
        int x0, x1;                      // picture columns of its legends, beside the lever
        std::vector<const char*> named;  // top to bottom, as the panel then names them
    };

    // The middle row of each run of bright legend text in columns x0..x1 of the
    // picture between rows y0 and y1.
    static std::vector<float> printedRows (const juce::Image& picture, const Lever& lever, int y0, int y1)
    {
        constexpr float inkBrightness = 0.45f;   // legend ink about 0.65, the plate below 0.25
        std::vector<float> rows;
        int runStart = -1, lastInk = -10;

        for (int y = y0; y <= y1; ++y)
        {
            bool ink = false;
            for (int x = lever.x0; x <= lever.x1 && ! ink; ++x)
                ink = picture.getPixelAt (x, y).getBrightness() > inkBrightness;
            if (! ink)
                continue;
            if (y - lastInk > 2)
            {
                if (runStart >= 0)
                    rows.push_back ((float) (runStart + lastInk) * 0.5f);
                runStart = y;
            }
            lastInk = y;
        }
        if (runStart >= 0)
            rows.push_back ((float) (runStart + lastInk) * 0.5f);
        return rows;
    }

    // Presses the lever at one row and lets go at another, dragged there.
    static void pressAndRelease (PanelSlider& lever, float pressedY, float releasedY)
    {
        const auto at = [&lever] (float y) { return juce::Point<float> ((float) lever.getWidth() * 0.5f, y); };
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
        lever.mouseDown (looktest::mouseAt (lever, at (pressedY), held));
        if (releasedY != pressedY)
            lever.mouseDrag (looktest::mouseAt (lever, at (releasedY), held));
        lever.mouseUp (looktest::mouseAt (lever, at (releasedY)));
    }
};

TEST_F (LeverLegends, APressOrADragOntoAPrintedLegendSelectsIt)
{
    const Lever levers[] = {
        { "VCO 1 WAVE",   21, 306, 318, { "SAW", "TRI", "SQR" } },
        { "VCO 1 OCTAVE", 22, 418, 426, { "2'", "4'", "8'", "16'" } },
        { "VCO 2 WAVE",   23, 306, 318, { "SAW", "TRI", "SQR" } },
        { "VCO 2 OCTAVE", 24, 418, 426, { "2'", "4'", "8'", "16'" } },
        { "SYNC",         25, 706, 722, { "On", "Off" } },
        { "RING",         26, 706, 722, { "On", "Off" } },
        { "MULTI TYPE",   27, 306, 318, { "USER", "VPM", "NOISE" } },
        { "DRIVE",        29, 940, 955, { "100%", "50%", "0%" } },
        { "KEY TRACK",    30, 940, 955, { "100%", "50%", "0%" } },
        { "LFO WAVE",     31, 1048, 1060, { "SAW", "TRI", "SQR" } },
        { "LFO MODE",     32, 1107, 1119, { "BPM", "NORMAL", "1-SHOT" } },
        { "EG TARGET",    33, 1385, 1398, { "PITCH", "PITCH2", "CUTOFF" } },
        { "LFO TARGET",   34, 1385, 1398, { "PITCH", "SHAPE", "CUTOFF" } },
        { "EFFECT BANK",  -1, 1548, 1560, { "MOD", "REVERB", "DELAY" } },
    };

    auto& e = openEditor();
    ASSERT_TRUE (e.panelImage.isValid());

    for (const int width : { 1401, 1000, 1868, 1234 })
    {
        e.setSize (width, juce::roundToInt (width / 2.1553846153846155));
        const float s = (float) width / KestroEditor::designWidth;

        for (const auto& lever : levers)
        {
            const auto& entry = lever.knob < 0 ? e.extraSliders.front() : e.knobs[(size_t) lever.knob];
            auto& slider = *entry.slider;
            const auto rows = printedRows (e.panelImage, lever, (int) entry.y, (int) (entry.y + entry.height));
            ASSERT_EQ (rows.size(), lever.named.size()) << lever.name << ": legends printed beside the lever";

            const auto localY = [&] (size_t i) { return (rows[i] + 0.5f + KestroEditor::pictureTop) * s - (float) slider.getY(); };
            const auto selected = [&] { return lever.knob < 0 ? e.effectBank.getText() : e.valueText (entry.row); };

            for (size_t i = 0; i < rows.size(); ++i)
            {
                // From the other end, so that a click that selects nothing is caught too.
                slider.setValue (i == 0 ? slider.getMinimum() : slider.getMaximum(), juce::sendNotificationSync);
                pressAndRelease (slider, localY (i), localY (i));
                EXPECT_EQ (selected(), juce::String (lever.named[i])) << lever.name << " clicked at width " << width
                                                                      << ", legend printed at picture row " << rows[i];

                const auto next = (i + 1) % rows.size();
                pressAndRelease (slider, localY (i), localY (next));
                EXPECT_EQ (selected(), juce::String (lever.named[next])) << lever.name << " dragged at width " << width
                                                                         << " to the legend at picture row " << rows[next];
            }
        }
    }
}
