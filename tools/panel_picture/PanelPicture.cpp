/*
 * Paints the panel's static background picture at the layout's picture size: a brushed metal
 * plate, the engraved section frame, recesses, scales and printed legends placed from
 * PanelLayout's tables, around the lights, displays and controls the editor paints on top. draw()
 * runs the painters in a fixed order, so later ones cover earlier ones and the plate edge comes
 * last. drawAlignmentCheck() outlines the layout's rectangles and lights over the picture so they
 * can be checked against it, and encodeJpeg() turns an image into JPEG bytes.
 */
#include "PanelPicture.h"

#include "editor/PanelLayout.h"

#include <cmath>

namespace PanelPicture
{
namespace
{
namespace L = PanelLayout;

constexpr float pi = juce::MathConstants<float>::pi;
// Picture size as floats, for the geometry below.
constexpr float pictureW = (float) L::pictureWidth;
constexpr float pictureH = (float) L::pictureHeight;

const juce::Colour ink { 0xffddd7c9 };
const juce::Colour dimInk { 0xffa3a9a8 };
const juce::Colour titleInk { 0xffece5d3 };
const juce::Colour plateTop { 0xff2a2f32 };
const juce::Colour plateBottom { 0xff1a1d1f };

// Angles as the editor's knobs use them: radians clockwise from 12 o'clock.
constexpr float knobArcStart = 1.25f * pi;
constexpr float knobArcEnd = 2.75f * pi;
constexpr float defaultArcStart = 1.2f * pi; // JUCE's slider default
constexpr float defaultArcEnd = 2.8f * pi;

// Where the section titles run; the controls sit between these lines.
constexpr float topTitleY = 52.0f;
constexpr float middleTitleY = 181.0f;
constexpr float lowerTitleY = 300.0f;
constexpr float programLineY = 170.5f;
constexpr float sequencerTitleY = 420.0f;
constexpr float gridTop = 40.0f;
constexpr float gridBottom = 412.0f;
constexpr float sequencerBottom = 590.0f;
constexpr float trimTop = 604.0f;

// Right edges of the panel's columns: they serve both as the engraved dividers and as the spans of
// the section titles.
constexpr float masterRight = 150.0f, voiceRight = 263.0f, vcoRight = 780.0f, mixerRight = 880.0f,
                filterRight = 1007.0f, envelopeRight = 1470.0f, panelRight = 1856.0f, panelLeft = 12.0f,
                wordmarkRight = 440.0f, stepStripRight = 1456.0f;

struct SectionTitle
{
    const char* title;
    float x0, x1, y;
};

// Each entry centres a title between two column edges on one title row, e.g. the three VCO-column
// titles share the span from voiceRight to vcoRight on three rows.
constexpr SectionTitle sectionTitles[] {
    { "MASTER", panelLeft, masterRight, topTitleY },
    { "VOICE MODE", masterRight, voiceRight, topTitleY },
    { "VCO 1", voiceRight, vcoRight, topTitleY },
    { "VCO 2", voiceRight, vcoRight, middleTitleY },
    { "MULTI ENGINE", voiceRight, vcoRight, lowerTitleY },
    { "MIXER", vcoRight, mixerRight, topTitleY },
    { "FILTER", mixerRight, filterRight, topTitleY },
    { "AMP EG", filterRight, envelopeRight, topTitleY },
    { "EG", filterRight, envelopeRight, middleTitleY },
    { "LFO", filterRight, envelopeRight, lowerTitleY },
    { "EFFECTS", envelopeRight, panelRight, topTitleY },
    { "SEQUENCER", wordmarkRight, stepStripRight, sequencerTitleY },
};

// Converts the layout's plain rectangles and points into JUCE's float types.
juce::Rectangle<float> toJuce (L::Rect r) { return { r.x, r.y, r.width, r.height }; }
juce::Point<float> toJuce (L::Point p) { return { p.x, p.y }; }

juce::Font legendFont (float height)
{
    // Looked up once per process, since listing the installed typefaces is costly.
    static const bool haveDejaVu = juce::Font::findAllTypefaceNames().contains ("DejaVu Sans");
    // A named face keeps the picture the same when another default font gets installed.
    return haveDejaVu ? juce::Font ("DejaVu Sans", height, juce::Font::bold)
                      : juce::Font (height, juce::Font::bold);
}

// Draws one printed legend, squeezed horizontally when it is wider than its area.
void drawLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                 juce::Justification justification, juce::Colour colour, float kerning = 0.0f)
{
    auto font = legendFont (height).withExtraKerningFactor (kerning);
    const auto width = font.getStringWidthFloat (text);

    // E.g. text 120 px wide in a 100 px area gets a horizontal scale of 100 / 120, about 0.83, so
    // it fits without being cut off. The positive check keeps the division well defined.
    if (width > area.getWidth() && width > 0.0f)
        font = font.withHorizontalScale (area.getWidth() / width);

    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

// Width of a legend as drawLegend would print it before any squeeze, so callers can lay out around
// the text.
float legendWidth (const juce::String& text, float height, float kerning = 0.0f)
{
    return legendFont (height).withExtraKerningFactor (kerning).getStringWidthFloat (text);
}

//==============================================================================
// Metal plate

void drawPlate (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0e10));

    // The plate is inset 3 px from the picture edge, so the dark fill shows as a border around it.
    const auto plate = juce::Rectangle<float> (0.0f, 0.0f, pictureW, pictureH).reduced (3.0f);
    juce::Path outline;
    outline.addRoundedRectangle (plate, 10.0f);

    // Restores the clip when the function returns; until then the grain and the light stay inside
    // the rounded plate.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);
    g.setGradientFill (juce::ColourGradient (plateTop, 0.0f, 0.0f, plateBottom, 0.0f, pictureH, false));
    g.fillPath (outline);

    // Brushed grain: one faint line per row and scattered longer streaks.
    juce::Random grain (0x4b657374);

    // One full-width line per pixel row, randomly light or dark, at most 2.8% opaque. The fixed
    // seed above makes the grain the same on every run.
    for (int y = 0; y < L::pictureHeight; ++y)
    {
        const auto colour = grain.nextBool() ? juce::Colours::white : juce::Colours::black;
        g.setColour (colour.withAlpha (grain.nextFloat() * 0.028f));
        g.fillRect (0.0f, (float) y, pictureW, 1.0f);
    }

    for (int i = 0; i < 2400; ++i)
    {
        const auto x = grain.nextFloat() * pictureW;
        const auto y = (float) grain.nextInt (L::pictureHeight);
        // Streaks are 30 to 350 px long and centred on x, so some start left of the plate and get
        // clipped.
        const auto length = 30.0f + grain.nextFloat() * 320.0f;
        const auto colour = grain.nextBool() ? juce::Colours::white : juce::Colours::black;
        g.setColour (colour.withAlpha (0.012f + grain.nextFloat() * 0.03f));
        g.fillRect (x - length * 0.5f, y, length, 1.0f);
    }

    // Soft light from above left.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), 420.0f, -160.0f,
                                             juce::Colours::transparentWhite, 420.0f + 1500.0f, 700.0f, true));
    // A radial light centred above the plate fades out towards the lower right.
    g.fillPath (outline);
}

// The lower lip of the case, below the sequencer.
void drawTrim (juce::Graphics& g)
{
    // Inset 3 px on three sides like the plate, running from trimTop down to the plate's bottom
    // edge.
    const juce::Rectangle<float> trim (3.0f, trimTop, pictureW - 6.0f, pictureH - 3.0f - trimTop);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15181a), 0.0f, trim.getY(),
                                             juce::Colour (0xff0e1012), 0.0f, trim.getBottom(), false));
    g.fillRect (trim);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // A dark line on the trim's top edge and a faint lit line just above it give the lip its step.
    g.fillRect (trim.getX(), trim.getY(), trim.getWidth(), 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (trim.getX(), trim.getY() - 1.0f, trim.getWidth(), 1.0f);
}

void drawPlateEdge (juce::Graphics& g)
{
    // Drawn last over the whole picture: a lit inner rim 1 px inside a dark outer rim.
    const auto plate = juce::Rectangle<float> (0.0f, 0.0f, pictureW, pictureH).reduced (3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.13f));
    g.drawRoundedRectangle (plate.reduced (1.0f), 9.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (plate, 10.0f, 1.2f);
}

void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    constexpr float r = 5.5f;
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // A shadow slightly larger than the head, offset left and up, then the head shaded from upper
    // left to lower right.
    g.fillEllipse (c.x - r - 1.5f, c.y - r - 1.0f, 2.0f * r + 3.0f, 2.0f * r + 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6c7377), c.x - r, c.y - r,
                                             juce::Colour (0xff23282b), c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0xff0c0f11));
    // The slot is tilted a little instead of lying flat.
    g.drawLine (c.x - 3.6f, c.y + 1.2f, c.x + 3.6f, c.y - 1.2f, 1.4f);
}

//==============================================================================
// Printed frame

void engravedLine (juce::Graphics& g, float x0, float y0, float x1, float y1)
{
    // Only horizontal and vertical lines are expected; anything else is treated as vertical.
    const bool horizontal = y0 == y1;
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawLine (x0, y0, x1, y1, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    // The faint highlight sits 1 px below a horizontal line or 1 px right of a vertical one, which
    // makes it read as cut into the plate.
    g.drawLine (x0 + (horizontal ? 0.0f : 1.0f), y0 + (horizontal ? 1.0f : 0.0f),
                x1 + (horizontal ? 0.0f : 1.0f), y1 + (horizontal ? 1.0f : 0.0f), 1.0f);
}

void drawSectionTitle (juce::Graphics& g, const SectionTitle& s)
{
    // E.g. "MASTER" spans 12 to 150: the inset gives 21 to 141 and a centre of 81. The two lines
    // run from 21 to 81 - half - 7 and from 81 + half + 7 to 141, leaving a 7 px gap on each side
    // of the text.
    constexpr float height = 11.0f, kerning = 0.14f, inset = 9.0f, gap = 7.0f;
    const float x0 = s.x0 + inset, x1 = s.x1 - inset;
    const float centre = (x0 + x1) * 0.5f;
    const float half = legendWidth (s.title, height, kerning) * 0.5f;

    engravedLine (g, x0, s.y, centre - half - gap, s.y);
    engravedLine (g, centre + half + gap, s.y, x1, s.y);
    // The box is 4 px wider than the measured text, so drawLegend never needs to squeeze it.
    drawLegend (g, s.title, { centre - half - 2.0f, s.y - 7.0f, 2.0f * half + 4.0f, 14.0f }, height,
                juce::Justification::centred, titleInk, kerning);
}

void drawFrame (juce::Graphics& g)
{
    // Vertical dividers at every column edge except the panel's own right edge, from the top of
    // the grid to its bottom.
    for (auto x : { masterRight, voiceRight, vcoRight, mixerRight, filterRight, envelopeRight })
        engravedLine (g, x, gridTop, x, gridBottom);

    // Only the master divider continues into the sequencer row; the other two start just under the
    // sequencer title.
    engravedLine (g, masterRight, gridBottom + 2.0f, masterRight, sequencerBottom);
    engravedLine (g, wordmarkRight, sequencerTitleY + 6.0f, wordmarkRight, sequencerBottom);
    engravedLine (g, stepStripRight, sequencerTitleY + 6.0f, stepStripRight, sequencerBottom);

    for (const auto& s : sectionTitles)
        drawSectionTitle (g, s);

    // The sequencer title's own lines cover only the span between its ends. These extra segments
    // continue the rule into the columns left and right of it.
    engravedLine (g, masterRight + 9.0f, sequencerTitleY, wordmarkRight - 9.0f, sequencerTitleY);
    engravedLine (g, stepStripRight + 9.0f, sequencerTitleY, panelRight - 9.0f, sequencerTitleY);
    // Separates the effects column's upper part from the program area below it.
    engravedLine (g, envelopeRight + 9.0f, programLineY, panelRight - 9.0f, programLineY);
}

//==============================================================================
// Wells, recesses and scales

// A shallow recess: dark inside, a dark upper edge and a faint lit lower edge.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
{
    // The lit outline is shifted 0.8 px down, so only its lower edge shows past the dark outline;
    // the fill goes last, over the inner half of both strokes.
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.drawRoundedRectangle (area.expanded (1.0f).translated (0.0f, 0.8f), corner + 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawRoundedRectangle (area.expanded (0.6f), corner + 0.6f, 1.2f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
}

juce::Point<float> onCircle (juce::Point<float> c, float radius, float angle)
{
    // Sine for x and minus cosine for y: angle 0 lands at 12 o'clock and angles grow clockwise,
    // because screen y grows downwards.
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// The body radius the editor's knob drawing uses for a rectangle.
float knobBodyRadius (juce::Rectangle<float> r)
{
    // E.g. a 60 by 70 rectangle gives (60 - 14) / 2 = 23.
    return (juce::jmin (r.getWidth(), r.getHeight()) - 14.0f) * 0.5f;
}

void drawKnobScale (juce::Graphics& g, juce::Rectangle<float> rect, float start, float end, int ticks)
{
    const auto c = rect.getCentre();
    const auto r = knobBodyRadius (rect);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A dark ring just outside the body, which the editor's knob then covers at its rim.
    g.drawEllipse (c.x - r - 2.5f, c.y - r - 2.5f, 2.0f * r + 5.0f, 2.0f * r + 5.0f, 1.6f);

    for (int i = 0; i < ticks; ++i)
    {
        // Callers pass 11 or 5 ticks, so ticks - 1 is never zero. With 11 ticks on the 1.5π arc
        // the ticks are 0.15π (27°) apart.
        const auto angle = start + (end - start) * (float) i / (float) (ticks - 1);
        // The ends are major, and so is the middle tick when the count is odd, e.g. ticks 0, 5 and
        // 10 of 11, or 0, 2 and 4 of 5.
        const bool major = i == 0 || i == ticks - 1 || (ticks % 2 == 1 && i == ticks / 2);
        const auto inner = onCircle (c, r + 4.5f, angle);
        // Ticks start 4.5 px outside the body; major ones reach 10 px out, minor ones 8 px.
        const auto outer = onCircle (c, r + (major ? 10.0f : 8.0f), angle);
        g.setColour (major ? ink : ink.withAlpha (0.72f));
        g.drawLine ({ inner, outer }, major ? 1.5f : 1.0f);
    }
}

void drawEncoderScale (juce::Graphics& g, juce::Rectangle<float> rect)
{
    const auto c = rect.getCentre();
    const auto r = knobBodyRadius (rect);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (rect.reduced (3.0f));

    // 32 dots around a full turn, which has no end stops; every fourth dot, eight in all at 45°
    // apart, is larger and full ink.
    for (int i = 0; i < 32; ++i)
    {
        const auto p = onCircle (c, r + 8.0f, 2.0f * pi * (float) i / 32.0f);
        const auto d = i % 4 == 0 ? 2.4f : 1.5f;
        g.setColour (i % 4 == 0 ? ink : ink.withAlpha (0.6f));
        g.fillEllipse (p.x - d * 0.5f, p.y - d * 0.5f, d, d);
    }
}

void drawLeverSlot (juce::Graphics& g, juce::Rectangle<float> rect, float plateWidth = 24.0f)
{
    const auto c = rect.getCentre();
    const auto h = rect.getHeight();
    // The slot spans the lever tip's positions at values 1 and 0, with 9 px more at each end.
    const auto top = c.y + L::leverTipOffset (1.0f) * h - 9.0f;
    const auto bottom = c.y + L::leverTipOffset (0.0f) * h + 9.0f;

    drawRecess (g, { c.x - plateWidth * 0.5f, top, plateWidth, bottom - top }, 5.0f, juce::Colour (0xff151a1c));
    g.setColour (juce::Colour (0xff050708));
    // A 7 px dark groove inside the recess, 6 px short of it at each end, with fully rounded ends.
    g.fillRoundedRectangle (c.x - 3.5f, top + 6.0f, 7.0f, bottom - top - 12.0f, 3.5f);
}

//==============================================================================
// Legends of the controls

void drawKnobLabel (juce::Graphics& g, juce::Rectangle<float> rect, const char* label)
{
    drawLegend (g, label, { rect.getCentreX() - 50.0f, rect.getBottom() + 1.0f, 100.0f, 12.0f }, 10.0f,
                juce::Justification::centred, ink, 0.04f);
}

void drawLeverLabel (juce::Graphics& g, juce::Rectangle<float> rect, const char* label)
{
    drawLegend (g, label, { rect.getCentreX() - 30.0f, rect.getBottom() + 2.0f, 60.0f, 12.0f }, 10.0f,
                juce::Justification::centred, ink, 0.04f);
}

void drawPositionNames (juce::Graphics& g, const L::KnobSpec& spec, const L::KnobSpec* next)
{
    const auto& names = spec.positions;

    // A control marked shared has its names printed by the control before it, so it draws none
    // itself.
    if (names.count < 2 || spec.positionSide == L::LegendSide::shared)
        return;

    const auto rect = toJuce (spec.rect);
    const auto rows = L::legendRows (spec);
    // next is checked for null because the last control in the table has no neighbour.
    const bool sharedWithNext = next != nullptr && next->positionSide == L::LegendSide::shared;
    constexpr float height = 8.5f, width = 44.0f;

    for (int v = 0; v < names.count; ++v)
    {
        const auto y = rows.y[(size_t) v];
        juce::Rectangle<float> area;
        auto justification = juce::Justification::centredLeft;

        if (sharedWithNext)
        {
            // Shared names go once, centred halfway between the two controls.
            const auto middle = (rect.getCentreX() + toJuce (next->rect).getCentreX()) * 0.5f;
            area = { middle - 18.0f, y - 6.0f, 36.0f, 12.0f };
            justification = juce::Justification::centred;
        }
        else if (spec.positionSide == L::LegendSide::left)
        {
            // Names on the left end 11 px left of the control's centre and are right-justified
            // against it.
            area = { rect.getCentreX() - 11.0f - width, y - 6.0f, width, 12.0f };
            justification = juce::Justification::centredRight;
        }
        else
        {
            area = { rect.getCentreX() + 11.0f, y - 6.0f, width, 12.0f };
        }

        // rows.y gives each position's row, in the same order as the names.
        drawLegend (g, names.names[(size_t) v], area, height, justification, dimInk);
    }
}

void drawKnobs (juce::Graphics& g)
{
    for (size_t i = 0; i < L::knobTable.size(); ++i)
    {
        const auto& spec = L::knobTable[i];
        const auto rect = toJuce (spec.rect);

        if (spec.kind == L::KnobKind::leverSwitch)
        {
            drawLeverSlot (g, rect);
            drawLeverLabel (g, rect, spec.label);
            // The following entry is passed so that a shared neighbour's legend can be placed; the
            // bound check keeps the last entry from reading past the table.
            drawPositionNames (g, spec, i + 1 < L::knobTable.size() ? &L::knobTable[i + 1] : nullptr);
        }
        else
        {
            drawKnobScale (g, rect, knobArcStart, knobArcEnd, 11);
            drawKnobLabel (g, rect, spec.label);
        }
    }
}

void drawExtraSliders (juce::Graphics& g)
{
    const auto bank = toJuce (L::effectBankSlider.rect());
    // Narrower than the others: the effect lights sit close beside it.
    drawLeverSlot (g, bank, 2.0f * (L::effectLight (0).x - L::effectLightRadius - 5.0f - bank.getCentreX()));
    // Its label goes above the slot, unlike the other sliders' labels.
    drawLegend (g, L::effectBankSlider.label, { bank.getCentreX() - 30.0f, bank.getY() - 14.0f, 60.0f, 12.0f },
                10.0f, juce::Justification::centred, ink, 0.04f);

    for (const auto* spec : { &L::masterSlider, &L::tempoSlider, &L::octaveSlider })
    {
        const auto rect = toJuce (spec->rect());
        // These sliders use the default JUCE arc, not the editor's knob arc; the octave slider
        // gets 5 ticks, the others 11.
        drawKnobScale (g, rect, defaultArcStart, defaultArcEnd, spec == &L::octaveSlider ? 5 : 11);
        drawKnobLabel (g, rect, spec->label);
    }
}

//==============================================================================
// Around the lights and displays the editor paints

void drawLightSocket (juce::Graphics& g, juce::Point<float> c, float radius)
{
    // A faint lit disc shifted 0.8 px down, then a dark disc on top, leaving a lit crescent along
    // the lower rim.
    const auto r = radius + 3.2f;
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillEllipse (c.x - r, c.y - r + 0.8f, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0xff0a0d0e));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
}

void drawOctaveLights (juce::Graphics& g)
{
    for (int vco = 0; vco < 2; ++vco)
    {
        drawRecess (g, toJuce (L::octaveWell (vco)), L::octaveWellCorner, juce::Colour (0xff11181b));

        for (int i = 0; i < 4; ++i)
        {
            const auto p = toJuce (L::octaveLight (vco, i));
            // The labels sit in a fixed column at x 417, level with each light.
            drawLegend (g, L::octaveLightLabels[(size_t) i], { 417.0f, p.y - 6.0f, 24.0f, 12.0f }, 9.0f,
                        juce::Justification::centredLeft, dimInk);
        }
    }
}

void drawKeyboardOctaveLights (juce::Graphics& g)
{
    for (int k = 0; k < 5; ++k)
    {
        const auto p = toJuce (L::keyboardOctaveLight (k));
        drawLightSocket (g, p, L::keyboardOctaveLightRadius);
        drawLegend (g, L::keyboardOctaveLabels[(size_t) k], { p.x - 11.0f, p.y - 22.0f, 22.0f, 11.0f }, 8.5f,
                    juce::Justification::centred, dimInk);
    }
}

void drawVoiceModeLights (juce::Graphics& g)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto p = toJuce (L::voiceModeLight (i));
        drawLightSocket (g, p, L::voiceModeLightRadius);
        // The label runs from 9 px right of the light to 3 px short of the voice column's right
        // edge, so a long name is squeezed rather than crossing the divider.
        drawLegend (g, L::voiceModeLabels[(size_t) i], { p.x + 9.0f, p.y - 6.0f, voiceRight - 3.0f - (p.x + 9.0f), 12.0f },
                    8.5f, juce::Justification::centredLeft, dimInk);
    }
}

void drawEffectLights (juce::Graphics& g)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto p = toJuce (L::effectLight (i));
        drawLightSocket (g, p, L::effectLightRadius);
        drawLegend (g, L::effectLightLabels[(size_t) i], { p.x + 7.0f, p.y - 6.0f, 32.0f, 12.0f }, 8.5f,
                    juce::Justification::centredLeft, dimInk);
    }
}

void drawDisplays (juce::Graphics& g)
{
    auto bezel = [&g] (L::Rect r, float corner, juce::Colour screen)
    {
        const auto area = toJuce (r);
        // The bezel recess reaches 6 px beyond the screen, with its corner rounded 4 px more to
        // keep the rim even.
        drawRecess (g, area.expanded (6.0f), corner + 4.0f, juce::Colour (0xff0d1113));
        g.setColour (screen);
        g.fillRoundedRectangle (area, corner);
    };

    bezel (L::leftDisplay, L::leftDisplayCorner, juce::Colour (0xff04090b));
    bezel (L::waveformScreen, 4.0f, juce::Colour (0xff03090c));
    // The step strip gets only its recess.
    drawRecess (g, toJuce (L::stepStrip).expanded (2.0f), L::stepStripCorner + 2.0f, juce::Colour (0xff10171a));
}

//==============================================================================
// Buttons, encoder, joystick

juce::Rectangle<float> inPicture (L::Rect design) { return toJuce (L::designToPicture (design)); }

// The recess reaches 2 px beyond the button.
void drawButtonRecess (juce::Graphics& g, juce::Rectangle<float> button)
{
    drawRecess (g, button.expanded (2.0f), 4.5f, juce::Colour (0xff0c0f11));
}

void drawStepButtons (juce::Graphics& g)
{
    for (int i = 0; i < L::stepCount; ++i)
    {
        const auto button = inPicture (L::stepButtonDesign (i));
        drawButtonRecess (g, button);
        // Step numbers are printed from 1, under each button.
        drawLegend (g, juce::String (i + 1), { button.getX(), button.getBottom() + 4.0f, button.getWidth(), 12.0f },
                    10.0f, juce::Justification::centred, ink);
    }

    // Bars under each group of four steps.
    for (int group = 0; group < 4; ++group)
    {
        const auto first = inPicture (L::stepButtonDesign (group * 4));
        const auto last = inPicture (L::stepButtonDesign (group * 4 + 3));
        g.setColour (dimInk.withAlpha (0.55f));
        // The bar runs from 2 px inside the first button's left edge to 2 px inside the fourth's
        // right edge, 19 px below the buttons and under their numbers.
        g.fillRect (first.getX() + 2.0f, first.getBottom() + 19.0f, last.getRight() - first.getX() - 4.0f, 1.2f);
    }
}

void drawFunctionButtons (juce::Graphics& g)
{
    for (const auto& spec : L::functionButtons)
    {
        const auto button = inPicture (spec.design);
        drawButtonRecess (g, button);
        // Function button legends go above the button, not below.
        drawLegend (g, spec.label, { button.getCentreX() - 32.0f, button.getY() - 15.0f, 64.0f, 12.0f }, 9.0f,
                    juce::Justification::centred, ink, 0.04f);
    }
}

void drawJoystickPlate (juce::Graphics& g)
{
    const auto stick = inPicture (L::joystickDesign);
    // The plate reaches down to cover the joystick's label as well, with 3 px spare on every side.
    const auto plate = stick.withBottom (L::joystickLabel.bottom() + 3.0f).expanded (3.0f, 3.0f);
    drawRecess (g, plate, 8.0f, juce::Colour (0xff14181b));
}

void drawWordmark (juce::Graphics& g)
{
    // The area lies between the master divider and the wordmark divider, 14 px in from each.
    const juce::Rectangle<float> area (masterRight + 14.0f, 448.0f, wordmarkRight - masterRight - 28.0f, 110.0f);
    drawLegend (g, "ZELTO BRASTEL", area.withHeight (30.0f), 19.0f, juce::Justification::centred,
                titleInk.withAlpha (0.9f), 0.22f);
    g.setColour (dimInk.withAlpha (0.6f));
    // A thin rule between the title and the subtitle, 30 px shorter than the area at each end.
    g.fillRect (area.getX() + 30.0f, area.getY() + 36.0f, area.getWidth() - 60.0f, 1.0f);
    drawLegend (g, "PANEL EDITOR  /  LIVE CONTROL", area.withY (area.getY() + 42.0f).withHeight (14.0f), 9.0f,
                juce::Justification::centred, dimInk, 0.16f);
}

void drawPicture (juce::Graphics& g)
{
    // Order sets what covers what: plate and trim first, then frame and recesses, then scales and
    // legends, screws near the end and the plate edge over everything.
    drawPlate (g);
    drawTrim (g);
    drawFrame (g);
    drawDisplays (g);
    drawOctaveLights (g);
    drawKeyboardOctaveLights (g);
    drawVoiceModeLights (g);
    drawEffectLights (g);
    drawKnobs (g);
    drawExtraSliders (g);
    drawEncoderScale (g, inPicture (L::encoderDesign));
    // Moved down 6 px, so the label clears the encoder's ring of dots.
    drawKnobLabel (g, inPicture (L::encoderDesign).translated (0.0f, 6.0f), L::encoderLabel);
    drawStepButtons (g);
    drawFunctionButtons (g);
    drawJoystickPlate (g);
    drawWordmark (g);

    // One screw 16 px in from each corner.
    for (auto p : { juce::Point<float> (16.0f, 16.0f), { pictureW - 16.0f, 16.0f },
                    { 16.0f, pictureH - 16.0f }, { pictureW - 16.0f, pictureH - 16.0f } })
        drawScrew (g, p);

    drawPlateEdge (g);
}

//==============================================================================

void outline (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRect (r, 1.0f);
}

void outlineLight (juce::Graphics& g, L::Point p, float radius)
{
    g.setColour (juce::Colour (0xffff40ff));
    g.drawEllipse (p.x - radius, p.y - radius, 2.0f * radius, 2.0f * radius, 1.0f);
}

void drawOutlines (juce::Graphics& g)
{
    // One colour per kind of outline, so stray rectangles can be told apart in the check image.
    const juce::Colour knob (0xffff3030), extra (0xffffa000), child (0xff30e0ff), display (0xff40ff40),
                       text (0xffffff40);

    for (const auto& spec : L::knobTable)
        outline (g, toJuce (spec.rect), knob);

    for (const auto& spec : L::extraSliders)
        outline (g, toJuce (spec.rect()), extra);

    outline (g, inPicture (L::joystickDesign), child);
    outline (g, inPicture (L::encoderDesign), child);

    for (int i = 0; i < L::stepCount; ++i)
        outline (g, inPicture (L::stepButtonDesign (i)), child);

    for (const auto& spec : L::functionButtons)
        outline (g, inPicture (spec.design), child);

    for (int vco = 0; vco < 2; ++vco)
    {
        outline (g, toJuce (L::octaveWell (vco)), display);

        for (int i = 0; i < 4; ++i)
            outlineLight (g, L::octaveLight (vco, i), L::octaveLightRadius);
    }

    for (int k = 0; k < 5; ++k)
        outlineLight (g, L::keyboardOctaveLight (k), L::keyboardOctaveLightRadius);

    for (int i = 0; i < 4; ++i)
        outlineLight (g, L::voiceModeLight (i), L::voiceModeLightRadius);

    for (int i = 0; i < 3; ++i)
        outlineLight (g, L::effectLight (i), L::effectLightRadius);

    for (int j = 0; j < L::stepCount; ++j)
        outlineLight (g, L::stepLight (j), L::stepLightRadius);

    // Display areas share a colour with the octave wells.
    for (auto r : { L::stepStrip, L::leftDisplay, L::waveformScreen })
        outline (g, toJuce (r), display);

    // Text areas the editor writes into, outlined so that text can be checked against the printed
    // frame.
    for (auto r : { L::latchTag, L::leftDisplayEngineLine, L::leftDisplayNameLine, L::leftDisplayValueLine,
                    L::programText, L::joystickLabel, L::stepInfo })
        outline (g, toJuce (r), text);
}

} // namespace

juce::Image draw()
{
    // An RGB image cleared to start with, in software memory, so drawing needs no native graphics
    // context.
    juce::Image image (juce::Image::RGB, L::pictureWidth, L::pictureHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawPicture (g);
    return image;
}

juce::Image drawAlignmentCheck()
{
    // The outlines go over a full picture, so any misalignment shows against what is printed.
    auto image = draw();
    juce::Graphics g (image);
    drawOutlines (g);
    return image;
}

juce::MemoryBlock encodeJpeg (const juce::Image& image)
{
    juce::MemoryBlock block;
    // The stream replaces the block's contents instead of appending to them.
    juce::MemoryOutputStream stream (block, false);
    juce::JPEGImageFormat format;
    format.setQuality (jpegQuality);
    format.writeImageToStream (image, stream);
    // Flushed before returning, so every written byte is in the block.
    stream.flush();
    return block;
}

} // namespace PanelPicture
