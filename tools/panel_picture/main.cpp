// Writes the panel picture as a JPEG:
//   panel_picture <output.jpg> [<alignment-check.png> [<preview.png>]]
// The optional files are for looking at, not for committing: the first shows every
// control's rectangle outlined over the picture, the second the panel's own widgets
// laid over it.

#include "PanelPicture.h"

#include "editor/EndlessEncoder.h"
#include "editor/HardwareLook.h"
#include "editor/Joystick.h"
#include "editor/MetalButton.h"
#include "editor/PanelLayout.h"
#include "editor/PanelSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include <iostream>

namespace
{
// Reports on stderr and returns false if the encoded data is empty, the parent directory can't be
// created or the write fails; the empty check comes first, so an empty encoding never reaches the
// disk.
bool writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    if (data.isEmpty() || ! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data.getData(), data.getSize()))
    {
        std::cerr << "Could not write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << "Wrote " << file.getFullPathName() << " (" << data.getSize() << " bytes)\n";
    return true;
}

// The picture with the widgets on top, at picture scale, the way the editor lays them out.
class Preview : public juce::Component
{
public:
    // Builds every widget at its layout rectangle and gives each a different sample value, so the
    // snapshot shows varied pointer angles and lever positions rather than identical ones.
    Preview()
    {
        namespace L = PanelLayout;
        setLookAndFeel (&look);
        setSize (L::pictureWidth, L::pictureHeight);
        int n = 0;

        for (const auto& spec : L::knobTable)
        {
            const bool lever = spec.kind == L::KnobKind::leverSwitch;
            // A spec with no position count falls back to 5 positions on row 5 and 4 on every
            // other row.
            const int positions = spec.positions.count > 0 ? spec.positions.count : (spec.row == 5 ? 5 : 4);
            auto& s = addSlider (spec.rect, lever);
            s.setRange (0.0, lever ? positions - 1 : 1023, 1.0);
            // The counter n spreads the values: the fourth knob (n = 3) gets 3 * 197 = 591, while
            // a lever with 4 positions at n = 3 sits at 3 % 4 = 3.
            s.setValue (lever ? (n % positions) : (n * 197) % 1024, juce::dontSendNotification);
            ++n;
        }

        for (const auto& spec : L::extraSliders)
        {
            // A spec that replaces a rectangle becomes a vertical lever; any other spec stays
            // rotary and gets its own arc below.
            auto& s = addSlider (spec.rect(), spec.replacesRect);
            s.setRange (0.0, 2.0, 1.0);
            s.setValue (2.0);

            // This runs after addSlider, so it overrides the default arc that addSlider sets.
            if (! spec.replacesRect)
                s.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
        }

        addAndMakeVisible (encoder);
        // Encoder and joystick positions are given in design coordinates, so they are converted to
        // picture coordinates before rounding.
        encoder.setBounds (toInt (L::designToPicture (L::encoderDesign)));
        addAndMakeVisible (joystick);
        joystick.setBounds (toInt (L::designToPicture (L::joystickDesign)));

        for (int i = 0; i < L::stepCount; ++i)
            addButton ("Step " + juce::String (i + 1), L::stepButtonDesign (i)).ledOn = i % 5 == 0;

        for (const auto& spec : L::functionButtons)
            addButton (spec.text, spec.design).ledOn = juce::String (spec.name) == "PLAY";
    }

    // Detaches the look-and-feel in the body, before any member is destroyed, so no component
    // still points at it when the member look goes away.
    ~Preview() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        // The picture goes down first so the wells, lights and text land on top; child widgets
        // paint after this method.
        g.drawImageAt (picture, 0, 0);
        namespace L = PanelLayout;
        g.setColour (juce::Colour (0xff11181b));
        for (int k = 0; k < 2; ++k)
            g.fillRoundedRectangle (toJuce (L::octaveWell (k)), L::octaveWellCorner);
        // Each lamp is a dark ring 2 px wider on every side, then the lamp itself: with r = 5 the
        // ring fills a 14 px square starting at p.x - 7.
        auto led = [&g] (L::Point p, float r, bool on)
        {
            g.setColour (juce::Colour (0xff090b0c));
            g.fillEllipse (p.x - r - 2, p.y - r - 2, 2 * r + 4, 2 * r + 4);
            g.setColour (on ? juce::Colour (L::amber) : juce::Colour (0xff2a2c28));
            g.fillEllipse (p.x - r, p.y - r, 2 * r, 2 * r);
        };
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i)
                led (L::octaveLight (k, i), L::octaveLightRadius, i == 2);
        for (int k = 0; k < 5; ++k)
            led (L::keyboardOctaveLight (k), L::keyboardOctaveLightRadius, k == 2);
        for (int i = 0; i < 4; ++i)
            led (L::voiceModeLight (i), L::voiceModeLightRadius, i == 0);
        for (int i = 0; i < 3; ++i)
            led (L::effectLight (i), L::effectLightRadius, i == 1);
        g.setColour (juce::Colour (0xff10171a));
        g.fillRoundedRectangle (toJuce (L::stepStrip), L::stepStripCorner);
        for (int j = 0; j < L::stepCount; ++j)
            led (L::stepLight (j), L::stepLightRadius, j % 5 == 0);
        g.setColour (juce::Colour (0xff04090b));
        g.fillRoundedRectangle (toJuce (L::leftDisplay), L::leftDisplayCorner);
        g.setColour (juce::Colour (0xff03090c));
        g.fillRoundedRectangle (toJuce (L::waveformScreen), 4.0f);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xffbcc4bf));
        g.drawText ("JOYSTICK", toJuce (L::joystickLabel), juce::Justification::centred);
        g.setColour (juce::Colour (0xffffb353));
        g.drawText ("LATCH", toJuce (L::latchTag), juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xffe4d5ac));
        g.setFont (11.0f);
        g.drawText ("PROGRAM 007", toJuce (L::programText), juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xffe2eedb));
        g.setFont (12.0f);
        g.drawText ("Cutoff", toJuce (L::leftDisplayNameLine), juce::Justification::centredLeft);
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        g.drawText ("512 / 1023", toJuce (L::leftDisplayValueLine), juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xffbcc4bf));
        g.setFont (14.0f);
        g.drawText ("STEP 3   NOTE 60   VELOCITY 100", toJuce (L::stepInfo), juce::Justification::centred);
    }

private:
    static juce::Rectangle<float> toJuce (PanelLayout::Rect r) { return { r.x, r.y, r.width, r.height }; }
    // Rounds to whole pixels because component bounds are integers.
    static juce::Rectangle<int> toInt (PanelLayout::Rect r) { return toJuce (r).toNearestInt(); }

    // Sliders live on the heap through unique_ptr, so the returned reference stays valid when
    // later emplace_back calls reallocate the vector.
    PanelSlider& addSlider (PanelLayout::Rect rect, bool lever)
    {
        auto& s = *sliders.emplace_back (std::make_unique<PanelSlider>());
        s.setSliderStyle (lever ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRotaryParameters (3.926991f, 8.63938f, true);
        addAndMakeVisible (s);
        s.setBounds (toInt (rect));
        return s;
    }

    // Button rectangles come in design coordinates and are mapped to picture coordinates, unlike
    // slider rectangles, which are already at picture scale.
    MetalButton& addButton (const juce::String& text, PanelLayout::Rect design)
    {
        auto& b = *buttons.emplace_back (std::make_unique<MetalButton> (text));
        addAndMakeVisible (b);
        b.setBounds (toInt (PanelLayout::designToPicture (design)));
        return b;
    }

    HardwareLook look;
    // Drawn once at construction; it is declared after look, so it is initialised after it.
    juce::Image picture { PanelPicture::draw() };
    std::vector<std::unique_ptr<PanelSlider>> sliders;
    std::vector<std::unique_ptr<MetalButton>> buttons;
    EndlessEncoder encoder;
    Joystick joystick;
};

// The stream writes straight into block; flushing before the return makes sure every encoded byte
// is in block.
juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    stream.flush();
    return block;
}
}

// Returns 2 for a wrong argument count, 1 as soon as any file fails to write, and 0 otherwise.
int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 4)
    {
        std::cerr << "usage: panel_picture <output.jpg> [<alignment-check.png> [<preview.png>]]\n";
        return 2;
    }

    // Sets up JUCE's GUI support, which the widgets and fonts need; it must outlive the Preview
    // below.
    juce::ScopedJuceInitialiser_GUI juce;
    // Relative output paths are resolved against the working directory.
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (! writeFile (cwd.getChildFile (argv[1]), PanelPicture::encodeJpeg (PanelPicture::draw())))
        return 1;

    // The alignment check is written only when a second path is given, and only after the JPEG
    // succeeded.
    if (argc >= 3 && ! writeFile (cwd.getChildFile (argv[2]), encodePng (PanelPicture::drawAlignmentCheck())))
        return 1;

    if (argc == 4)
    {
        // The preview is built only when a third path is given, and the snapshot covers its full
        // bounds at picture size.
        Preview preview;
        if (! writeFile (cwd.getChildFile (argv[3]), encodePng (preview.createComponentSnapshot (preview.getLocalBounds()))))
            return 1;
    }

    return 0;
}
