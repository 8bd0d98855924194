/*
 * Checks the about overlay: whether it starts shown, what Close does, its fixed texts, where its
 * two buttons land at several panel sizes, and what its paint draws. The paint checks rasterise
 * the panel with looktest::paintInto and look for bright "ink" in horizontal bands of the text
 * area. Those bands assume the card is 72% of the width and 74% of the height, centred, with its
 * text rows stacked down from the top. For 1401 x 650 that is 1008.72 x 481 at (196.14, 84.5).
 * inkIn is the shared probe for every band.
 */
#include "look/LookTestHelpers.h"

#include "editor/AboutPanel.h"
#include "editor/AboutSettings.h"
#include "editor/HardwareLook.h"

#include <gtest/gtest.h>

namespace
{
    // Rows of the text area whose pixels differ from the card's gradient.
    bool inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Counts pixels brighter than 0.55. More than three are needed, so a few anti-aliased edge
        // pixels do not read as text.
        int ink = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.55f)
                    ++ink;

        return ink > 3;
    }
}

TEST (AboutPanel, StartsHiddenWithItsButtonsShownAndCloseHidesIt)
{
    AboutPanel panel;
    EXPECT_FALSE (panel.isVisible());
    EXPECT_TRUE (panel.closeButton.isVisible());
    EXPECT_TRUE (panel.webLink.isVisible());
    EXPECT_EQ (panel.closeButton.getButtonText(), "Close");
    EXPECT_EQ (panel.webLink.getButtonText(), AboutSettings::webLinkText);
    EXPECT_EQ (panel.webLink.getURL().toString (false), AboutSettings::webLinkUrl);
    EXPECT_EQ (panel.webLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffa8d4e0));

    // The panel is shown first, so the later false shows that Close hid it.
    panel.setVisible (true);
    panel.closeButton.triggerClick();
    // triggerClick delivers the click through the message queue, so the loop must run before the
    // panel can react.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (panel.isVisible());
}

TEST (AboutPanel, TextsNameTheProductVersionDeveloperAndTheJuceInUse)
{
    EXPECT_EQ (AboutPanel::titleText(), "Zelto brastel");
    EXPECT_EQ (AboutPanel::versionText(), "Version 0.2.4  |  Bidirectional MIDI controller");
    EXPECT_EQ (AboutPanel::creditText(), "Developed by PELUNE");
    EXPECT_EQ (juce::StringArray::fromLines (AboutPanel::paragraphText()).size(), 2);

    const auto footer = juce::StringArray::fromLines (AboutPanel::footerText());
    ASSERT_EQ (footer.size(), 3);
    // getJUCEVersion prefixes the number with "JUCE v". Keeping only what follows makes the
    // expected footer follow whichever JUCE the tests are built against.
    const auto juceVersion = juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf ("JUCE v", false, false);
    EXPECT_EQ (footer[0], "Built with JUCE " + juceVersion + ". For Korg minilogue xd.");
    EXPECT_EQ (footer[1], "An independent controller; not affiliated with or endorsed by Korg.");
    EXPECT_EQ (footer[2], "The waveform display is modeled, not an audio recording.");
}

// The card credits the artist the "About / PELUNE" button names, and no one else.
TEST (AboutPanel, CreditAndParagraphNameTheArtistPelune)
{
    const auto lines = juce::StringArray::fromLines (AboutPanel::paragraphText());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains ("PELUNE") && lines[0].contains ("artist") && lines[0].contains ("\"Zelto brastel\""))
        << lines[0];
    EXPECT_TRUE (lines[1].contains ("PELUNE")) << lines[1];

    // A case-insensitive search across all five texts for one name that must appear in none of
    // them.
    for (const auto& text : { AboutPanel::titleText(), AboutPanel::versionText(), AboutPanel::creditText(),
                              AboutPanel::paragraphText(), AboutPanel::footerText() })
        EXPECT_FALSE (text.containsIgnoreCase ("Vantor")) << text;
}

TEST (AboutPanel, PlacesTheButtonsOnTheCardsBottomBand)
{
    struct Case { int w, h; juce::Rectangle<int> link, close; };
    // The 1868 case is 4/3 of 1401, and its buttons grow with it: 32 to 43 high, 100 to 133 wide.
    // At each size both buttons share one row.
    const Case cases[] = {
        { 1401, 650, { 230, 502, 280, 32 }, { 1075, 502, 100, 32 } },
        { 1868, 867, { 307, 670, 373, 43 }, { 1433, 670, 133, 43 } },
        { 1000, 464, { 164, 359, 200, 23 }, { 767, 359, 71, 23 } },
    };

    for (const auto& c : cases)
    {
        AboutPanel panel;
        // setSize alone lays the buttons out; nothing has to be painted first.
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.webLink.getBounds(), c.link) << c.w;
        EXPECT_EQ (panel.closeButton.getBounds(), c.close) << c.w;
    }
}

TEST (AboutPanel, PaintsTheDarkOverlayTheCardAndTheRowsInOrder)
{
    HardwareLook look;
    AboutPanel panel;
    panel.setLookAndFeel (&look);
    panel.setSize (1401, 650);
    const auto image = looktest::paintInto (1401, 650, [&] (juce::Graphics& g) { panel.paint (g); });

    const auto overlay = image.getPixelAt (50, 50);
    // The overlay is one dark colour at 0.94 alpha. The opaque comparison on the next line allows
    // one step of rounding from blending.
    EXPECT_EQ (overlay.getAlpha(), juce::Colour (0xff080e14).withAlpha (0.94f).getAlpha());
    EXPECT_LE (looktest::channelDistance (overlay.withAlpha ((juce::uint8) 255), juce::Colour (0xff080e14)), 1);

    // Card (196.14, 84.5, 1008.72, 481): top-left and bottom-right of its gradient.
    EXPECT_LE (looktest::channelDistance (image.getPixelAt (215, 100), juce::Colour (0xff293e4d)), 4);
    EXPECT_LE (looktest::channelDistance (image.getPixelAt (1185, 550), juce::Colour (0xff111b25)), 4);
    // Left of the card, the pixel must equal the overlay exactly, so the card draws nothing
    // outside its bounds.
    EXPECT_EQ (image.getPixelAt (190, 300), overlay) << "left of the card";

    // Text area from (230.14, 109.5); rows of 44, 29, 19, 37, 80, 12, 75.
    EXPECT_TRUE (inkIn (image, { 231, 110, 400, 44 })) << "title";
    // Rows from 109.5: 109.5 + 44 = 153.5, so version starts at 154. Then 182.5 + 19 = 201.5 for
    // the credit, 238.5 for the paragraph, and after 80 and 12 more the footer runs from 330.5 to
    // 405.5.
    EXPECT_TRUE (inkIn (image, { 231, 154, 400, 29 })) << "version";
    // The gap band is 18 tall rather than 19, which keeps it clear of the rows on both sides.
    EXPECT_FALSE (inkIn (image, { 231, 184, 900, 18 })) << "gap";
    EXPECT_TRUE (inkIn (image, { 231, 202, 400, 37 })) << "credit";
    EXPECT_TRUE (inkIn (image, { 231, 239, 700, 80 })) << "paragraph";
    EXPECT_TRUE (inkIn (image, { 231, 331, 700, 75 })) << "footer";
    EXPECT_FALSE (inkIn (image, { 231, 407, 900, 90 })) << "nothing between the footer and the buttons";
    // Columns 100 to 219 lie across the card's left edge at 196 and stop before the text area at
    // 230, so no text may start left of that area.
    EXPECT_FALSE (inkIn (image, { 100, 110, 120, 400 })) << "left-aligned in the text area, not beyond";
    // Detaches the look from the panel before either is destroyed.
    panel.setLookAndFeel (nullptr);
}

TEST (AboutPanel, AShortPanelDropsTheLastRowsFirst)
{
    AboutPanel panel;
    panel.setSize (1401, 250);   // text area 250 * 0.74 - 50 = 135: title, version, gap, part of the credit
    const auto image = looktest::paintInto (1401, 250, [&] (juce::Graphics& g) { panel.paint (g); });

    // At 250 high the card is 185 tall at y 32.5, so the text area starts at 57.5 and the title
    // band at 58.
    EXPECT_TRUE (inkIn (image, { 231, 58, 400, 44 })) << "title";
    EXPECT_TRUE (inkIn (image, { 231, 102, 400, 29 })) << "version";
    // The card ends at 32.5 + 185 = 217.5. Rows that do not fit must be dropped rather than spill
    // below it.
    EXPECT_FALSE (inkIn (image, { 231, 219, 900, 31 })) << "nothing below the card";
}
