#include "EditorFixture.h"
#include "RecordingPeer.h"
#include "editor/PendingRepaints.h"
#include "support/EditorSetup.h"

#include <algorithm>

namespace
{
    constexpr juce::uint32 amber = 0xffffa44f;
    constexpr juce::uint32 cyan = 0xffa0e3d1;
    constexpr juce::uint32 green = 0xff9be0b5;

    void setTempo (ProgramData& d, int tenths)
    {
        d[164] = (uint8_t) (tenths & 0xff);
        d[165] = (uint8_t) ((d[165] & 0xf0) | ((tenths >> 8) & 0x0f));
    }
}

class EditorRefresh : public EditorFixture
{
protected:
    // A program read: tempo 120.0, octave +1, 16 steps of sixteenths.
    void giveSnapshot()
    {
        auto& d = processor->lastReadProgram;
        setTempo (d, 1200);
        d[16] = 3;
        d[166] = 16;
        d[167] = 0;
        processor->snapshotValid = true;
    }

    std::vector<int> litSteps()
    {
        std::vector<int> lit;
        for (int i = 0; i < 16; ++i)
            if (editor->stepButtons[(size_t) i]->ledOn)
                lit.push_back (i);
        return lit;
    }

    std::vector<int> cyanSteps()
    {
        std::vector<int> result;
        for (int i = 0; i < 16; ++i)
            if (editor->stepButtons[(size_t) i]->ledColour.getARGB() == cyan)
                result.push_back (i);
            else
                EXPECT_EQ (editor->stepButtons[(size_t) i]->ledColour.getARGB(), amber) << i;
        return result;
    }
};

TEST_F (EditorRefresh, FirstRefreshSelectsTheLastHardwareRow)
{
    makeProcessor();
    auto& fresh = openEditor();
    EXPECT_EQ (fresh.selectedParam, 0);   // the list had just selected row 2
    EXPECT_EQ (fresh.lastSeenHardwareRow, 0);
    editor.reset();

    processor->lastHardwareRow = 33;
    auto& e = openEditor();
    EXPECT_EQ (e.selectedParam, 33);

    // Only a change of the hardware row moves the selection again.
    e.selectedParam = 5;
    e.hoverText = "hint";
    e.timerCallback();
    EXPECT_EQ (e.selectedParam, 5);
    processor->lastHardwareRow = 7;
    e.timerCallback();
    EXPECT_EQ (e.selectedParam, 7);
    EXPECT_TRUE (e.hoverText.isEmpty());
}

TEST_F (EditorRefresh, WithoutAProgramReadLightsStayOffAndKnobsAlone)
{
    makeProcessor();
    auto& d = processor->lastReadProgram;
    d[170] = d[171] = 0xff;
    setTempo (d, 1500);
    setParam ("program.mod_fx_on_off", 1);
    auto& e = openEditor();
    e.tempoSlider->setValue (99.0, juce::dontSendNotification);
    e.timerCallback();

    EXPECT_TRUE (litSteps().empty());
    EXPECT_FALSE (e.functionButtons[8]->ledOn);
    EXPECT_EQ (e.tempoSlider->getValue(), 99.0);
}

TEST_F (EditorRefresh, ATempoOrOctaveEditIsKeptFor1500Ms)
{
    makeProcessor();
    giveSnapshot();
    auto& e = openEditor();
    EXPECT_DOUBLE_EQ (e.tempoSlider->getValue(), 120.0);
    EXPECT_EQ (e.octaveSlider->getValue(), 1.0);

    e.tempoSlider->setValue (150.0, juce::dontSendNotification);
    e.octaveSlider->setValue (-2.0, juce::dontSendNotification);
    const double now = juce::Time::getMillisecondCounterHiRes();
    e.lastTempoEditMs = now - 1400.0;
    e.lastOctaveEditMs = now - 1400.0;
    e.timerCallback();
    EXPECT_DOUBLE_EQ (e.tempoSlider->getValue(), 150.0);
    EXPECT_EQ (e.octaveSlider->getValue(), -2.0);

    e.lastTempoEditMs = now - 1600.0;
    e.timerCallback();
    EXPECT_DOUBLE_EQ (e.tempoSlider->getValue(), 120.0);
    EXPECT_EQ (e.octaveSlider->getValue(), -2.0);

    e.lastOctaveEditMs = now - 1600.0;
    e.timerCallback();
    EXPECT_EQ (e.octaveSlider->getValue(), 1.0);

    // The high nibble of byte 165 is not part of the tempo.
    setTempo (processor->lastReadProgram, 3000);
    processor->lastReadProgram[165] |= 0xa0;
    e.timerCallback();
    EXPECT_DOUBLE_EQ (e.tempoSlider->getValue(), 300.0);
}

TEST_F (EditorRefresh, StepLightsFollowTheNoteFlagsAndTheCursor)
{
    makeProcessor();
    giveSnapshot();
    processor->lastReadProgram[170] = 0b00000101;   // steps 1 and 3
    processor->lastReadProgram[171] = 0b10000000;   // step 16
    auto& e = openEditor();
    EXPECT_EQ (litSteps(), (std::vector<int> { 0, 2, 15 }));
    EXPECT_TRUE (cyanSteps().empty());

    e.selectedStep = 4;
    e.timerCallback();
    EXPECT_EQ (cyanSteps(), (std::vector<int> { 4 }));

    // While step recording, the recording step is the cursor.
    session().stepRecordEnabled = true;
    session().stepRecordStep = 9;
    e.timerCallback();
    EXPECT_EQ (cyanSteps(), (std::vector<int> { 9 }));
}

TEST_F (EditorRefresh, PlayStepCountsClockTicksPerStep)
{
    makeProcessor();
    giveSnapshot();
    auto& e = openEditor();
    session().transportRunning = true;

    struct Case { int steps, resolution, ticks, playStep; };
    const Case cases[] = {
        { 16, 0, 0, 0 },     { 16, 0, 5, 0 },     { 16, 0, 6, 1 },     { 16, 0, 6 * 17, 1 },
        { 8, 1, 12 * 3, 3 }, { 4, 2, 24 * 5, 1 }, { 40, 0, 6 * 20, 4 },   // more than 16 steps counts 16
        { 0, 9, 95, 0 },     { 0, 9, 96, 0 },     { 0, 9, 96 * 7 + 3, 0 }, // one step of 96 ticks
    };
    for (const auto& c : cases)
    {
        processor->lastReadProgram[166] = (uint8_t) c.steps;
        processor->lastReadProgram[167] = (uint8_t) c.resolution;
        session().clockTicks = c.ticks;
        e.timerCallback();
        EXPECT_EQ (cyanSteps(), (std::vector<int> { c.playStep }))
            << c.steps << " steps, resolution " << c.resolution << ", " << c.ticks << " ticks";
    }

    session().transportRunning = false;
    e.timerCallback();
    EXPECT_TRUE (cyanSteps().empty());
}

TEST_F (EditorRefresh, MotionModeLightsShowTheFourSlots)
{
    makeProcessor();
    giveSnapshot();
    auto& d = processor->lastReadProgram;
    d[170] = d[171] = 0xff;
    d[174] = 1; d[176] = 0xfe; d[178] = 0; d[180] = 3;   // slots 1 and 4 on
    auto& e = openEditor();
    EXPECT_EQ (litSteps().size(), 16u);

    e.motionMode = true;
    e.timerCallback();
    EXPECT_EQ (litSteps(), (std::vector<int> { 0, 3 }));
    EXPECT_TRUE (e.functionButtons[4]->ledOn);
}

TEST_F (EditorRefresh, FunctionButtonsFollowTheSessionAndTheModes)
{
    makeProcessor();
    auto& e = openEditor();
    const auto& b = e.functionButtons;

    EXPECT_FALSE (e.readButton.isEnabled());
    EXPECT_FALSE (b[1]->isEnabled());   // BACKUP
    EXPECT_FALSE (b[6]->isEnabled());   // REC
    EXPECT_FALSE (b[7]->isEnabled());   // REST
    EXPECT_FALSE (e.tempoSlider->isEnabled());
    EXPECT_FALSE (e.parameterList.isEnabled());
    EXPECT_FALSE (e.valueSlider.isEnabled());
    for (int always : { 0, 2, 3, 4, 5, 8 })
        EXPECT_TRUE (b[(size_t) always]->isEnabled()) << always;

    session().ready = true;
    session().liveEnabled = true;
    session().stepRecordEnabled = true;
    e.editPage = true;
    e.shiftMode = true;
    e.timerCallback();
    EXPECT_TRUE (e.readButton.isEnabled());
    EXPECT_TRUE (b[1]->isEnabled());
    EXPECT_TRUE (b[6]->isEnabled());
    EXPECT_TRUE (b[7]->isEnabled());
    EXPECT_TRUE (e.tempoSlider->isEnabled());
    EXPECT_TRUE (e.octaveSlider->isEnabled());
    EXPECT_TRUE (e.parameterList.isEnabled());
    EXPECT_TRUE (b[0]->ledOn);
    EXPECT_TRUE (b[3]->ledOn);
    EXPECT_TRUE (b[6]->ledOn);
    for (int never : { 1, 2, 7 })
        EXPECT_FALSE (b[(size_t) never]->ledOn) << never;

    // PLAY: lit while running by request or report; green when reported.
    session().transportRunning = true;
    session().transportRequested = true;
    e.timerCallback();
    EXPECT_TRUE (b[5]->ledOn);
    EXPECT_EQ (b[5]->ledColour.getARGB(), amber);
    session().transportReceived = true;
    e.timerCallback();
    EXPECT_EQ (b[5]->ledColour.getARGB(), green);
    session().transportRunning = false;
    e.timerCallback();
    EXPECT_FALSE (b[5]->ledOn);
}

TEST_F (EditorRefresh, FxOnLightShowsTheChosenBanksSwitch)
{
    makeProcessor();
    processor->snapshotValid = true;
    setParam ("program.delay_on_off", 1);
    auto& e = openEditor();
    EXPECT_FALSE (e.functionButtons[8]->ledOn);   // MOD bank, its effect off

    e.effectBankSlider->setValue (0.0, juce::sendNotificationSync);   // DELAY
    e.timerCallback();
    EXPECT_TRUE (e.functionButtons[8]->ledOn);
}

TEST_F (EditorRefresh, JoystickAndMasterVolumeFollowTheProcessorUnlessHeld)
{
    makeProcessor();
    auto& e = openEditor();
    processor->joystickX = 0.5f;
    processor->joystickY = -0.25f;
    processor->masterVolume = 4000;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.joystick.stickX, 0.5f);
    EXPECT_FLOAT_EQ (e.joystick.stickY, -0.25f);
    EXPECT_EQ (e.masterSlider->getValue(), 4000.0);
    EXPECT_EQ (session().pendingMasterVolume.load(), -1);   // set without notification

    e.joystick.dragging = true;
    e.joystick.stickX = -1.0f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.joystick.stickX, -1.0f);
    e.joystick.dragging = false;
}

TEST_F (EditorRefresh, LfoPhaseAdvancesWithTheRate)
{
    makeProcessor();
    setParam ("program.lfo_rate", 500);
    auto& e = openEditor();   // one refresh already ran
    const float afterFirst = e.lfoPhase;
    EXPECT_FLOAT_EQ (afterFirst, 500.0f * 0.0002f + 0.025f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.lfoPhase, 2.0f * afterFirst);
}

TEST_F (EditorRefresh, ClosingWhileHoldingTheJoystickCentresIt)
{
    makeProcessor();
    openEditor();
    processor->joystickX = 0.7f;
    editor.reset();
    EXPECT_EQ (processor->joystickX, 0.7f);   // not held: nothing centred or sent
    EXPECT_EQ (session().pendingJoystick.load(), -1);

    auto& e = openEditor();
    e.joystick.dragging = true;
    processor->joystickX = 0.7f;
    processor->joystickY = 0.2f;
    editor.reset();
    EXPECT_EQ (processor->joystickX, 0.0f);
    EXPECT_EQ (processor->joystickY, 0.0f);
    EXPECT_EQ (session().pendingJoystick.load(), (juce::int64) 8192 << 16);   // the centre
}

// On a window the display's vertical blank paces the refresh. Whatever the
// display's rate, it keeps to the 30 Hz grid: about 30 refreshes a second,
// none skipped and none crowded, and a stall does not bring a burst.
TEST (RefreshPacing, VerticalBlanksOfAnyRateKeepToThirtyRefreshesASecond)
{
    for (const double rate : { 30.0, 60.0, 75.0, 100.0, 144.0, 240.0 })
    {
        const double blankMs = 1000.0 / rate;
        double next = 0.0;
        std::vector<double> refreshes;
        for (int i = 0; i < (int) (3000.0 / blankMs); ++i)
        {
            const double now = 5000.0 + i * blankMs + ((i % 3) - 1) * 0.3;   // a little jitter
            if (KestroEditor::refreshDueAt (now, next))
                refreshes.push_back (now);
        }

        EXPECT_NEAR ((double) refreshes.size(), 90.0, 1.0) << rate << " Hz";
        for (size_t k = 1; k < refreshes.size(); ++k)
        {
            const double gap = refreshes[k] - refreshes[k - 1];
            EXPECT_LE (gap, 1000.0 / 30.0 + blankMs + 1.0) << rate << " Hz, refresh " << k;
            EXPECT_GE (gap, std::max (1000.0 / 30.0 - blankMs - 1.0, 20.0)) << rate << " Hz, refresh " << k;
        }
    }
}

// A 30 Hz display's blanks come a little early or late: one up to a
// millisecond before its due time still counts, so every blank refreshes.
TEST (RefreshPacing, BlanksJitteringAroundThirtyHertzGiveThirtyRefreshesASecond)
{
    const double jitters[][6] = {
        { 0.0, -0.99, 0.0, -0.99, 0.0, -0.99 },   // every other blank almost a millisecond early
        { 0.0, -0.6, 0.8, -0.9, 0.3, -0.75 },      // early and late in turn
        { 0.0, -0.25, -0.5, -0.75, -0.9, -0.99 },  // drifting early
    };
    for (const auto& jitter : jitters)
    {
        double next = 0.0;
        int refreshes = 0;
        for (int i = 0; i < 90; ++i)   // three seconds of blanks
            if (KestroEditor::refreshDueAt (5000.0 + i * 1000.0 / 30.0 + jitter[i % 6], next))
                ++refreshes;
        EXPECT_EQ (refreshes, 90) << "jitter from " << jitter[1] << " ms";
    }
}

TEST (RefreshPacing, AfterAStallOneRefreshThenTheGridAgain)
{
    double next = 0.0;
    ASSERT_TRUE (KestroEditor::refreshDueAt (1000.0, next));
    EXPECT_FALSE (KestroEditor::refreshDueAt (1010.0, next));
    EXPECT_TRUE (KestroEditor::refreshDueAt (1500.0, next));      // the window was held up
    EXPECT_FALSE (KestroEditor::refreshDueAt (1510.0, next));     // no catching up
    EXPECT_FALSE (KestroEditor::refreshDueAt (1520.0, next));
    EXPECT_TRUE (KestroEditor::refreshDueAt (1534.0, next));
}

// The timer runs only while no window shows the editor; a timer stopped by
// whoever steps the refresh by hand stays stopped.
TEST_F (EditorRefresh, OnAWindowTheVerticalBlankTakesOverFromTheTimer)
{
    makeProcessor();
    setParam ("program.lfo_rate", 500);
    auto& e = openEditor();
    ASSERT_TRUE (e.isTimerRunning());

    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    pumpUntil ([&] { return ! e.isTimerRunning(); }, 1000);
    EXPECT_FALSE (e.isTimerRunning());

    const float phase = e.lfoPhase;
    pumpUntil ([&] { return e.lfoPhase != phase; }, 1000);
    EXPECT_NE (e.lfoPhase, phase);   // refreshed from the vertical blank

    e.removeFromDesktop();
    pumpUntil ([&] { return e.isTimerRunning(); }, 1000);
    EXPECT_TRUE (e.isTimerRunning());   // no more blanks: the timer again

    auto& stepped = openEditor();
    stepped.stopTimer();
    stepped.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    stepped.setVisible (true);
    const float steppedPhase = stepped.lfoPhase;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (stepped.lfoPhase, steppedPhase);
    EXPECT_FALSE (stepped.isTimerRunning());
    stepped.removeFromDesktop();
}

// What changes on a window reaches the screen within a few refreshes, whether
// or not the display gives vertical blanks: under Wine none comes, and JUCE's
// Windows window would keep every repaint after the first paint to itself.
TEST_F (EditorRefresh, OnAWindowAChangedKnobIsPaintedWithinAFewRefreshes)
{
    // Painted whenever the window paints where it lies.
    struct PaintProbe final : juce::Component
    {
        PaintProbe() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    auto& e = openEditor();
    const auto cutoff = std::find_if (e.knobs.begin(), e.knobs.end(),
                                      [&] (const KnobEntry& k) { return k.row == rowOf ("program.cutoff"); });
    ASSERT_NE (cutoff, e.knobs.end());
    PaintProbe probe;
    e.addAndMakeVisible (probe);
    probe.setBounds (cutoff->slider->getBounds());

    e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    e.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return probe.paints > 0; }, 5000)) << "no first paint";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // the window manager's expose, if any

    const int paintsBefore = probe.paints;
    setParam ("program.cutoff", cutoff->slider->getValue() > 500.0 ? 100 : 900);
    EXPECT_TRUE (pumpUntil ([&] { return probe.paints > paintsBefore; }, 2000)) << "the turned knob was not painted";
    e.removeFromDesktop();
}

// A window that is not opaque (a drop shadow, a dialog's) paints itself whole
// whenever its repaints are handed over. While nothing asks it to repaint, a
// second of refreshes leaves it alone; what it is asked for still shows.
TEST_F (EditorRefresh, AWindowNothingAsksToRepaintIsNotPaintedOnEveryRefresh)
{
    struct SeeThroughWindow final : juce::Component
    {
        SeeThroughWindow() { setOpaque (false); }
        void paint (juce::Graphics& g) override { ++paints; g.fillAll (juce::Colours::black.withAlpha (0.3f)); }
        int paints = 0;
    };

    auto& e = openEditor();
    SeeThroughWindow window;
    window.setBounds (40, 40, 200, 12);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.paints > 0; }, 5000)) << "no first paint";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // the window manager's expose, if any

    e.stopTimer();
    const int paintsIdle = window.paints;
    for (int refresh = 0; refresh < 30; ++refresh)
    {
        e.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000 / 30);
    }
    EXPECT_LE (window.paints - paintsIdle, 2) << "painted while nothing asked";

    const int paintsAsked = window.paints;
    window.repaint();
    e.timerCallback();
    EXPECT_TRUE (pumpUntil ([&] { return window.paints > paintsAsked; }, 2000)) << "the asked repaint was not painted";
}

// Where no vertical blank hands JUCE's repaints to the system (JUCE's Windows
// window), the refresh hands over every window's; one that is not opaque only
// when something asked it to repaint since the last refresh. Counted here on
// any system, on windows of the test's own: one built as the program dialog
// is (opaque, as JUCE's top-level windows are) and one that is not opaque,
// holding a field a digit is typed into.
TEST_F (EditorFixture, PendingRepaintsHandsOverAWindowThatIsNotOpaqueOnlyOnceAskedToRepaint)
{
    struct CountedDialog final : juce::AlertWindow
    {
        CountedDialog() : juce::AlertWindow ("Select XD program", "Enter a program number from 1 to 500.",
                                             juce::MessageBoxIconType::NoIcon)
        {
            addTextEditor ("number", "1", "Program", false);
            addButton ("Load", 1);
            addButton ("Cancel", 0);
        }
        juce::ComponentPeer* createNewPeer (int style, void*) override { return peer = new RecordingPeer (*this, style); }
        RecordingPeer* peer = nullptr;
    };
    struct SeeThroughWindow final : juce::Component
    {
        SeeThroughWindow()
        {
            setOpaque (false);
            setSize (300, 100);
            field.setBounds (20, 30, 120, 24);
            addAndMakeVisible (field);
        }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.3f)); }
        juce::ComponentPeer* createNewPeer (int style, void*) override { return peer = new RecordingPeer (*this, style); }
        juce::TextEditor field;
        RecordingPeer* peer = nullptr;
    };

    CountedDialog dialog;
    SeeThroughWindow window;
    for (juce::Component* w : { (juce::Component*) &dialog, (juce::Component*) &window })
    {
        w->addToDesktop (0);
        w->setVisible (true);
    }
    ASSERT_TRUE (dialog.peer != nullptr && window.peer != nullptr);
    ASSERT_TRUE (dialog.isOpaque());

    // The see-through window's hand-overs in one refresh; the dialog goes on each.
    const auto refresh = [&]
    {
        const int before = window.peer->handOvers, dialogBefore = dialog.peer->handOvers;
        PendingRepaints::handOverOfEveryWindow();
        EXPECT_EQ (dialog.peer->handOvers, dialogBefore + 1) << "the opaque dialog was not handed over";
        return window.peer->handOvers - before;
    };

    EXPECT_EQ (refresh(), 1) << "a window met for the first time";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (refresh(), 0) << "handed over with nothing asked, refresh " << i;

    // A digit typed into the field repaints only part of the window.
    window.peer->requested.clear();
    window.field.keyPressed (juce::KeyPress ('4', {}, '4'));   // as the keyboard gives it to the field
    EXPECT_EQ (window.field.getText(), "4");
    ASSERT_FALSE (window.peer->requested.empty()) << "the typed digit asked for no repaint";
    for (const auto& area : window.peer->requested)
        EXPECT_TRUE (window.field.getBounds().contains (area)) << area.toString();
    EXPECT_EQ (refresh(), 1) << "the digit's repaint was not handed over";
    EXPECT_EQ (refresh(), 0) << "handed over again with nothing more asked";

    // A repaint of the whole window reaches it and is handed over, once.
    window.peer->requested.clear();
    window.repaint();
    EXPECT_EQ (window.peer->requested, std::vector<juce::Rectangle<int>> { window.getLocalBounds() })
        << "the window was not asked to repaint itself";
    EXPECT_EQ (refresh(), 1) << "the whole window's repaint was not handed over";
    EXPECT_EQ (refresh(), 0);
}
