#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The About overlay: darkens the whole editor and shows a card with the
// name, version, credits, a web link and a notice. Hidden until shown.
class AboutPanel : public juce::Component
{
public:
    AboutPanel();
    ~AboutPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton closeButton { "Close" };
    juce::HyperlinkButton webLink;

    // The texts of the card's rows.
    static juce::String titleText();
    static juce::String versionText();
    static juce::String creditText();
    static juce::String paragraphText();
    static juce::String footerText();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
