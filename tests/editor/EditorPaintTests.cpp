/*
 * Renders the editor into images and checks what it draws. The checks cover value texts per
 * parameter kind, the choice of help text, lamps drawn from a read program, the step strip, the
 * background and picture, and detail under a display scale. The fixture's render sets the full
 * design size, so one design unit is one pixel, and at maps a picture point by adding the
 * picture's 72-unit vertical offset. Lamps are judged through isLit. The lamp tests set
 * processor->snapshotValid to show that program lamps are drawn only once a program has been read.
 */
#include "EditorFixture.h"

class EditorPaint : public EditorFixture
{
protected:
    // The editor drawn at full size (s = 1), so design units are pixels.
    juce::Image render()
    {
        editor->setSize (1868, 867);
        juce::Image image (juce::Image::ARGB, 1868, 867, true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // A picture point's pixel in the full-size rendering.
    static juce::Colour at (const juce::Image& image, float x, float pictureY)
    {
        // Picture y 83 lands on image row 155; x is taken as is because the picture spans the full
        // 1868 width.
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (pictureY + 72.0f));
    }

    // A pixel counts as lit only with red above 200 and green above 120, so the dark background
    // fails.
    static bool isLit (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120; }
};

TEST_F (EditorPaint, ValueTextsFollowTheRowsKind)
{
    makeProcessor();
    auto& e = openEditor();

    struct Case { const char* id; int value; const char* text; };
    // program_level shows (value − 90) × 0.2 dB, so 102 gives 2.4 and 0 gives −18.0. vpm_param1
    // shows value − 100 as a percent, so 150 is 50 %. Cutoff shows the raw value out of 1023, and
    // choice rows show names such as 8' or SAW.
    const Case cases[] = {
        { "program.program_level", 102, "2.4 dB" },
        { "program.program_level", 90, "0.0 dB" },
        { "program.program_level", 0, "-18.0 dB" },
        { "program.program_level", 120, "6.0 dB" },
        { "program.vpm_param1", 150, "50 %" },
        { "program.vpm_param1", 0, "-100 %" },
        { "program.cutoff", 0, "0 / 1023" },
        { "program.cutoff", 512, "512 / 1023" },
        { "program.bend_range_plus", 12, "12" },
        { "program.vco_1_octave", 1, "8'" },
        { "program.mod_fx_type", 1, "CHORUS" },
        { "program.vco_1_wave", 2, "SAW" },
    };
    for (const auto& c : cases)
    {
        setParam (c.id, c.value);
        // The parameter is set first because valueText takes only a row and reads that row's
        // current value.
        EXPECT_EQ (e.valueText (rowOf (c.id)), c.text) << c.id << " at " << c.value;
    }
}

TEST_F (EditorPaint, HelpTextsTakeTheFirstKeywordInOrder)
{
    // Rows no keyword matches get help beginning with this sentence.
    const juce::String lastSentence =
        "Mapped XD program parameter. Numeric values are raw unless a unit or named choice is shown.";
    struct Case { const char* id; const char* startsWith; };
    // Ids sharing a word, such as cutoff and cutoff_drive, get different texts, so each expected
    // start pins down which rule wins.
    const Case cases[] = {
        { "program.vco_1_pitch", "Oscillator tuning." },
        { "program.shift_shape_vpm", "Changes the selected oscillator's timbre." },
        { "program.cutoff", "Low-pass filter cutoff;" },
        { "program.cutoff_keyboard_track", lastSentence.toRawUTF8() },
        { "program.cutoff_drive", lastSentence.toRawUTF8() },
        { "program.resonance", "Emphasizes frequencies" },
        { "program.voice_mode_depth", "Depth behavior" },
        { "program.voice_mode_type", "Selects POLY, UNISON" },
        { "program.lfo_rate", "LFO speed;" },
        { "program.lfo_int", "Bipolar LFO" },
        { "program.lfo_wave", "Low-frequency modulation:" },
        { "program.amp_eg_attack", "Amplitude envelope:" },
        { "program.eg_attack", "Modulation envelope;" },
        { "program.vpm_param3", "VPM engine edit parameter." },
        { "program.select_user", "Oscillator subtype;" },
        { "program.delay_time", "Effect parameter." },
        { "program.multi_level", "Adjusts this source's level." },
        { "program.sync", "Hard synchronizes" },
        { "program.ring", "Enables ring modulation" },
        { "program.portamento", "Pitch glide" },
        { "program.vco_2_octave", "Selects the oscillator pitch register." },
        { "program.vco_2_wave", "Selects square, triangle or sawtooth waveform." },
        { "program.scale_key", lastSentence.toRawUTF8() },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (KestroEditor::helpText (findParameterIndex (c.id)).startsWith (c.startsWith))
            << c.id << ": " << KestroEditor::helpText (findParameterIndex (c.id));
}

TEST_F (EditorPaint, NoLightIsLitBeforeAProgramIsRead)
{
    makeProcessor();
    // Each setting would light a lamp, and byte 16 set to 2 is the octave-0 position, yet with no
    // program read every lamp must stay dark.
    setParam ("program.vco_1_octave", 3);
    setParam ("program.voice_mode_type", 4);
    setParam ("program.mod_fx_on_off", 1);
    processor->lastReadProgram[16] = 2;
    openEditor();

    auto image = render();
    EXPECT_FALSE (isLit (at (image, 402, 83)));     // VCO 1 at 2'
    EXPECT_FALSE (isLit (at (image, 91, 317)));     // keyboard octave 0
    EXPECT_FALSE (isLit (at (image, 216, 316)));    // POLY
    EXPECT_FALSE (isLit (at (image, 1540, 98)));    // MOD on

    // Setting snapshotValid is enough for the next render to draw the lamps. The unlit sample
    // beside each lit one, 20 to 24 units away, shows only the chosen lamp lights.
    processor->snapshotValid = true;
    image = render();
    EXPECT_TRUE (isLit (at (image, 402, 83)));
    EXPECT_FALSE (isLit (at (image, 402, 103)));
    EXPECT_TRUE (isLit (at (image, 91, 317)));
    EXPECT_FALSE (isLit (at (image, 67, 317)));
    EXPECT_TRUE (isLit (at (image, 216, 316)));
    EXPECT_TRUE (isLit (at (image, 1540, 98)));
    EXPECT_FALSE (isLit (at (image, 1540, 120)));
}

TEST_F (EditorPaint, ArpAndArpLatchShareTheBottomLight)
{
    makeProcessor();
    processor->snapshotValid = true;
    openEditor();
    // Voice mode types 0 and 1 both light the lamp 69 units below POLY's; the three lamps at 316,
    // 339 and 362, spaced 23 apart, stay dark.
    for (int mode : { 0, 1 })
    {
        setParam ("program.voice_mode_type", mode);
        const auto image = render();
        EXPECT_TRUE (isLit (at (image, 216, 316 + 69))) << mode;
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (isLit (at (image, 216, 316.0f + 23.0f * (float) i))) << mode;
    }
}

TEST_F (EditorPaint, StepStripFollowsTheStepButtons)
{
    makeProcessor();
    openEditor();
    // ledOn is set without a refresh, so the strip must be drawn from the buttons' own LED flags.
    editor->stepButtons[4]->ledOn = true;
    const auto image = render();
    // Step lamps sit 61.2 units apart from x 480: index 4 is at 724.8 and index 5 at 786.
    EXPECT_TRUE (isLit (at (image, 480 + 61.2f * 4, 447)));
    EXPECT_FALSE (isLit (at (image, 480 + 61.2f * 5, 447)));
}

TEST_F (EditorPaint, ThePictureFillsItsRectangleAndTheBackgroundIsDark)
{
    makeProcessor();
    openEditor();
    const auto image = render();
    // Rows 5 and 860 lie outside the picture rows 72 to 718, so they show the plain background
    // colour.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff10171cu);
    EXPECT_EQ (image.getPixelAt (5, 860).getARGB(), 0xff10171cu);

    // Inside the picture the pixels come from the picture, not the background.
    int differing = 0;
    // The grid samples 63 rows by 185 columns, 11655 pixels; more than 10489, nine tenths of them,
    // must differ from the background.
    for (int y = 80; y < 710; y += 10)
        for (int x = 10; x < 1860; x += 10)
            if (image.getPixelAt (x, y).getARGB() != 0xff10171cu)
                ++differing;
    EXPECT_GT (differing, 63 * 185 * 9 / 10);
}

namespace
{
    // Mean difference per colour channel (0..255) over the picture's rows.
    double meanPictureDifference (const juce::Image& a, const juce::Image& b)
    {
        // Each pixel adds three channel differences and counts three, so the mean is per channel
        // on the 0 to 255 scale.
        double total = 0.0;
        int count = 0;
        for (int y = 72; y < 72 + 647; ++y)
            for (int x = 0; x < 1868; ++x)
            {
                const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
                total += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                       + std::abs (ca.getBlue() - cb.getBlue());
                count += 3;
            }
        return total / count;
    }
}

// On a scaled display the picture is drawn from the full picture at the
// physical pixel size, as sharp as the same window drawn unscaled at that size.
TEST_F (EditorPaint, ThePictureKeepsItsDetailOnAScaledDisplay)
{
    makeProcessor();
    openEditor();
    const auto unscaled = render();

    struct Case { int width, height; float pixelScale; };
    for (const auto& c : { Case { 934, 434, 2.0f }, Case { 1245, 578, 1.5f } })
    {
        editor->setSize (c.width, c.height);
        ASSERT_EQ (editor->getWidth(), c.width);
        // 934 × 2 and 1245 × 1.5 ≈ 1868 give the physical width. The height is the logical height
        // times the scale, 868 and 867, which both cover the picture rows up to 718.
        juce::Image image (juce::Image::ARGB, 1868, juce::roundToInt ((float) c.height * c.pixelScale), true);
        {
            juce::Graphics g (image);
            // Scaling the context makes the editor paint at the physical size, as on a scaled
            // display. The result must then match the unscaled full-size render to within one
            // level per channel on average.
            g.addTransform (juce::AffineTransform::scale (c.pixelScale));
            editor->paint (g);
        }
        EXPECT_LT (meanPictureDifference (image, unscaled), 1.0) << "at a pixel scale of " << c.pixelScale;
    }
}
