/*
 * Lays out and paints the About overlay: a dimmed backdrop, a gradient card with rows of text from
 * the static text methods, and a web link and a Close button placed by resized. Every size is
 * multiplied by u, the width's ratio to the default editor width. paint and resized therefore
 * share one geometry: the card is inset 14% of the width on each side and 13% of the height top
 * and bottom, and both the text column and the buttons start 34u inside it.
 */
#include "editor/AboutPanel.h"

#include "editor/AboutSettings.h"

using juce::Colour;

namespace
{
    // Sizes scale with the width against the editor's default width.
    constexpr double defaultEditorWidth = 1401.0;

    // Rounds x, y, width and height each on its own, because drawFittedText takes an integer
    // rectangle; for example (10.4, 2.6, 5.3, 3.2) becomes (10, 3, 5, 3).
    juce::Rectangle<int> rounded (juce::Rectangle<float> r)
    {
        return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                 juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
    }
}

AboutPanel::AboutPanel()
    : webLink (AboutSettings::webLinkText, juce::URL (AboutSettings::webLinkUrl))
{
    webLink.setColour (juce::HyperlinkButton::textColourId, Colour (0xffa8d4e0));
    addAndMakeVisible (closeButton);
    addAndMakeVisible (webLink);
    // Close only hides the panel, so its children and link stay as they are for the next time it
    // is made visible.
    closeButton.onClick = [this] { setVisible (false); };
}

AboutPanel::~AboutPanel() = default;

juce::String AboutPanel::titleText()
{
    return "Zelto brastel";
}

juce::String AboutPanel::versionText()
{
    return juce::String ("Version ") + JucePlugin_VersionString + "  |  Bidirectional MIDI controller";
}

juce::String AboutPanel::creditText()
{
    return juce::String ("Developed by ") + AboutSettings::developerName;
}

juce::String AboutPanel::paragraphText()
{
    return AboutSettings::paragraph;
}

juce::String AboutPanel::footerText()
{
    // The JUCE this program was actually compiled with.
    return "Built with JUCE " + juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION)
         + "." + juce::String (JUCE_BUILDNUMBER) + ". For Korg minilogue xd.\n"
           "An independent controller; not affiliated with or endorsed by Korg.\n"
           "The waveform display is modeled, not an audio recording.";
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // At the default width of 1401 pixels u is 1 and the title font is 31; at 700 pixels u is
    // about 0.4996 and the title font is about 15.5.
    const auto u = (float) ((double) getWidth() / defaultEditorWidth);

    g.fillAll (Colour (0xff080e14).withAlpha (0.94f));

    // For a 1401 x 900 panel the inset is about 196 pixels on each side and 117 pixels top and
    // bottom, which leaves a card of about 1009 x 666.
    const auto card = getLocalBounds().toFloat().reduced (0.14f * w, 0.13f * h);
    g.setGradientFill (juce::ColourGradient (Colour (0xff293e4d), card.getTopLeft(),
                                             Colour (0xff111b25), card.getBottomRight(), false));
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (Colour (0xff526875));
    g.drawRoundedRectangle (card, 14.0f, 1.0f);

    // Rows are cut from the top; a short panel shortens the last rows first,
    // and a row left with no height draws nothing.
    auto textArea = card.reduced (34.0f * u, 25.0f * u);
    // For example, with u = 1 and only 20 units left, nextRow (44) returns a 20-unit row and
    // leaves an empty area, so every later row comes back empty.
    const auto nextRow = [&] (float k) { return textArea.removeFromTop (std::min (textArea.getHeight(), k * u)); };
    const auto drawRow = [&] (juce::Rectangle<float> row, const juce::String& text)
    {
        if (! row.isEmpty())
            g.drawText (text, row, juce::Justification::centredLeft, true);
    };
    const auto drawFittedRow = [&] (juce::Rectangle<float> row, const juce::String& text, int maxLines)
    {
        if (! row.isEmpty())
            g.drawFittedText (text, rounded (row), juce::Justification::centredLeft, maxLines, 0.0f);
    };

    g.setColour (Colour (0xffe9dfcb));
    g.setFont (juce::Font (31.0f * u, juce::Font::bold));
    drawRow (nextRow (44.0f), titleText());

    g.setColour (Colour (0xffb2c1c9));
    g.setFont (15.0f * u);
    drawRow (nextRow (29.0f), versionText());

    // A spacer row: it is cut from the area only to open a gap before the credit line, and nothing
    // is drawn in it.
    nextRow (19.0f);

    g.setColour (Colour (0xffe9dfcb));
    g.setFont (juce::Font (23.0f * u, juce::Font::bold));
    drawRow (nextRow (37.0f), creditText());

    g.setColour (Colour (0xffbdccd5));
    g.setFont (17.0f * u);
    // The paragraph may wrap to at most 3 lines within 80 units of height, and the footer to at
    // most 4 lines within 75.
    drawFittedRow (nextRow (80.0f), paragraphText(), 3);

    nextRow (12.0f);

    g.setColour (Colour (0xff899fab));
    g.setFont (13.0f * u);
    drawFittedRow (nextRow (75.0f), footerText(), 4);
}

void AboutPanel::resized()
{
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();
    const auto u = w / defaultEditorWidth;
    // The card's bottom edge is at 0.87 h. For h = 900 and u = 1 the buttons sit at y 720 and end
    // at 752, 31 pixels above the card's bottom at 783.
    const auto buttonY = juce::roundToInt (0.87 * h - 63.0 * u);

    webLink.setBounds (juce::roundToInt (0.14 * w + 34.0 * u), buttonY,
                       juce::roundToInt (280.0 * u), juce::roundToInt (32.0 * u));
    closeButton.setBounds (juce::roundToInt (0.86 * w - 130.0 * u), buttonY,
                           juce::roundToInt (100.0 * u), juce::roundToInt (32.0 * u));
}
