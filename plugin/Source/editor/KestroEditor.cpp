/*
 * Builds the panel window: the constructor creates every control over the panel picture, wires
 * each callback to a handler, sets the size limits and starts the 30 Hz refresh. timerCallback is
 * that refresh: it copies the processor's and session's state into sliders, the joystick and the
 * button lights, then asks for the repaints that state needs. The refresh is first driven by the
 * timer. When the first vertical blank arrives, the timer stops, the blanks drive it on a 30 Hz
 * grid, and vBlankWatch restarts the timer once 250 ms pass without a blank.
 */
#include "editor/KestroEditor.h"
#include "editor/PanelLayout.h"
#include "editor/PendingRepaints.h"
#include "editor/QueuedXEvents.h"
#include "processor/KestroProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <vector>

namespace
{
    // The 30 Hz refresh: its timer's period, and the grid the vertical blank keeps to.
    constexpr int refreshPeriodMs = 1000 / 30;
    // The timer's period rounds down to 33 ms, while the grid keeps the exact 33.33 ms, so
    // blank-paced refreshes do not drift.
    constexpr double refreshGridMs = 1000.0 / 30.0;
    // Used both as vBlankWatch's period and as the age of the last blank that counts as stopped.
    constexpr int vBlankWatchMs = 250;      // no blank for this long: the timer takes over

    // Amber is the resting LED colour, cyan marks the playing or cursor step and green marks
    // transport received from the synthesizer.
    constexpr unsigned int amber = 0xffffa44f;
    constexpr unsigned int cyan = 0xffa0e3d1;
    constexpr unsigned int green = 0xff9be0b5;

    // Indexes in functionButtons, in creation order.
    enum FunctionButton
    {
        // createFunctionButtons pushes buttons in PanelLayout::functionButtons order, so this enum
        // must follow that table's order.
        editModeButton, writeButton, exitButton, shiftButton,
        motionModeButton, playButton, recButton, restButton, fxOnButton
    };

    // Every limit keeps the 1401:650 ratio, e.g. 1000 / 464 ≈ 2.155, and the maximum width equals
    // designWidth, so scale() stays at or below 1.
    constexpr int minimumWidth = 1000, minimumHeight = 464;
    constexpr int maximumWidth = 1868, maximumHeight = 867;
    constexpr double aspectRatio = 2.1553846153846155;   // 1401 / 650
    constexpr int initialWidth = 1401, initialHeight = 650;
    // lastTempoEditMs and lastOctaveEditMs start at -2000, so the hold has already lapsed at the
    // first refresh.
    constexpr double editHoldMs = 1500.0;                  // a knob edit outlives the image this long

    // A lever's printed legend rows as shares of its rectangle's height, lowest value first.
    std::vector<float> shareOfHeight (const PanelLayout::LegendRows& rows, const PanelLayout::Rect& rect)
    {
        // Example: a row at y 300 in a rect with y 250 and height 100 gives a share of 0.5. Only
        // the first rows.count entries of rows.y are read.
        std::vector<float> shares;
        for (int v = 0; v < rows.count; ++v)
            shares.push_back ((rows.y[(size_t) v] - rect.y) / rect.height);
        return shares;
    }
}

// The order matters: valueSlider is set up before parameterList's synchronous selection, and the
// first timerCallback runs only after every control exists.
KestroEditor::KestroEditor (KestroProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    // Cleared again in the destructor, before the hardwareLook member is destroyed.
    setLookAndFeel (&hardwareLook);
    setOpaque (true);   // paint covers every pixel

    addAndMakeVisible (aboutButton);
    aboutButton.onClick = [this]
    {
        aboutPanel.setVisible (true);
        aboutPanel.toFront (true);
    };
    // Added hidden; only aboutButton shows it and brings it to the front.
    addChildComponent (aboutPanel);

    // If decoding fails, the image is invalid; scalePanelImage then leaves scaledPanelImage empty.
    panelImage = juce::ImageCache::getFromMemory (BinaryData::panel_jpg, BinaryData::panel_jpgSize);

    for (auto* box : { &midiInputBox, &midiOutputBox, &parameterList })
        addAndMakeVisible (*box);
    for (auto* button : { &connectButton, &disconnectButton, &portsButton, &readButton, &directButton })
        addAndMakeVisible (*button);

    midiInputBox.setTextWhenNothingSelected ("MIDI input");
    midiOutputBox.setTextWhenNothingSelected ("MIDI output");

    portsButton.onClick = [this] { refreshPorts(); };
    connectButton.onClick = [this] { connectSelectedPorts(); };
    directButton.onClick = [this] { connectDirect(); };
    directButton.setTooltip ("Direct XD connection: selects the verified synth-control ports. "
                             "Resolved Windows names remain visible.");
    disconnectButton.onClick = [this] { session().disconnect(); };
    readButton.onClick = [this] { session().requestRead(); };

    effectBank.addItem ("MOD", 1);
    effectBank.addItem ("REVERB", 2);
    effectBank.addItem ("DELAY", 3);
    // Asynchronous, so updateBindings runs later from the message loop. timerCallback calls it on
    // every tick anyway.
    effectBank.setSelectedId (1, juce::sendNotificationAsync);
    effectBank.onChange = [this] { updateBindings(); };

    createParameterControls();

    addAndMakeVisible (encoder);
    encoder.onTurn = [this] (int steps) { onEncoderTurn (steps); };
    encoder.onDoubleClick = [this] { showProgramDialog(); };
    encoder.setTooltip ("Endless Program/Value encoder. EXIT: browse programs. EDIT: selected value. "
                        "Double-click to enter a program number.");

    createExtraSliders();

    addAndMakeVisible (joystick);
    joystick.onMove = [this] (float x, float y) { joystickMoved (x, y); };

    createStepButtons();
    createFunctionButtons();

    // ComboBox item IDs are row + 1 because ID 0 means nothing is selected.
    for (int row = 0; row < kParameterCount; ++row)
        parameterList.addItem (kParameterTable[(size_t) row].name, row + 1);

    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 145, 25);
    addAndMakeVisible (valueSlider);

    parameterList.onChange = [this] { parameterListChanged(); };
    // Synchronous, so parameterListChanged runs here, with valueSlider already added.
    parameterList.setSelectedId (kProgramLevelRow + 1, juce::sendNotificationSync);

    refreshPorts();

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    // setSize triggers resized(); 1401 wide gives scale() 1401 / 1868 = 0.75.
    setSize (initialWidth, initialHeight);

    startTimer (refreshPeriodMs);
    // Refreshes once straight away, so the controls show the current state before the first tick.
    timerCallback();
}

void KestroEditor::refreshOnVBlank()
{
    // The first blank takes over from the timer, unless the timer was already stopped.
    if (! pacedByVBlank)
    {
        if (! isTimerRunning())
            return;     // stopped by whoever steps the refresh by hand
        stopTimer();
        pacedByVBlank = true;
        vBlankWatch.startTimer (vBlankWatchMs);
    }

    // Recorded on every blank, so checkVBlankStillComes can tell when the blanks stop.
    lastVBlankMs = juce::Time::getMillisecondCounterHiRes();
    // Blanks come at the display's rate; refreshDueAt lets through only those on the 30 Hz grid.
    if (refreshDueAt (lastVBlankMs, nextRefreshMs))
        timerCallback();
}

void KestroEditor::checkVBlankStillComes()
{
    // Runs every 250 ms. It does nothing while the latest blank is younger than that.
    if (juce::Time::getMillisecondCounterHiRes() - lastVBlankMs < vBlankWatchMs)
        return;

    vBlankWatch.stopTimer();
    pacedByVBlank = false;
    startTimer (refreshPeriodMs);
}

// Vertical blanks come a little early or late: within a millisecond of the
// 30 Hz grid counts as due.
bool KestroEditor::refreshDueAt (double nowMs, double& dueMs)
{
    // Trace: with dueMs 100, a blank at 99.2 counts as due because 100.2 is not below 100, and
    // dueMs becomes 133.33. At 60 Hz, the next blank at 116 is skipped.
    if (nowMs + 1.0 < dueMs)
        return false;

    dueMs += refreshGridMs;
    // Trace: with dueMs 133.33 and a blank at 170, dueMs becomes 166.67, which is not after 170,
    // so the grid restarts at 203.33. nextRefreshMs starts at 0, so the first blank is always due.
    if (dueMs <= nowMs)
        dueMs = nowMs + refreshGridMs;  // a whole tick late: start the grid again
    return true;
}

KestroEditor::~KestroEditor()
{
    // Stops the refresh first, so no tick reads the editor while it is torn down.
    stopTimer();

    // A stick still held would otherwise stay bent on the synthesizer.
    if (joystick.dragging)
    {
        // Zeroing the processor's copy keeps a later editor's refresh from showing the stick still
        // bent.
        processor.joystickY = 0.0f;
        processor.joystickX = 0.0f;
        session().setJoystick (0.0f, 0.0f);
    }

    setLookAndFeel (nullptr);
}

void KestroEditor::createParameterControls()
{
    for (const auto& spec : PanelLayout::knobTable)
    {
        // A lever switch is a knob whose kind is leverSwitch in the table; the returned index is
        // its position in knobs.
        const int index = addKnob (spec.parameterId, toRectangle (spec.rect),
                                   spec.kind == PanelLayout::KnobKind::leverSwitch);
        knobs[(size_t) index].slider->positionRows = shareOfHeight (PanelLayout::legendRows (spec), spec.rect);
        // Records which knob holds each special role; a role stays -1 when the table has no such
        // index.
        switch (index)
        {
            case PanelLayout::selectKnobIndex: selectKnob = index; break;
            case PanelLayout::shapeKnobIndex:  shapeKnob = index; break;
            case PanelLayout::fxTimeKnobIndex: fxTimeKnob = index; break;
            case PanelLayout::fxDepthKnobIndex: fxDepthKnob = index; break;
            default: break;
        }
    }
}

void KestroEditor::createExtraSliders()
{
    namespace L = PanelLayout;

    effectBankSlider = addExtraSlider (L::effectBankSlider.centre.x, L::effectBankSlider.centre.y,
                                       L::effectBankSlider.diameter,
                                       "Effect bank: MOD, REVERB, DELAY. FX ON toggles the selected bank.");
    {
        // Overwrites the centre-and-diameter placement with the lever's own rectangle. This takes
        // the last entry in extraSliders as the one addExtraSlider just made.
        auto& entry = extraSliders.back();
        const auto r = L::effectBankSlider.rect();
        entry.x = r.x; entry.y = r.y; entry.width = r.width; entry.height = r.height;
    }
    effectBankSlider->setSliderStyle (juce::Slider::LinearVertical);
    effectBankSlider->positionRows = shareOfHeight (L::bankLeverRows(), L::effectBankSlider.rect());
    // Three positions, 0 to 2. The value is set without notification, so effectBankLeverChanged
    // does not fire while the editor is being built.
    effectBankSlider->setRange (0.0, 2.0, 1.0);
    effectBankSlider->setValue (2.0, juce::dontSendNotification);
    effectBankSlider->onValueChange = [this] { effectBankLeverChanged(); };

    masterSlider = addExtraSlider (L::masterSlider.centre.x, L::masterSlider.centre.y, L::masterSlider.diameter,
                                   "MIDI master volume (14-bit NRPN 127). It does not move the physical knob.");
    // The full 14-bit range, 0 to 2^14 − 1.
    masterSlider->setRange (0.0, 16383.0, 1.0);
    masterSlider->setValue (processor.masterVolume, juce::dontSendNotification);
    masterSlider->onValueChange = [this] { masterVolumeChanged(); };

    tempoSlider = addExtraSlider (L::tempoSlider.centre.x, L::tempoSlider.centre.y, L::tempoSlider.diameter,
                                  "Current-program tempo; backed up and verified after each edit. "
                                  "Drives MIDI clock during plugin-started playback.");
    // Steps of 0.1 match the tenths stored in the program snapshot and read back in timerCallback.
    tempoSlider->setRange (10.0, 300.0, 0.1);
    tempoSlider->onValueChange = [this] { tempoChanged(); };

    octaveSlider = addExtraSlider (L::octaveSlider.centre.x, L::octaveSlider.centre.y, L::octaveSlider.diameter,
                                   "Current-program keyboard octave; backed up and verified after editing.");
    // The snapshot stores the octave as 0 to 4; timerCallback subtracts 2 to give this range.
    octaveSlider->setRange (-2.0, 2.0, 1.0);
    octaveSlider->onValueChange = [this] { octaveChanged(); };
}

void KestroEditor::createStepButtons()
{
    for (int n = 1; n <= PanelLayout::stepCount; ++n)
    {
        // Names count from 1, while the handler gets the zero-based index.
        auto button = std::make_unique<MetalButton> ("Step " + juce::String (n));
        button->ledOn = false;
        button->ledColour = juce::Colour (amber);
        button->setTooltip ("Step " + juce::String (n)
                            + ": click to toggle note playback. In REC mode click to select the note-entry step.");
        button->onClick = [this, index = n - 1] { stepClicked (index); };
        addAndMakeVisible (*button);
        stepButtons.push_back (std::move (button));
    }
}

void KestroEditor::createFunctionButtons()
{
    for (const auto& spec : PanelLayout::functionButtons)
    {
        auto button = std::make_unique<MetalButton> (spec.name);
        button->ledOn = false;
        button->ledColour = juce::Colour (amber);
        addAndMakeVisible (*button);
        functionButtons.push_back (std::move (button));
    }

    // Indexing by the enum requires that PanelLayout::functionButtons has at least nine entries.
    functionButtons[editModeButton]->onClick = [this] { editModeClicked(); };
    functionButtons[writeButton]->onClick = [this] { backupClicked(); };
    functionButtons[exitButton]->onClick = [this] { exitClicked(); };
    functionButtons[shiftButton]->onClick = [this] { shiftClicked(); };
    functionButtons[motionModeButton]->onClick = [this] { motionModeClicked(); };
    functionButtons[playButton]->onClick = [this] { playClicked(); };
    functionButtons[recButton]->onClick = [this] { recClicked(); };
    functionButtons[restButton]->onClick = [this] { restStep(); };
    functionButtons[fxOnButton]->onClick = [this] { fxOnClicked(); };

    functionButtons[writeButton]->setButtonText (PanelLayout::functionButtons[writeButton].text);

    functionButtons[editModeButton]->setTooltip ("Show plugin edit page; this is not the XD's physical edit mode.");
    functionButtons[shiftButton]->setTooltip ("Plugin Shift: multi shift-shape and modulation subtype.");
    functionButtons[playButton]->setTooltip ("Send MIDI Start/Stop. Amber LED: requested transport. "
                                             "Green LED: received transport. Requires suitable XD clock source.");
    functionButtons[writeButton]->setTooltip ("Exports a fresh sound backup to AppData/Roaming/Vantor/XDKestro/backups. "
                                              "Does not overwrite a stored XD program.");
}

float KestroEditor::scale() const
{
    return (float) getWidth() / designWidth;
}

void KestroEditor::resized()
{
    const float s = scale();
    // Each design coordinate is scaled and rounded on its own; e.g. x 100 at scale 0.75 becomes
    // 75.
    const auto place = [s] (juce::Component& c, float x, float y, float w, float h)
    {
        c.setBounds (juce::roundToInt (x * s), juce::roundToInt (y * s),
                     juce::roundToInt (w * s), juce::roundToInt (h * s));
    };
    const auto placeRect = [&place] (juce::Component& c, const auto& r) { place (c, r.x, r.y, r.width, r.height); };

    aboutPanel.setBounds (getLocalBounds());

    for (auto* entries : { &knobs, &extraSliders })
        for (auto& e : *entries)
            place (*e.slider, e.x, e.y + pictureTop, e.width, e.height);

    placeRect (joystick, PanelLayout::joystickDesign);
    placeRect (encoder, PanelLayout::encoderDesign);

    for (size_t i = 0; i < stepButtons.size(); ++i)
        placeRect (*stepButtons[i], PanelLayout::stepButtonDesign ((int) i));
    for (size_t i = 0; i < functionButtons.size(); ++i)
        placeRect (*functionButtons[i], PanelLayout::functionButtons[i].design);

    placeRect (midiInputBox, PanelLayout::midiInputBoxDesign);
    placeRect (midiOutputBox, PanelLayout::midiOutputBoxDesign);
    placeRect (connectButton, PanelLayout::connectButtonDesign);
    placeRect (disconnectButton, PanelLayout::disconnectButtonDesign);
    placeRect (readButton, PanelLayout::readButtonDesign);
    placeRect (portsButton, PanelLayout::portsButtonDesign);
    placeRect (directButton, PanelLayout::directButtonDesign);
    placeRect (aboutButton, PanelLayout::aboutButtonDesign);
    placeRect (parameterList, PanelLayout::parameterListDesign);
    placeRect (valueSlider, PanelLayout::valueSliderDesign);
}

// Scaled to the physical pixels it will cover: a picture scaled to the
// logical size and then enlarged by the display's scale loses its detail.
void KestroEditor::scalePanelImage (float pixelScale)
{
    // Example: 1401 wide on a display scale of 2 gives 1868 × 0.75 × 2 = 2802 pixels.
    const int width = juce::roundToInt (designWidth * scale() * pixelScale);
    const int height = juce::roundToInt ((float) PanelLayout::pictureHeight * scale() * pixelScale);
    // The picture is shared when no rescale is needed. It is rescaled only when the wanted size
    // differs from the cached copy, so repeated refreshes at one size cost nothing.
    if (! panelImage.isValid() || width <= 0 || height <= 0)
        scaledPanelImage = {};
    else if (width == panelImage.getWidth() && height == panelImage.getHeight())
        scaledPanelImage = panelImage;
    else if (width != scaledPanelImage.getWidth() || height != scaledPanelImage.getHeight())
        scaledPanelImage = panelImage.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

void KestroEditor::timerCallback()
{
    auto& s = session();

    updateBindings();

    readButton.setEnabled (s.ready.load());
    parameterList.setEnabled (editPage);
    valueSlider.setEnabled (editPage);

    // A control moved on the hardware selects its row here; the hover text is dropped so it does
    // not describe the old row.
    if (processor.lastHardwareRow != lastSeenHardwareRow)
    {
        lastSeenHardwareRow = processor.lastHardwareRow;
        selectedParam = processor.lastHardwareRow;
        hoverText.clear();
    }

    // Grows by 0.025 per tick at rate 0, and by 0.225 at rate 1000.
    lfoPhase += (float) paramValue ("program.lfo_rate") * 0.0002f + 0.025f;

    // While the mouse holds the stick, the mouse owns its position; otherwise it mirrors the
    // processor.
    if (! joystick.dragging)
    {
        joystick.stickX = processor.joystickX;
        joystick.stickY = processor.joystickY;
        joystick.repaintIfMoved();
    }

    // No notification, so following the processor does not call masterVolumeChanged back.
    masterSlider->setValue (processor.masterVolume, juce::dontSendNotification);

    const double now = juce::Time::getMillisecondCounterHiRes();
    const uint8_t* d = processor.lastReadProgram.data();
    if (processor.snapshotValid)
    {
        // The snapshot does not override a slider that is held or was edited within editHoldMs, so
        // a stale readback cannot snap it back.
        if (! tempoSlider->isMouseButtonDown() && now - lastTempoEditMs > editHoldMs)
        {
            // Tempo is 12 bits of tenths. Example: high byte 0x04 and low byte 0xB0 give 0x4B0 =
            // 1200, which is 120.0.
            const int tenths = ((d[kTempoHighOffset] & 0x0F) << 8) | d[kTempoLowOffset];
            tempoSlider->setValue (tenths / 10.0, juce::dontSendNotification);
        }
        if (! octaveSlider->isMouseButtonDown() && now - lastOctaveEditMs > editHoldMs)
            octaveSlider->setValue (d[kKeyboardOctaveOffset] - 2, juce::dontSendNotification);
    }

    // Lights and buttons are updated before the region repaints, so the repaints see this tick's
    // state.
    refreshStepLights (d);
    refreshFunctionButtons();
    repaintWhereAWindowClosed();
    repaintChangedRegions();
    showRepaintsWithoutVBlank();

   #if JUCE_LINUX || JUCE_BSD
    // Not before the editor is on a window (the constructor's refresh runs in the
    // middle of building what will hold it), and last: the events handed over
    // run their handlers here.
    if (getPeer() != nullptr)
        QueuedXEvents::handOver();
   #endif
}

// JUCE's Windows window hands its repaints to Windows only on a vertical
// blank. Where none comes (Wine, a monitor with no DXGI output) nothing after
// the first paint would reach the screen, so the refresh hands them over: the
// editor's and those of the windows it opens (the program dialog, menus).
void KestroEditor::showRepaintsWithoutVBlank()
{
   #if JUCE_WINDOWS
    // Only when the timer drives the refresh; blank-paced windows already reach the screen.
    if (! pacedByVBlank)
        PendingRepaints::handOverOfEveryWindow();
   #endif
}

void KestroEditor::refreshStepLights (const uint8_t* d)
{
    auto& s = session();
    const bool valid = processor.snapshotValid;

    // A count of 0 is treated as 1, which also keeps the modulo below from dividing by zero.
    // Counts are capped at 16.
    const int stepCount = d[kStepCountOffset] == 0 ? 1 : std::min ((int) d[kStepCountOffset], 16);
    // The resolution is capped at 4, so ticksPerStep is 6, 12, 24, 48 or 96. Example: 100 ticks at
    // resolution 1 gives 100 / 12 = 8, so step 8 of 16.
    const int ticksPerStep = 6 << std::min ((int) d[kStepResolutionOffset], 4);
    const int playStep = (s.clockTicks.load() / ticksPerStep) % stepCount;
    const bool running = s.transportRunning.load();
    // selectedStep is -1 when no step is chosen, which matches no button.
    const int cursorStep = s.stepRecordEnabled.load() ? s.stepRecordStep.load() : selectedStep;

    for (int i = 0; i < (int) stepButtons.size(); ++i)
    {
        bool lit;
        // In motion mode, only the first four buttons can light, from bit 0 of every second byte.
        // Otherwise step 10 reads bit 2 of byte 1.
        if (motionMode)
            lit = i < 4 && (d[kMotionSlotOffset + 2 * i] & 1) != 0;
        else
            lit = (d[kStepNoteFlagsOffset + i / 8] & (1 << (i % 8))) != 0;

        auto& button = *stepButtons[(size_t) i];
        button.ledOn = valid && lit;
        // Cyan marks the playing step while the transport runs, and the cursor step; every other
        // step is amber.
        button.ledColour = juce::Colour ((running && i == playStep) || i == cursorStep ? cyan : amber);
        button.repaintIfLightChanged();
    }
}

void KestroEditor::refreshFunctionButtons()
{
    auto& s = session();
    const bool live = s.liveEnabled.load();
    const bool ready = s.ready.load();
    const auto& b = functionButtons;

    b[editModeButton]->ledOn = editPage;
    b[shiftButton]->ledOn = shiftMode;
    b[recButton]->ledOn = s.stepRecordEnabled.load();
    b[motionModeButton]->ledOn = motionMode;

    tempoSlider->setEnabled (live);
    octaveSlider->setEnabled (live);
    b[writeButton]->setEnabled (ready);
    b[recButton]->setEnabled (live);
    b[restButton]->setEnabled (live);

    const bool received = s.transportReceived.load();
    // Lit only while running and either received or requested; green shows the state came from the
    // synthesizer.
    b[playButton]->ledOn = (received || s.transportRequested.load()) && s.transportRunning.load();
    b[playButton]->ledColour = juce::Colour (received ? green : amber);

    // Example ID: "program.reverb_on_off". It stays dark until a snapshot has been read.
    b[fxOnButton]->ledOn = processor.snapshotValid && paramValue ((effectBankPrefix() + "_on_off").toRawUTF8()) != 0;

    // A change of text or enablement repaints a button by itself.
    for (auto& button : b)
        button->repaintIfLightChanged();
}

DeviceSession& KestroEditor::session() const
{
    return processor.session;
}

int KestroEditor::paramValue (const char* parameterId) const
{
    return processor.rowValueOf (parameterId);
}
