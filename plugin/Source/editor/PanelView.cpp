/*
 * Snapshots the editor's changeable drawing as a fixed list of regions, each pairing an area in
 * design units with a string that stands for what is drawn there. Lights become "on" or "off",
 * text lines become their UTF-8 text, and the wave becomes its raw float bytes, so comparing two
 * lists entry by entry shows which areas need a repaint. Layout rectangles given in picture units
 * pass through pictureToDesign first, while the three text lines at the top are already in design
 * units.
 */
#include "editor/PanelView.h"
#include "editor/PanelLayout.h"

namespace
{
    namespace L = PanelLayout;

    juce::Rectangle<float> pictureArea (const L::Rect& r)
    {
        return toRectangle (L::pictureToDesign (r));
    }

    std::string text (const juce::String& s)
    {
        return s.toStdString();
    }

    std::string light (bool on)
    {
        return on ? "on" : "off";
    }

    // The samples' bytes: any change of a point changes the text.
    std::string samples (const std::array<float, kModeledWavePoints>& wave)
    {
        // The text holds the exact bytes rather than formatted numbers, so even a change in the
        // last bit of one point makes the two texts differ.
        return { reinterpret_cast<const char*> (wave.data()), sizeof (float) * wave.size() };
    }
}

std::vector<PanelRegion> panelRegions (const PanelView& v)
{
    std::vector<PanelRegion> regions;
    const auto add = [&regions] (juce::Rectangle<float> area, std::string shows)
    {
        regions.push_back ({ area, std::move (shows) });
    };
    const auto addLight = [&add] (L::Point centre, float radius, bool on)
    {
        add (pictureArea (L::lightArea (centre, radius)), light (on));
    };

    // The tag's colour follows the text.
    add (toRectangle (L::connectionTag), text (v.connectionTag));
    add (toRectangle (L::statusLine), text (v.statusText));
    add (toRectangle (L::helpLine), text (v.helpLine));

    // Light i of VCO k is read from index 4 k + i, so k = 1, i = 2 reads element 6.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            addLight (L::octaveLight (k, i), L::octaveLightRadius, v.vcoOctaveLights[(size_t) (4 * k + i)]);
    for (int k = 0; k < 5; ++k)
        addLight (L::keyboardOctaveLight (k), L::keyboardOctaveLightRadius, v.keyboardOctaveLights[(size_t) k]);
    for (int i = 0; i < 4; ++i)
        addLight (L::voiceModeLight (i), L::voiceModeLightRadius, v.voiceModeLights[(size_t) i]);
    add (pictureArea (L::latchTag), light (v.latch));
    for (int i = 0; i < 3; ++i)
        addLight (L::effectLight (i), L::effectLightRadius, v.effectLights[(size_t) i]);
    for (int j = 0; j < L::stepCount; ++j)
        addLight (L::stepLight (j), L::stepLightRadius, v.stepLights[(size_t) j]);

    add (pictureArea (L::leftDisplayEngineLine), text (v.engineLine));
    add (pictureArea (L::leftDisplayNameLine), text (v.nameLine));
    add (pictureArea (L::leftDisplayValueLine), text (v.valueLine));
    // The program text lies on the screen's own fill: a clip edge across that
    // fill may round one level differently, so the two repaint as one.
    add (pictureArea (L::waveformScreen), samples (v.wave) + text (v.programText));
    add (pictureArea (L::stepInfo), text (v.stepInfo));
    // The loops fix the count: 3 text lines, then 8 + 5 + 4 lights, the latch, 3 + stepCount
    // lights, and finally 5 display areas.
    return regions;
}
