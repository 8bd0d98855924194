#include "EditorFixture.h"
#include "RecordingPeer.h"

#include "editor/HardwareLook.h"
#include "editor/PanelLayout.h"
#include "support/TestData.h"

#include <algorithm>

namespace
{
    void render (KestroEditor& e)
    {
        juce::Image frame (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (frame);
        e.paintEntireComponent (g, false);
    }

    struct Counts
    {
        int knobs = getKnobDrawCount(), bodies = getKnobBodyRenderCount(), buttons = MetalButton::getPaintCount();
    };
}

// The editor repaints itself every tick; its children are redrawn only when
// what they show changed.
TEST_F (EditorFixture, ARefreshWithoutChangeRedrawsNoKnobOrButton)
{
    auto& e = openEditor();
    processor->snapshotValid = true;
    e.timerCallback();
    render (e);

    const Counts warm;
    for (int i = 0; i < 3; ++i)
    {
        e.timerCallback();
        render (e);
    }
    const Counts idle;
    EXPECT_EQ (idle.knobs, warm.knobs);
    EXPECT_EQ (idle.buttons, warm.buttons);

    setParam ("program.cutoff", 300);   // one knob moves
    processor->lastReadProgram[170] |= 1;   // one step light comes on
    e.timerCallback();
    render (e);
    const Counts changed;
    EXPECT_EQ (changed.knobs, idle.knobs + 1);
    EXPECT_EQ (changed.bodies, idle.bodies);   // the body comes from the cache
    EXPECT_EQ (changed.buttons, idle.buttons + 1);
    EXPECT_TRUE (e.stepButtons[0]->ledOn);
}

namespace
{
    class WindowedEditor final : public KestroEditor
    {
    public:
        using KestroEditor::KestroEditor;

        juce::ComponentPeer* createNewPeer (int, void*) override { return new RecordingPeer (*this); }
    };

    struct Difference
    {
        int largest = 0;
        juce::Rectangle<int> area;   // the pixels differing by more than allowed
    };

    // A buffered widget's image is blended once more than its direct drawing:
    // 4 levels on antialiased edges at the first width, up to 11 at others.
    constexpr int bufferedTolerance = 12;

    Difference compare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within, int allowed = 0)
    {
        Difference d;
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        within = within.getIntersection (a.getBounds());
        for (int y = within.getY(); y < within.getBottom(); ++y)
            for (int x = within.getX(); x < within.getRight(); ++x)
            {
                const auto* p = pa.getPixelPointer (x, y);
                const auto* q = pb.getPixelPointer (x, y);
                int m = 0;
                for (int c = 0; c < 4; ++c)
                    m = std::max (m, std::abs ((int) p[c] - (int) q[c]));
                d.largest = std::max (d.largest, m);
                if (m > allowed)
                    d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
            }
        return d;
    }

    juce::String describe (juce::Rectangle<int> r)
    {
        return r.toString();
    }

    juce::RectangleList<int> together (const std::vector<juce::Rectangle<int>>& areas)
    {
        juce::RectangleList<int> list;
        for (const auto& a : areas)
            list.add (a);
        return list;
    }
}

// The refresh repaints only the regions whose drawing changed. After every
// tick of a run of changes, the frame that results from painting only the
// requested areas over the previous frame must equal a fresh full paint; and
// leaving out any one region the editor found changed must show.
class PartialRepaint : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        makeProcessor();
        setParam ("program.cutoff", 1023);   // the waveform holds still until the LFO step
        editor = std::make_unique<WindowedEditor> (*processor);
        editor->setVisible (true);
        editor->addToDesktop (0);
        peer = dynamic_cast<RecordingPeer*> (editor->getPeer());
        ASSERT_NE (peer, nullptr);

        peer->requested = { editor->getLocalBounds() };   // the window's first expose
        shown = paintRequested ({}, peer->requested);
        peer->requested.clear();
        shownRegions = panelRegions (editor->panelView());
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    // What the window shows after painting the areas over a copy of before.
    juce::Image paintRequested (const juce::Image& before, const std::vector<juce::Rectangle<int>>& areas)
    {
        auto after = before.getWidth() == editor->getWidth() && before.getHeight() == editor->getHeight()
                         ? before.createCopy()
                         : juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::RectangleList<int> clip;
        for (const auto& a : areas)
            clip.add (a.getIntersection (after.getBounds()));
        if (! clip.isEmpty())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (after, {}, clip);
            peer->handlePaint (context);
        }
        return after;
    }

    // The editor and every child painted directly, no cached image used.
    juce::Image freshFullPaint()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        {
            juce::Graphics::ScopedSaveState saved (g);
            editor->paint (g);
        }
        for (auto* child : editor->getChildren())
            if (child->isVisible())
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (child->getPosition());
                g.reduceClipRegion (child->getLocalBounds());
                child->paintEntireComponent (g, false);
            }
        return image;
    }

    // One tick after an action, then the checks.
    void tick (const char* step)
    {
        SCOPED_TRACE (step);
        editor->timerCallback();

        const auto requested = peer->requested;
        peer->requested.clear();
        const auto regions = panelRegions (editor->panelView());
        ASSERT_EQ (regions.size(), shownRegions.size());

        everChanged.resize (regions.size(), false);
        missedWhenLeftOut.resize (regions.size(), false);
        const bool sameSize = shown.getWidth() == editor->getWidth() && shown.getHeight() == editor->getHeight();

        // Each changed region left out in turn, before the real paint (a
        // paint notes what it drew).
        std::vector<size_t> changed;
        for (size_t i = 0; i < regions.size(); ++i)
            if (regions[i].shows != shownRegions[i].shows)
                changed.push_back (i);

        std::vector<std::pair<size_t, juce::Image>> withoutOne;
        for (auto i : changed)
        {
            everChanged[i] = true;
            if (! sameSize)
                continue;
            auto fewer = requested;
            const auto pixels = editor->regionPixels (regions[i].area);
            const auto it = std::find (fewer.begin(), fewer.end(), pixels);
            if (it == fewer.end())
                continue;   // not asked for: the frame check below tells whether it shows
            fewer.erase (it);
            withoutOne.emplace_back (i, paintRequested (shown, fewer));
        }

        shown = paintRequested (shown, requested);

        // The frame a whole-window repaint shows, buffered widgets from their images.
        const auto whole = paintRequested ({}, { editor->getLocalBounds() });
        const auto d = compare (shown, whole, shown.getBounds());
        EXPECT_EQ (d.largest, 0) << "partial frame differs from a full repaint in " << describe (d.area);

        // Drawn afresh, no image used: no buffered widget shows an old drawing.
        const auto full = freshFullPaint();
        const auto fresh = compare (shown, full, shown.getBounds(), bufferedTolerance);
        EXPECT_LE (fresh.largest, bufferedTolerance) << "partial frame differs from a fresh paint in " << describe (fresh.area);

        for (auto& [i, image] : withoutOne)
            if (compare (image, whole, editor->regionPixels (regions[i].area)).largest > 0)
                missedWhenLeftOut[i] = true;

        shownRegions = regions;
    }

    void hoverKnob (const char* id)
    {
        for (auto& k : editor->knobs)
            if (k.row == rowOf (id))
                k.slider->onHover();
    }

    void loadProgram (const ProgramData& image)
    {
        processor->lastReadProgram = image;
        processor->snapshotValid = true;
        const KestroProcessor::DeviceValueScope fromDevice;
        for (int row = 0; row < kParameterCount; ++row)
            if (const int value = readProgramValue (image, row); value >= 0)
                setParam (kParameterTable[(size_t) row].id, value);
        setParam ("program.cutoff", 1023);
    }

    RecordingPeer* peer = nullptr;
    juce::Image shown;
    std::vector<PanelRegion> shownRegions;
    std::vector<bool> everChanged, missedWhenLeftOut;
};

TEST_F (PartialRepaint, EveryTickShowsWhatAFullPaintShows)
{
    auto& e = *editor;
    auto& s = session();

    tick ("nothing changed");
    EXPECT_TRUE (std::none_of (everChanged.begin(), everChanged.end(), [] (bool b) { return b; }));

    {
        const juce::ScopedLock lock (processor->statusLock);
        processor->statusText = "XD values read. Live send enabled.";
    }
    tick ("status line");

    hoverKnob ("program.resonance");
    tick ("hover over a knob: help line and left display");
    e.masterSlider->onHover();
    tick ("hover over a slider: help text");
    e.functionButtons[0]->setState (juce::Button::buttonOver);
    tick ("hover over a button");
    e.functionButtons[0]->setState (juce::Button::buttonNormal);
    e.hoverText.clear();
    tick ("hover gone");

    s.liveEnabled = true;
    s.channel = 10;
    s.ready = true;
    tick ("live: connection tag, buttons enabled");

    auto program = loadLectroFlute();
    loadProgram (program);
    tick ("a program loaded");

    for (int k = 0; k < 5; ++k)
    {
        setParam ("program.vco_1_octave", std::min (k, 3));
        setParam ("program.vco_2_octave", 3 - std::min (k, 3));
        setParam ("program.voice_mode_type", 4 - k);
        processor->lastReadProgram[16] = (uint8_t) k;
        tick ("octave, voice mode and keyboard octave lights");
    }

    for (int on : { 1, 0 })
    {
        for (auto* id : { "program.mod_fx_on_off", "program.reverb_on_off", "program.delay_on_off" })
            setParam (id, on);
        processor->lastReadProgram[170] = processor->lastReadProgram[171] = on ? 0xff : 0x00;
        tick ("effect lights, step lights and FX ON");
    }

    s.transportRunning = true;
    s.transportRequested = true;
    s.clockTicks = 6 * 4;
    tick ("transport: play step colour and PLAY light");

    hoverKnob ("program.cutoff");
    tick ("cutoff selected");
    setParam ("program.cutoff", 600);
    tick ("a knob turned: knob, value line and waveform");

    setParam ("program.multi_type", (paramInt (*processor, "program.multi_type") + 1) % 3);
    tick ("a rebinding: select knob and engine line");
    e.shiftClicked();
    tick ("SHIFT rebinds");

    setParam ("program.lfo_int", 1023);
    for (int i = 0; i < 3; ++i)
        tick ("the LFO moves the waveform");
    setParam ("program.cutoff", 1023);
    tick ("waveform still again");

    e.encoderProgramMode = true;
    s.currentProgram = 7;
    tick ("program text");
    e.encoderProgramMode = false;
    tick ("program text gone");
    e.selectedStep = 2;
    tick ("step info");

    processor->joystickX = 0.5f;
    tick ("joystick moved on the hardware");

    e.aboutButton.onClick();
    tick ("About panel shown");
    e.aboutPanel.setVisible (false);
    tick ("About panel hidden");

    e.setSize (1868, 867);
    tick ("resized to full width");
    {
        const juce::ScopedLock lock (processor->statusLock);
        processor->statusText = "Control readback verified. Live send enabled.";
    }
    tick ("status line at full width");
    e.setSize (1000, 464);
    tick ("resized to the smallest width");
    tick ("nothing changed at the smallest width");

    for (size_t i = 0; i < everChanged.size(); ++i)
    {
        EXPECT_TRUE (everChanged[i]) << "region " << i << " never changed in the run";
        EXPECT_TRUE (! everChanged[i] || missedWhenLeftOut[i]) << "leaving out region " << i << " never showed";
    }
}

// With nothing changing, a tick asks for no repaint at all: with the curve
// still (cutoff 1023) and with an LFO Int at its centre moving it by less
// than anything drawn.
TEST_F (PartialRepaint, AnIdleTickRepaintsNothing)
{
    for (int cutoff : { 1023, 300 })
    {
        setParam ("program.vco1_level", 1023);
        setParam ("program.cutoff", cutoff);
        setParam ("program.lfo_int", 512);
        tick ("settle");
        for (int i = 0; i < 30; ++i)
        {
            editor->timerCallback();
            EXPECT_TRUE (peer->requested.empty())
                << "cutoff " << cutoff << ": " << peer->requested.size() << " areas, first " << describe (peer->requested[0]);
            peer->requested.clear();
        }
    }
}

// A change made after a tick, then a paint whose clip spans its region
// without covering it (a clip is known by its bounds only): the next tick
// still repaints it.
TEST_F (PartialRepaint, AChangeInAGapOfAPaintsClipIsRepaintedAtTheNextTick)
{
    tick ("first");
    {
        const juce::ScopedLock lock (processor->statusLock);
        processor->statusText = "Request busy, offline, or disconnected. Wait for completion, then retry.";
    }
    const auto line = editor->regionPixels ({ PanelLayout::statusLine.x, PanelLayout::statusLine.y,
                                              PanelLayout::statusLine.width, PanelLayout::statusLine.height });
    shown = paintRequested (shown, { line.withHeight (1).translated (0, -1), line.withY (line.getBottom()).withHeight (1) });
    tick ("after a paint around the changed status line");
}

// A paint covers its whole clip whatever asked for it: an expose where a
// window above the panel went, a part of a region only, or an area whose
// drawing changed after the last tick. Each area starts as another window's
// picture and must come out as a full paint draws it.
TEST_F (PartialRepaint, APaintOfAnAreaTheRefreshDidNotAskForDrawsWhatAFullPaintDraws)
{
    loadProgram (loadLectroFlute());
    setParam ("program.lfo_int", 1023);
    tick ("a program loaded");

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;   // pixels at the first width
    };
    const Case cases[] = {
        { "a dialog in the middle", { 444, 204, 512, 216 } },
        { "a menu at the top left", { 38, 0, 196, 112 } },
        { "a port popup over the picture", { 232, 36, 250, 300 } },
        { "a strip across the waveform screen above the program text", { 1100, 240, 301, 9 } },
        { "one pixel column through the lights", { 301, 0, 1, 650 } },
    };

    // An antialiased edge cut by the clip may round a level or two differently.
    constexpr int clipEdgeTolerance = 2;

    for (const auto& c : cases)
        for (const bool changedSinceTick : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (changedSinceTick ? ", state changed since the tick" : ""));
            if (changedSinceTick)
            {
                setParam ("program.vco_1_octave", (paramInt (*processor, "program.vco_1_octave") + 1) % 4);
                processor->lastReadProgram[170] ^= 0xff;
                session().currentProgram = session().currentProgram.load() + 1;
                editor->hoverText = "JOYSTICK   X " + juce::String (c.area.getX());
            }

            auto covered = shown.createCopy();
            juce::Graphics (covered).fillRect (c.area);   // black: what the other window left
            const auto exposed = paintRequested (covered, { c.area });
            const auto whole = paintRequested ({}, { editor->getLocalBounds() });
            const auto d = compare (exposed, whole, c.area, clipEdgeTolerance);
            EXPECT_LE (d.largest, clipEdgeTolerance) << "left unpainted or stale in " << describe (d.area);
            const auto outside = compare (exposed, covered, editor->getLocalBounds()).area;
            EXPECT_TRUE (outside.isEmpty() || c.area.contains (outside)) << "painted outside its clip";

            editor->timerCallback();   // let the refresh catch up before the next case
            shown = paintRequested (shown, peer->requested);
            peer->requested.clear();
        }
}

namespace
{
    // A window of the desktop that is no real window: its peer only records.
    class OtherWindow final : public juce::Component
    {
    public:
        OtherWindow() { setBounds (444, 204, 512, 216); }
        juce::ComponentPeer* createNewPeer (int, void*) override { return new RecordingPeer (*this); }
    };
}

// A dialog or menu closed over the panel: the window system's expose for what
// it uncovers may come late, so the next refresh repaints the panel itself,
// whether the window was deleted, hidden or taken off the desktop.
TEST_F (PartialRepaint, AWindowClosedOverThePanelHasTheNextRefreshRepaintTheWholePanel)
{
    enum class Close { deleted, hidden, offDesktop };
    for (const auto how : { Close::deleted, Close::hidden, Close::offDesktop })
    {
        SCOPED_TRACE ((int) how);
        auto window = std::make_unique<OtherWindow>();
        window->addToDesktop (0);
        window->setVisible (true);
        editor->timerCallback();
        EXPECT_TRUE (peer->requested.empty()) << "a window opening asks for nothing";

        switch (how)
        {
            case Close::deleted: window.reset(); break;
            case Close::hidden: window->setVisible (false); break;
            case Close::offDesktop: window->removeFromDesktop(); break;
        }

        editor->timerCallback();
        const auto repainted = together (peer->requested);
        EXPECT_TRUE (repainted.containsRectangle (editor->getLocalBounds())) << "repainted " << describe (repainted.getBounds());
        peer->requested.clear();

        editor->timerCallback();
        EXPECT_TRUE (peer->requested.empty()) << "repainted again with no window closed";
        peer->requested.clear();
    }
}

// The waveform screen and the program text on it repaint as one, and a
// repaint must reach as far as they draw. At full width (scale 1) a change of
// the program text repaints every pixel the screen draws, to its last column.
TEST_F (PartialRepaint, AtFullWidthAProgramTextChangeRepaintsTheWaveformScreenToItsLastColumn)
{
    editor->setSize (1868, 867);
    editor->encoderProgramMode = true;
    editor->timerCallback();
    peer->requested.clear();
    shown = paintRequested ({}, { editor->getLocalBounds() });

    // What the overlay draws around the screen, alone on a clear image.
    juce::Image alone (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (alone);
        const auto screen = PanelLayout::pictureToDesign (PanelLayout::waveformScreen);
        g.reduceClipRegion (juce::Rectangle<float> (screen.x, screen.y, screen.width, screen.height)
                                .getSmallestIntegerContainer().expanded (12));
        g.addTransform (juce::AffineTransform::translation (0.0f, KestroEditor::pictureTop));
        editor->paintPanelOverlay (g, editor->panelView());
    }
    juce::Rectangle<int> drawn;
    {
        const juce::Image::BitmapData pixels (alone, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < alone.getHeight(); ++y)
            for (int x = 0; x < alone.getWidth(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
    }
    ASSERT_GE (drawn.getRight(), 1697) << "the screen reaches x 1697 at scale 1, drawn " << describe (drawn);

    for (const int program : { 7, 123, 0 })
    {
        session().currentProgram = program;
        editor->timerCallback();
        const auto repainted = together (peer->requested);
        EXPECT_TRUE (repainted.containsRectangle (drawn))
            << "program " << program << ": drawn " << describe (drawn) << ", repainted " << describe (repainted.getBounds());

        shown = paintRequested (shown, peer->requested);
        peer->requested.clear();
        const auto d = compare (shown, paintRequested ({}, { editor->getLocalBounds() }), drawn);
        EXPECT_EQ (d.largest, 0) << "program " << program << ": the screen differs from a full paint in " << describe (d.area);
    }
}
