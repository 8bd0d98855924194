// The 60 Hz bridge from the session's events to the status line, the last
// program read, the parameters and the joystick and volume displays.
#include "processor/KestroProcessor.h"

#include <algorithm>

namespace
{
    // A run of device edits of one row makes one gesture, closed this long after its last edit.
    constexpr double gestureHoldMs = 350.0;
}

void KestroProcessor::timerCallback()
{
    const bool handled = handleWaitingEvents();
    closeExpiredGestures();

    // A timer stopped by someone else (a test stepping it) is left alone.
    if (! handled && ! anyGestureOpen() && isTimerRunning())
        sleepUntilEvents();
}

bool KestroProcessor::handleWaitingEvents()
{
    const auto events = session.takeEvents();
    for (const auto& event : events)
        handleEvent (event);
    return ! events.empty();
}

bool KestroProcessor::anyGestureOpen() const
{
    return std::find (gestureActive.begin(), gestureActive.end(), true) != gestureActive.end();
}

// The flag goes up before the queue is looked at, so an event posted after
// the look finds it up and starts the timer again.
void KestroProcessor::sleepUntilEvents()
{
    timerAsleep = true;
    if (session.hasEvents())
    {
        timerAsleep = false;
        return;
    }
    stopTimer();
}

void KestroProcessor::handleAsyncUpdate()
{
    if (! isTimerRunning())
        startTimerHz (60);
}

void KestroProcessor::wakeTimer()
{
    if (timerAsleep.exchange (false))
        startTimerHz (60);
}

void KestroProcessor::handleEvent (const SessionEvent& event)
{
    switch (event.kind)
    {
        case SessionEventKind::Status:
        {
            const juce::ScopedLock lock (statusLock);
            statusText = event.text;
            break;
        }

        case SessionEventKind::Snapshot:
            if (acceptHardwareValues.load())
                applySnapshot (event);
            break;

        case SessionEventKind::HardwareEdit:
            if (acceptHardwareValues.load() && event.index >= 0 && event.index < kParameterCount
                && ! editedSinceHardwareEdit (event))
            {
                setParameterFromHardware (event.index, event.value, true);
                lastHardwareRow = event.index;
            }
            break;

        case SessionEventKind::Controller:
            applyController (event.index, event.value);
            break;

        default:
            break;
    }
}

void KestroProcessor::applySnapshot (const SessionEvent& event)
{
    {
        const juce::ScopedLock lock (snapshotLock);
        lastReadPatch = juce::MemoryBlock (event.program.data(), event.program.size()).toBase64Encoding();
    }

    lastReadProgram = event.program;
    snapshotValid = true;

    if (! event.explicitRead)
        return;

    // Rows the user moved since the read was requested keep the user's value.
    for (int row = 0; row < kParameterCount; ++row)
    {
        const int value = readProgramValue (event.program, row);

        if (value >= 0 && event.editCountersAtRead[(size_t) row] == session.editCounters[(size_t) row].load())
        {
            const DeviceValueScope deviceValues;
            setParameterValue (row, value);
        }
    }
}

// The user moved the row after the session took the synthesizer's value. The
// user's value is the newer one: it is sent after it, or, while live send is
// off, the explicit read that turns it back on settles the row.
bool KestroProcessor::editedSinceHardwareEdit (const SessionEvent& event) const
{
    const auto row = (size_t) event.index;
    return event.editCountersAtRead[row] != session.editCounters[row].load();
}

void KestroProcessor::applyController (int source, int value)
{
    switch (source)
    {
        case (int) ControllerSource::PitchWheel:
            joystickX = (float) value / 8191.5f - 1.0f;
            break;

        case (int) ControllerSource::Cc1:
            cc1Level = (float) value / 127.0f;
            joystickY = cc1Level - cc2Level;
            break;

        case (int) ControllerSource::Cc2:
            cc2Level = (float) value / 127.0f;
            joystickY = cc1Level - cc2Level;
            break;

        case (int) ControllerSource::MasterVolume:
            masterVolume = value;
            break;

        default:
            break;
    }
}

void KestroProcessor::setParameterFromHardware (int row, int value, bool withGesture)
{
    const DeviceValueScope deviceValues;
    auto& parameter = parameterOfRow (row);

    if (withGesture && ! gestureActive[(size_t) row])
    {
        parameter.beginChangeGesture();
        gestureActive[(size_t) row] = true;

        wakeTimer();    // the timer closes it
    }

    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));

    if (withGesture)
        gestureStartMs[(size_t) row] = clock();
}

void KestroProcessor::closeExpiredGestures()
{
    const double now = clock();

    for (int row = 0; row < kParameterCount; ++row)
    {
        if (gestureActive[(size_t) row] && now - gestureStartMs[(size_t) row] > gestureHoldMs)
        {
            parameterOfRow (row).endChangeGesture();
            gestureActive[(size_t) row] = false;
        }
    }
}
