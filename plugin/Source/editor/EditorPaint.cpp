/*
 * Paints the editor in two layers. The first is a backdrop image holding everything that no state
 * changes; it is rendered once per size and pixel scale and blitted on every paint. The second is
 * an overlay of lights and texts drawn each paint from a PanelView snapshot. panelView gathers
 * session, processor and parameter values into that snapshot, and panelRegions turns it into
 * areas, each with a shows value. repaintChangedRegions repaints only the areas whose shows value
 * differs from what paintedRegions last recorded. notePaintedRegions, run at the start of paint,
 * decides which of those the clip actually covered. Overlay drawing is in design units scaled by
 * scale(), and inClip lets a partial repaint skip what it cannot reach.
 */
#include "editor/KestroEditor.h"
#include "editor/PanelLayout.h"
#include "editor/PanelView.h"
#include "processor/KestroProcessor.h"

#include <algorithm>

namespace
{
    namespace L = PanelLayout;

    // The int casts truncate: (10.7, 3.2, 50.9, 12.5) becomes (10, 3, 50, 12).
    juce::Rectangle<int> textRect (const L::Rect& r)
    {
        return { (int) r.x, (int) r.y, (int) r.width, (int) r.height };
    }

    // Whether anything drawn in r (current units) can reach the clip: a partial
    // repaint then skips the rest of the drawing.
    bool inClip (juce::Graphics& g, const L::Rect& r)
    {
        return g.clipRegionIntersects (toRectangle (r).getSmallestIntegerContainer().expanded (2));
    }

    // Only the lit or unlit face is drawn here; the dark rim around it is already in the backdrop.
    void drawLight (juce::Graphics& g, L::Point p, float radius, bool on)
    {
        if (inClip (g, L::lightArea (p, radius)))
            KestroEditor::drawLedLight (g, p.x, p.y, radius, on, juce::Colour (L::amber));
    }

    // A one-line text squeezed to fit rather than cut.
    void drawFittedLine (juce::Graphics& g, const juce::String& text, const L::Rect& r)
    {
        // One line at most; drawFittedText squeezes the text horizontally to fit the box instead
        // of cutting it.
        g.drawFittedText (text, textRect (r), juce::Justification::centredLeft, 1, 0.0f);
    }
}

PanelView KestroEditor::panelView() const
{
    PanelView v;
    auto& sess = session();
    // While the snapshot is not valid, every indicator below reads false and the step info stays
    // empty.
    const bool valid = processor.snapshotValid;
    const auto& d = processor.lastReadProgram;

    v.live = sess.liveEnabled.load();
    v.connectionTag = v.live ? "LIVE / CH " + juce::String (sess.channel.load()) : juce::String ("LOCAL / DISCONNECTED");
    v.statusText = processor.getStatusText();
    // A hover text takes priority. When it is empty, the line shows the selected parameter's name,
    // its value and its help.
    v.helpLine = hoverText.isNotEmpty()
                     ? hoverText
                     : juce::String (kParameterTable[(size_t) selectedParam].name) + "   " + valueText (selectedParam)
                           + "     |     " + helpText (selectedParam);

    const int vcoOctave[2] = { paramValue ("program.vco_1_octave"), paramValue ("program.vco_2_octave") };
    // Lights 0 to 3 belong to VCO 1 and lights 4 to 7 to VCO 2. Light i is lit when the octave
    // equals 3 - i, so octave 3 lights index 0 and octave 0 lights index 3.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            v.vcoOctaveLights[(size_t) (4 * k + i)] = valid && vcoOctave[k] == 3 - i;

    // This reads the raw program data rather than a parameter: byte value k lights light k, and a
    // value outside 0 to 4 lights none.
    for (int k = 0; k < 5; ++k)
        v.keyboardOctaveLights[(size_t) k] = valid && d[kKeyboardOctaveOffset] == k;

    // From the top POLY, UNISON, CHORD; ARP and ARP LATCH share the bottom light.
    const int voiceMode = paramValue ("program.voice_mode_type");
    // Mode 4 lights index 0, 3 lights index 1 and 2 lights index 2; modes 0 and 1 both light index
    // 3, and mode 0 also shows LATCH.
    for (int i = 0; i < 4; ++i)
        v.voiceModeLights[(size_t) i] = valid && (i < 3 ? voiceMode == 4 - i : voiceMode <= 1);
    v.latch = valid && voiceMode == 0;

    const char* const effectIds[] = { "program.mod_fx_on_off", "program.reverb_on_off", "program.delay_on_off" };
    for (int i = 0; i < 3; ++i)
        v.effectLights[(size_t) i] = valid && paramValue (effectIds[i]) != 0;

    // Copies only as many lights as both the view and the step buttons have.
    for (size_t j = 0; j < v.stepLights.size() && j < stepButtons.size(); ++j)
        v.stepLights[j] = stepButtons[j]->ledOn;

    const int multiType = paramValue ("program.multi_type");
    const char* engine = multiType == 0 ? "NOISE" : multiType == 1 ? "VPM" : "USER";
    // The engine line shows the value of whichever row the select knob is bound to right now.
    v.engineLine = juce::String (engine) + " / " + valueText (knobs[(size_t) selectKnob].row);
    v.nameLine = kParameterTable[(size_t) selectedParam].name;
    v.valueLine = valueText (selectedParam);

    // The parameter values are read through a callback. The new wave is combined with the
    // previously held one, so heldWave carries state from one call to the next, together with
    // lfoPhase.
    const auto inputs = ModeledWaveInputs::read ([this] (const char* id) { return paramValue (id); });
    heldWave = holdModeledWave (heldWave, computeModeledWave (inputs, lfoPhase));
    v.wave = heldWave;

    if (encoderProgramMode)
    {
        const int program = sess.currentProgram.load();
        // Program 7 shows as "PROGRAM 007"; zero or less shows a prompt to double-click instead.
        v.programText = program >= 1 ? "PROGRAM " + juce::String (program).paddedLeft ('0', 3)
                                     : juce::String ("PROGRAM ? / double-click");
    }

    if (selectedStep >= 0 && valid)
    {
        // Each step's record lies kStepRecordSize bytes after the previous one, with the note at
        // byte 0 and the velocity at byte 8; the step number is shown counting from 1.
        const size_t record = (size_t) (kStepRecordsOffset + kStepRecordSize * selectedStep);
        v.stepInfo = "STEP " + juce::String (selectedStep + 1) + "   NOTE " + juce::String (d[record])
                     + "   VELOCITY " + juce::String (d[record + 8]);
    }
    return v;
}

// The regions are noted before anything is drawn, against this paint's clip. The backdrop blit
// works in unscaled component pixels, and only after it does the design-unit scale apply.
void KestroEditor::paint (juce::Graphics& g)
{
    const auto view = panelView();
    notePaintedRegions (g, panelRegions (view));

    paintBackdropImage (g);

    const float s = scale();
    g.addTransform (juce::AffineTransform::scale (s, s));
    g.setFont (juce::Font (21.0f, juce::Font::bold));

    g.setFont (14.0f);
    // Each text below is drawn only when its box can reach the clip.
    if (inClip (g, L::connectionTag))
    {
        g.setColour (juce::Colour (view.live ? 0xffa8d5b3 : 0xffccac83));
        g.drawText (view.connectionTag, textRect (L::connectionTag), juce::Justification::centredRight, true);
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Overlay coordinates are measured from the picture's top; the saved state drops this
        // shift once the block ends.
        g.addTransform (juce::AffineTransform::translation (0.0f, pictureTop));
        paintPanelOverlay (g, view);
    }

    g.setFont (16.0f);
    if (inClip (g, L::statusLine))
    {
        g.setColour (juce::Colour (0xffbcd6c6));
        g.drawText (view.statusText, textRect (L::statusLine), juce::Justification::centredLeft, true);
    }

    g.setFont (15.0f);
    if (inClip (g, L::helpLine))
    {
        g.setColour (juce::Colour (0xffe6cfab));
        g.drawText (view.helpLine, textRect (L::helpLine), juce::Justification::centredLeft, true);
    }
}

// For example, area (10, 10, 20, 5) at scale 1.5 becomes (15, 15, 30, 7.5), is enlarged to (15,
// 15, 30, 8), and is expanded to (13, 13, 34, 12).
juce::Rectangle<int> KestroEditor::regionPixels (juce::Rectangle<float> designArea) const
{
    // Two pixels more for antialiased edges and glyphs reaching past their box.
    return (designArea * scale()).getSmallestIntegerContainer().expanded (2);
}

// Both vectors follow the current region count. A region whose shown state differs from the last
// painted one gets a repaint and is marked pending, which lets notePaintedRegions accept it when
// that paint covers it.
void KestroEditor::repaintChangedRegions()
{
    const auto regions = panelRegions (panelView());
    paintedRegions.resize (regions.size());
    pendingRegions.resize (regions.size(), false);
    for (size_t i = 0; i < regions.size(); ++i)
        if (paintedRegions[i] != regions[i].shows)
        {
            repaint (regionPixels (regions[i].area));
            pendingRegions[i] = true;
        }
}

// The expose for what a closed window uncovers can wait unread: on X11 JUCE
// syncs with the server as it destroys a window, which takes that event in
// ahead of the event loop, so it is seen only with the next input (a pointer
// move). The refresh therefore repaints the whole panel itself once a window
// shown over it has closed or hidden.
void KestroEditor::repaintWhereAWindowClosed()
{
    // A tracked window counts as closed when it reads as null, has left the desktop or is hidden.
    const bool closed = std::any_of (otherWindows.begin(), otherWindows.end(), [] (const auto& window)
    {
        return window == nullptr || ! window->isOnDesktop() || ! window->isVisible();
    });

    // The list is rebuilt each call from every visible desktop window other than this editor's
    // own, so a newly opened window is checked from the next call on. The first call starts from
    // an empty list and does not repaint.
    otherWindows.clear();
    auto& desktop = juce::Desktop::getInstance();
    const auto* own = getTopLevelComponent();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != own && window->isVisible())
            otherWindows.emplace_back (window);

    if (closed)
        repaint();
}

// Only the clip's bounds are known here. A region whose drawing changed is
// taken as painted when its own repaint was pending (the clip then holds its
// area); otherwise it may lie in a gap of the clip and must be painted again.
void KestroEditor::notePaintedRegions (juce::Graphics& g, const std::vector<PanelRegion>& regions)
{
    // For example, a region whose state changed and whose pixels lie wholly inside the clip while
    // its repaint is pending is recorded as painted. One that the clip only partly overlaps is
    // reset, so that the next refresh repaints it.
    paintedRegions.resize (regions.size());
    pendingRegions.resize (regions.size(), false);
    const auto clip = g.getClipBounds();
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto pixels = regionPixels (regions[i].area);
        // Regions the clip misses, or whose recorded state already matches, are left as they are.
        if (! clip.intersects (pixels) || paintedRegions[i] == regions[i].shows)
            continue;
        if (clip.contains (pixels) && pendingRegions[i])
            paintedRegions[i] = regions[i].shows;
        else
            paintedRegions[i].reset();
    }
    // Any region fully inside the clip has now been painted, whether or not it changed, so its
    // pending mark is cleared.
    for (size_t i = 0; i < regions.size(); ++i)
        if (clip.contains (regionPixels (regions[i].area)))
            pendingRegions[i] = false;
}

// Everything paint draws that no state changes, in the order paint would draw
// it. Nothing drawn later on top of it overlaps the parts drawn out of turn
// (wells, light rims, strip and display), so the composite is the same.
// g draws in physical pixels: the picture goes in pixel for pixel, and
// everything else is drawn at the display's scale.
void KestroEditor::paintBackdrop (juce::Graphics& g, float pixelScale)
{
    // The picture is drawn in physical pixels: with pictureTop 40, scale 0.5 and pixel scale 2 it
    // lands at y 40.
    g.fillAll (juce::Colour (0xff10171c));
    g.drawImageAt (scaledPanelImage, 0, juce::roundToInt (pictureTop * scale() * pixelScale));

    // The pixel scale comes first and the design scale on top of it, so the drawing below uses
    // design units like paint does.
    g.addTransform (juce::AffineTransform::scale (pixelScale));
    const float s = scale();
    g.addTransform (juce::AffineTransform::scale (s, s));

    g.setColour (juce::Colour (0xffe9d7b8));
    g.setFont (juce::Font (21.0f, juce::Font::bold));
    g.drawText (juce::String ("Zelto brastel  ") + JucePlugin_VersionString, textRect (L::appNameText),
                juce::Justification::centredLeft, true);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, pictureTop));
        paintOverlayBackdrop (g);
    }

    g.setColour (juce::Colour (0xff93a0a6));
    g.setFont (13.0f);
    g.drawText ("MODELED WAVEFORM / not audio     |     STEP & MOTION: verified patch     |     "
                "EDIT & SHIFT: plugin-local     |     WRITE: backup file / REC: step entry",
                textRect (L::captionLine), juce::Justification::centredLeft, true);
}

// The backdrop is rendered once per size and pixel scale; a 30 Hz repaint
// then costs one blit for it.
void KestroEditor::paintBackdropImage (juce::Graphics& g)
{
    // For example, a 700 x 450 editor at pixel scale 2 needs a 1400 x 900 image.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) getWidth() * pixelScale);
    const int h = juce::roundToInt ((float) getHeight() * pixelScale);

    if (backdropImage.getWidth() != w || backdropImage.getHeight() != h || backdropScale != pixelScale)
    {
        // The image is cleared first, so a zero width or height leaves it invalid and nothing is
        // blitted.
        backdropImage = {};
        backdropScale = pixelScale;
        if (w > 0 && h > 0)
        {
            // The scaled picture must exist before paintBackdrop draws it into the new image.
            scalePanelImage (pixelScale);
            // Opaque: an RGB source blits several times faster than ARGB.
            backdropImage = juce::Image (juce::Image::RGB, w, h, false);
            juce::Graphics bg (backdropImage);
            paintBackdrop (bg, pixelScale);
        }
    }

    if (! backdropImage.isValid())
        return;
    // Scaling by 1 / pixelScale cancels the context's own physical scaling, so each image pixel
    // lands on one screen pixel.
    if (pixelScale == 1.0f)
        g.drawImageAt (backdropImage, 0, 0);
    else
        g.drawImageTransformed (backdropImage, juce::AffineTransform::scale (1.0f / pixelScale));
}

// Draws, in picture-relative design units, the octave wells, every light's rim, the step strip,
// the left display box and the joystick label. The lights that paintPanelOverlay later draws fall
// inside these rims.
void KestroEditor::paintOverlayBackdrop (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff11181b));
    for (int k = 0; k < 2; ++k)
        g.fillRoundedRectangle (toRectangle (L::octaveWell (k)), L::octaveWellCorner);

    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
        {
            const auto p = L::octaveLight (k, i);
            drawLedRim (g, p.x, p.y, L::octaveLightRadius);
        }
    for (int k = 0; k < 5; ++k)
    {
        const auto p = L::keyboardOctaveLight (k);
        drawLedRim (g, p.x, p.y, L::keyboardOctaveLightRadius);
    }
    for (int i = 0; i < 4; ++i)
    {
        const auto p = L::voiceModeLight (i);
        drawLedRim (g, p.x, p.y, L::voiceModeLightRadius);
    }
    for (int i = 0; i < 3; ++i)
    {
        const auto p = L::effectLight (i);
        drawLedRim (g, p.x, p.y, L::effectLightRadius);
    }

    g.setColour (juce::Colour (0xff10171a));
    // The strip is filled before its rims, so the rims stay visible on top of it.
    g.fillRoundedRectangle (toRectangle (L::stepStrip), L::stepStripCorner);
    for (int j = 0; j < L::stepCount; ++j)
    {
        const auto p = L::stepLight (j);
        drawLedRim (g, p.x, p.y, L::stepLightRadius);
    }

    g.setColour (juce::Colour (0xff04090b));
    g.fillRoundedRectangle (toRectangle (L::leftDisplay), L::leftDisplayCorner);

    g.setColour (juce::Colour (0xffbcc4bf));
    g.setFont (10.0f);
    g.drawText ("JOYSTICK", textRect (L::joystickLabel), juce::Justification::centred, true);
}

// Every element is tested against the clip, so a repaint of one region redraws little besides it.
void KestroEditor::paintPanelOverlay (juce::Graphics& g, const PanelView& v)
{
    // Wells, rims, step strip and display box are in the backdrop.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            drawLight (g, L::octaveLight (k, i), L::octaveLightRadius, v.vcoOctaveLights[(size_t) (4 * k + i)]);
    for (int k = 0; k < 5; ++k)
        drawLight (g, L::keyboardOctaveLight (k), L::keyboardOctaveLightRadius, v.keyboardOctaveLights[(size_t) k]);
    for (int i = 0; i < 4; ++i)
        drawLight (g, L::voiceModeLight (i), L::voiceModeLightRadius, v.voiceModeLights[(size_t) i]);

    // The LATCH tag appears only in mode 0, the mode that shares the bottom voice light.
    if (v.latch && inClip (g, L::latchTag))
    {
        g.setColour (juce::Colour (0xffffb353));
        g.setFont (10.0f);
        g.drawText ("LATCH", textRect (L::latchTag), juce::Justification::centredLeft, true);
    }

    for (int i = 0; i < 3; ++i)
        drawLight (g, L::effectLight (i), L::effectLightRadius, v.effectLights[(size_t) i]);
    for (int j = 0; j < L::stepCount; ++j)
        drawLight (g, L::stepLight (j), L::stepLightRadius, v.stepLights[(size_t) j]);

    if (inClip (g, L::leftDisplay))
    {
        g.setColour (juce::Colour (0xff83c9ca));
        g.setFont (10.0f);
        drawFittedLine (g, v.engineLine, L::leftDisplayEngineLine);

        g.setColour (juce::Colour (0xffe2eedb));
        g.setFont (12.0f);
        drawFittedLine (g, v.nameLine, L::leftDisplayNameLine);
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        drawFittedLine (g, v.valueLine, L::leftDisplayValueLine);
    }

    if (inClip (g, L::waveformScreen))
        drawModeledWaveScreen (g, toRectangle (L::waveformScreen), v.wave);

    // The program text is empty unless encoder program mode is on, and so it is not drawn
    // otherwise.
    if (v.programText.isNotEmpty() && inClip (g, L::programText))
    {
        g.setColour (juce::Colour (0xffe4d5ac));
        g.setFont (11.0f);
        g.drawText (v.programText, textRect (L::programText), juce::Justification::centredLeft, true);
    }

    if (v.stepInfo.isNotEmpty() && inClip (g, L::stepInfo))
    {
        g.setColour (juce::Colour (0xffbcc4bf));
        g.setFont (14.0f);
        g.drawText (v.stepInfo, textRect (L::stepInfo), juce::Justification::centred, true);
    }
}

// Draws a full LED: the rim first, then the face over it.
void KestroEditor::drawLed (juce::Graphics& g, float cx, float cy, float r, bool on, juce::Colour colour)
{
    drawLedRim (g, cx, cy, r);
    drawLedLight (g, cx, cy, r, on, colour);
}

void KestroEditor::drawLedRim (juce::Graphics& g, float cx, float cy, float r)
{
    g.setColour (juce::Colour (0xff090b0c));
    // The rim reaches 2 units beyond the face: r = 5 gives a 14-unit circle starting at cx - 7.
    g.fillEllipse (cx - r - 2.0f, cy - r - 2.0f, 2.0f * r + 4.0f, 2.0f * r + 4.0f);
}

void KestroEditor::drawLedLight (juce::Graphics& g, float cx, float cy, float r, bool on, juce::Colour colour)
{
    // The glow is drawn only when the LED is on: a faint circle of twice the radius behind the
    // face.
    if (on)
    {
        g.setColour (colour.withAlpha (0.16f));
        g.fillEllipse (cx - 2.0f * r, cy - 2.0f * r, 4.0f * r, 4.0f * r);
    }

    const auto c1 = on ? colour.brighter (0.6f) : juce::Colour (0xff42443e);
    const auto c2 = on ? colour.darker (0.5f) : juce::Colour (0xff151916);
    // The gradient runs from upper left to lower right, and the small white ellipse adds a
    // highlight that is stronger when the LED is on.
    g.setGradientFill (juce::ColourGradient (c1, cx - 0.4f * r, cy - 0.5f * r, c2, cx + r, cy + r, false));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colours::white.withAlpha (on ? 0.8f : 0.15f));
    g.fillEllipse (cx - 0.4f * r, cy - 0.6f * r, 0.6f * r, 0.4f * r);
}

juce::String KestroEditor::valueText (int row) const
{
    const auto& spec = kParameterTable[(size_t) row];
    const int v = paramValue (spec.id);

    // v / 5 - 18 dB: 90 gives 0.0 dB, 0 gives -18.0 dB and 100 gives 2.0 dB.
    if (row == kProgramLevelRow)
        return juce::String (v / 5.0 - 18.0, 1) + " dB";

    // For a non-empty list such as "A|B|C" with minimum 0, a value of 1 shows "B". A value outside
    // the list falls through to the numeric forms below.
    if (*spec.choiceNames != 0)
    {
        const auto names = juce::StringArray::fromTokens (spec.choiceNames, "|", "");
        const int k = v - spec.minValue;
        if (k >= 0 && k < names.size())
            return names[k];
    }

    const juce::String id (spec.id);
    // For example, 150 shows as "50 %".
    if (id.startsWith ("program.vpm_param"))
        return juce::String (v - 100) + " %";
    if (spec.maxValue == 1023)
        return juce::String (v) + " / 1023";
    return juce::String (v);
}

// Picks a help text by the first keyword found in the id, so the order decides. "lfo_int" must
// come before "lfo" and "amp_eg" before "eg_", and "program.shift_shape_vpm" matches "shape". A
// cutoff id that also contains "keyboard" or "drive" falls through to the later tests, and an id
// that matches none gets the generic text.
juce::String KestroEditor::helpText (int row)
{
    const juce::String id (kParameterTable[(size_t) row].id);
    const auto has = [&id] (const char* keyword) { return id.contains (keyword); };

    if (has ("pitch"))
        return "Oscillator tuning. Raw value shown; the exact cents curve is not fully calibrated.";
    if (has ("shape"))
        return "Changes the selected oscillator's timbre. SHIFT selects its alternate shape parameter.";
    if (has ("cutoff") && ! has ("keyboard") && ! has ("drive"))
        return "Low-pass filter cutoff; higher values open the filter.";
    if (has ("resonance"))
        return "Emphasizes frequencies around the filter cutoff.";
    if (has ("voice_mode_depth"))
        return "Depth behavior follows POLY / DUO, UNISON, CHORD, or ARP mode.";
    if (has ("voice_mode_type"))
        return "Selects POLY, UNISON, CHORD, ARP or ARP LATCH; indicators follow this value.";
    if (has ("lfo_rate"))
        return "LFO speed; meaning depends on NORMAL, BPM or 1-SHOT mode. Raw value shown.";
    if (has ("lfo_int"))
        return "Bipolar LFO modulation depth. Raw center is 512.";
    if (has ("lfo"))
        return "Low-frequency modulation: waveform, mode, destination and synchronization.";
    if (has ("amp_eg"))
        return "Amplitude envelope: attack, decay, sustain and release shape the note's volume.";
    if (has ("eg_"))
        return "Modulation envelope; target chooses filter cutoff or oscillator pitch.";
    if (has ("vpm_param"))
        return "VPM engine edit parameter. Signed percent ranges from -100 to +100.";
    if (has ("select_"))
        return "Oscillator subtype; available USER sounds depend on modules installed on the XD.";
    if (has ("mod_fx") || has ("delay") || has ("reverb"))
        return "Effect parameter. Bank switch selects MOD / REVERB / DELAY; SHIFT selects MOD subtype.";
    if (has ("level"))
        return "Adjusts this source's level. Program Level is the overall patch gain.";
    if (has ("sync"))
        return "Hard synchronizes oscillator 2 to oscillator 1.";
    if (has ("ring"))
        return "Enables ring modulation between oscillator 1 and oscillator 2.";
    if (has ("portamento"))
        return "Pitch glide between notes; zero turns glide off.";
    if (has ("octave"))
        return "Selects the oscillator pitch register.";
    if (has ("wave"))
        return "Selects square, triangle or sawtooth waveform.";
    return "Mapped XD program parameter. Numeric values are raw unless a unit or named choice is shown.";
}
