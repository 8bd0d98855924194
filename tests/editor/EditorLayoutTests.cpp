/*
 * Checks where the editor places its controls and how far it may be resized. It opens the editor
 * through the fixture and compares bounds with PanelLayout's design tables. Design units are the
 * full size, 1868 by 867. Every bound scales by the current width over 1868, so the default
 * 1401-wide window uses three quarters and a 1000-wide one about 0.535. The tests also check the
 * children's stacking order, the About panel rising when its button is clicked, and the texts,
 * counts, ranges and styles each control starts with.
 */
#include "EditorFixture.h"
#include "editor/PanelLayout.h"

namespace
{
    // A design rectangle at s = 1: each value rounded, halves to even.
    juce::Rectangle<int> designBounds (const PanelLayout::Rect& r)
    {
        return { juce::roundToInt (r.x), juce::roundToInt (r.y), juce::roundToInt (r.width), juce::roundToInt (r.height) };
    }
}

class EditorLayout : public EditorFixture {};

TEST_F (EditorLayout, OpensAtTheDefaultSizeWithItsLimitsAndAspect)
{
    auto& e = openEditor();
    // 1401 is 1868 × 0.75 and 650 is 867 × 0.75 = 650.25 rounded down, so the default size is
    // three quarters of the design size.
    EXPECT_EQ (e.getWidth(), 1401);
    EXPECT_EQ (e.getHeight(), 650);
    EXPECT_TRUE (e.isResizable());

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits run from 1000 wide up to the design size itself; 464 is 1000 divided by the
    // aspect ratio, 463.96, rounded.
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 464);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1868);
    EXPECT_EQ (constrainer->getMaximumHeight(), 867);
    // The ratio is exactly 1401 / 650, the default size, not 1868 / 867 ≈ 2.1546; at the largest
    // width the two give heights under one pixel apart.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.1553846153846155);

    // A drag to a width beyond the limits ends at the limit, with the aspect kept.
    juce::Rectangle<int> wanted (0, 0, 2400, 900), previous (0, 0, 1401, 650);
    // The four flags say the drag moves the bottom and right edges. The 2400-wide request clamps
    // to 1868, and the height follows as 1868 / 2.1554 ≈ 866.7, hence the one-pixel tolerance.
    constrainer->checkBounds (wanted, previous, { 0, 0, 4000, 4000 }, false, false, true, true);
    EXPECT_EQ (wanted.getWidth(), 1868);
    EXPECT_NEAR (wanted.getHeight(), 867, 1);
}

TEST_F (EditorLayout, DefaultSizeScalesByThreeQuartersRoundingHalvesToEven)
{
    auto& e = openEditor();
    // The ASSERT stops the test if knob index 10 is no longer the cutoff row, rather than checking
    // the wrong knob's bounds.
    const auto& cutoff = e.knobs[10];
    ASSERT_EQ (cutoff.row, rowOf ("program.cutoff"));
    // At full width cutoff is 910, 142, 83, 83. Scaled by 0.75, 909.5 gives 682.1 and 141.5 gives
    // 106.1, and both round down.
    EXPECT_EQ (cutoff.slider->getBounds(), juce::Rectangle<int> (682, 106, 62, 62));

    // 758 * 0.75 = 568.5 goes to the even neighbour.
    EXPECT_EQ (e.stepButtons[5]->getX(), 568);
    // The About panel takes the editor's whole local area rather than a scaled design rectangle.
    EXPECT_EQ (e.aboutPanel.getBounds(), e.getLocalBounds());
}

TEST_F (EditorLayout, AtFullWidthEveryBoundIsItsDesignValue)
{
    auto& e = openEditor();
    // At the maximum size the scale is exactly 1, so only rounding separates each bound from its
    // design value.
    e.setSize (1868, 867);

    // Knobs and extra sliders are placed from picture-space rectangles, which pictureToDesign
    // moves into design space; the streamed id names a failing entry.
    for (size_t i = 0; i < PanelLayout::knobTable.size(); ++i)
        EXPECT_EQ (e.knobs[i].slider->getBounds(),
                   designBounds (PanelLayout::pictureToDesign (PanelLayout::knobTable[i].rect)))
            << PanelLayout::knobTable[i].parameterId;

    for (size_t i = 0; i < PanelLayout::extraSliders.size(); ++i)
        EXPECT_EQ (e.extraSliders[i].slider->getBounds(),
                   designBounds (PanelLayout::pictureToDesign (PanelLayout::extraSliders[i].rect())))
            << PanelLayout::extraSliders[i].name;

    // Step buttons come from stepButtonDesign rather than from a table; the 16th starts at x 1370.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (e.stepButtons[(size_t) i]->getBounds(), designBounds (PanelLayout::stepButtonDesign (i))) << i;
    EXPECT_EQ (e.stepButtons[15]->getX(), 1370);
    EXPECT_EQ (e.knobs[10].slider->getBounds(), juce::Rectangle<int> (910, 142, 83, 83));   // 909.5 and 141.5 go to even

    for (size_t i = 0; i < PanelLayout::functionButtons.size(); ++i)
        EXPECT_EQ (e.functionButtons[i]->getBounds(), designBounds (PanelLayout::functionButtons[i].design))
            << PanelLayout::functionButtons[i].name;

    EXPECT_EQ (e.joystick.getBounds(), juce::Rectangle<int> (45, 503, 100, 96));
    EXPECT_EQ (e.encoder.getBounds(), juce::Rectangle<int> (1743, 261, 82, 82));
    EXPECT_EQ (e.midiInputBox.getBounds(), juce::Rectangle<int> (310, 19, 330, 32));
    EXPECT_EQ (e.midiOutputBox.getBounds(), juce::Rectangle<int> (650, 19, 330, 32));
    EXPECT_EQ (e.connectButton.getBounds(), juce::Rectangle<int> (993, 19, 100, 32));
    EXPECT_EQ (e.disconnectButton.getBounds(), juce::Rectangle<int> (1100, 19, 120, 32));
    EXPECT_EQ (e.readButton.getBounds(), juce::Rectangle<int> (1228, 19, 100, 32));
    EXPECT_EQ (e.portsButton.getBounds(), juce::Rectangle<int> (1336, 19, 100, 32));
    EXPECT_EQ (e.directButton.getBounds(), juce::Rectangle<int> (1444, 19, 135, 32));
    EXPECT_EQ (e.aboutButton.getBounds(), juce::Rectangle<int> (1570, 820, 270, 34));
    EXPECT_EQ (e.parameterList.getBounds(), juce::Rectangle<int> (30, 777, 410, 34));
    EXPECT_EQ (e.valueSlider.getBounds(), juce::Rectangle<int> (460, 777, 940, 34));
    EXPECT_FALSE (e.effectBank.isShowing());
}

TEST_F (EditorLayout, TheLayoutFollowsTheWidthOnly)
{
    auto& e = openEditor();
    // Both heights lie within the limits at the same width, so only the width can change the
    // knob's bounds.
    e.setSize (1000, 900);
    const auto atTallHeight = e.knobs[10].slider->getBounds();
    e.setSize (1000, 464);
    EXPECT_EQ (e.knobs[10].slider->getBounds(), atTallHeight);
    // With s = 1000 / 1868 ≈ 0.5353, x is 909.5 × s ≈ 486.9 → 487. The y is picture 69.5 plus the
    // 72-unit picture offset: 141.5 × s ≈ 75.7 → 76.
    const float s = 1000.0f / 1868.0f;
    EXPECT_EQ (atTallHeight.getX(), juce::roundToInt (909.5f * s));
    EXPECT_EQ (atTallHeight.getY(), juce::roundToInt ((69.5f + 72.0f) * s));
}

TEST_F (EditorLayout, ChildrenAreStackedInCreationOrder)
{
    auto& e = openEditor();
    // A lower child index lies further back, so each EXPECT_LT says the left control sits beneath
    // the right one.
    const auto indexOf = [&e] (juce::Component& c) { return e.getIndexOfChildComponent (&c); };

    // The hidden About panel starts above its own button but below the port boxes and everything
    // created after them.
    EXPECT_LT (indexOf (e.aboutButton), indexOf (e.aboutPanel));
    EXPECT_LT (indexOf (e.aboutPanel), indexOf (e.midiInputBox));
    EXPECT_LT (indexOf (e.directButton), indexOf (*e.knobs.front().slider));
    EXPECT_LT (indexOf (*e.knobs.back().slider), indexOf (e.encoder));
    EXPECT_LT (indexOf (e.encoder), indexOf (*e.effectBankSlider));
    EXPECT_LT (indexOf (*e.octaveSlider), indexOf (e.joystick));
    EXPECT_LT (indexOf (e.joystick), indexOf (*e.stepButtons.front()));
    EXPECT_LT (indexOf (*e.functionButtons.back()), indexOf (e.valueSlider));
    EXPECT_FALSE (e.aboutPanel.isVisible());

    // The click must both show the panel and raise it above every other control, as the loop below
    // checks.
    e.aboutButton.onClick();
    EXPECT_TRUE (e.aboutPanel.isVisible());
    // Only the always-on-top helpers (tooltip window, resize corner) stay above it.
    for (int i = indexOf (e.aboutPanel) + 1; i < e.getNumChildComponents(); ++i)
        EXPECT_TRUE (e.getChildComponent (i)->isAlwaysOnTop()) << e.getChildComponent (i)->getName();
}

TEST_F (EditorLayout, ControlsCarryTheirTextsAndRanges)
{
    auto& e = openEditor();
    ASSERT_EQ (e.knobs.size(), 39u);
    ASSERT_EQ (e.extraSliders.size(), 4u);
    ASSERT_EQ (e.stepButtons.size(), 16u);
    ASSERT_EQ (e.functionButtons.size(), 9u);

    const char* shown[] = { "EDIT MODE", "BACKUP", "EXIT", "SHIFT", "MOTION MODE", "PLAY", "REC", "REST", "FX ON" };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (e.functionButtons[i]->getButtonText(), shown[i]);
    // A button's shown text and its component name can differ: the second function button shows
    // BACKUP but is named WRITE.
    EXPECT_EQ (e.functionButtons[1]->getName(), "WRITE");
    EXPECT_EQ (e.stepButtons[6]->getButtonText(), "Step 7");

    // getItemText takes a zero-based index, so item 0 is the first row of kParameterTable.
    EXPECT_EQ (e.parameterList.getNumItems(), 92);
    EXPECT_EQ (e.parameterList.getItemText (0), juce::String (kParameterTable[0].name));
    EXPECT_EQ (e.midiInputBox.getTextWhenNothingSelected(), "MIDI input");
    EXPECT_EQ (e.midiOutputBox.getTextWhenNothingSelected(), "MIDI output");

    EXPECT_EQ (e.effectBankSlider->getSliderStyle(), juce::Slider::LinearVertical);
    // The effect bank starts at 2; the refresh tests treat this start as the MOD bank and 0 as
    // DELAY.
    EXPECT_EQ (e.effectBankSlider->getValue(), 2.0);
    EXPECT_EQ (e.masterSlider->getValue(), 12900.0);
    EXPECT_EQ (e.tempoSlider->getMinimum(), 10.0);
    EXPECT_EQ (e.tempoSlider->getMaximum(), 300.0);
    EXPECT_DOUBLE_EQ (e.tempoSlider->getInterval(), 0.1);
    EXPECT_EQ (e.octaveSlider->getMinimum(), -2.0);
    EXPECT_EQ (e.octaveSlider->getMaximum(), 2.0);
    // Levers use vertical linear sliders while ordinary knobs use rotary drag.
    EXPECT_EQ (e.knobs[21].slider->getSliderStyle(), juce::Slider::LinearVertical);   // VCO 1 wave lever
    EXPECT_EQ (e.knobs[0].slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE ((bool) e.encoder.getProperties()["endless"]);
    EXPECT_TRUE (e.panelImage.isValid());
    // The picture is as wide as the design but 220 units shorter; its rows start at design y 72.
    EXPECT_EQ (e.panelImage.getWidth(), 1868);
    EXPECT_EQ (e.panelImage.getHeight(), 647);
}
