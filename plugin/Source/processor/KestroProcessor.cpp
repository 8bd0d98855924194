/*
 * A plugin processor that produces no audio and mirrors the program parameters to a hardware
 * session. Every row of kParameterTable is a host parameter. Its changes reach session.setTarget
 * through parameterChanged, flagged by whether applyingDeviceValues is set on the calling thread.
 * Host MIDI is forwarded to the session and removed from the block. Besides a 60 Hz timer, session
 * events wake the processor through an async update while the timer is marked asleep.
 */
#include "processor/KestroProcessor.h"
#include "editor/KestroEditor.h"

#include "processor/ParameterLayout.h"

// This flag is per thread, so setting it while applying device values on one thread does not
// change how changes arriving on another thread are flagged.
thread_local bool KestroProcessor::applyingDeviceValues = false;

KestroProcessor::KestroProcessor (DeviceSessionOptions sessionOptions, std::function<double()> gestureClock)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "XDKestroState", createParameterLayout()),
      session (std::move (sessionOptions)),
      clock (gestureClock ? std::move (gestureClock)
                          : std::function<double()> ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    for (int row = 0; row < kParameterCount; ++row)
    {
        rowParameters[(size_t) row] = parameterState.getParameter (kParameterTable[(size_t) row].id);
        rowValues[(size_t) row] = parameterState.getRawParameterValue (kParameterTable[(size_t) row].id);
        jassert (rowParameters[(size_t) row] != nullptr && rowValues[(size_t) row] != nullptr);
    }

    for (const auto& spec : kParameterTable)
        parameterState.addParameterListener (spec.id, this);

    session.setEventsPostedCallback ([this]
    {
        // The exchange lets only the first posting after the timer went to sleep trigger an
        // update.
        if (timerAsleep.exchange (false))
            triggerAsyncUpdate();
    });
    startTimerHz (60);
}

KestroProcessor::~KestroProcessor()
{
    // The callback is cleared first so the session cannot trigger an update on a processor that is
    // being destroyed.
    session.setEventsPostedCallback (nullptr);
    cancelPendingUpdate();
    stopTimer();

    for (int row = 0; row < kParameterCount; ++row)
    {
        // Gestures still open are ended so the host sees every begin matched by an end.
        if (gestureActive[(size_t) row])
            parameterOfRow (row).endChangeGesture();

        parameterState.removeParameterListener (kParameterTable[(size_t) row].id, this);
    }
}

void KestroProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    audio.clear();
    session.nonRealtime.store (isNonRealtime());

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            const bool playing = position->getIsPlaying();

            // Only the change from playing to stopped requests a release, once for each stop.
            if (! playing && wasPlaying)
                session.requestRelease();

            wasPlaying = playing;
        }
    }

    session.forwardMidi (midi, sampleRate);
    // The buffer is cleared so no host MIDI passes through to the plugin's output.
    midi.clear();
}

void KestroProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    session.nonRealtime.store (isNonRealtime);

    if (isNonRealtime)
        session.requestRelease();
}

juce::AudioProcessorEditor* KestroProcessor::createEditor()
{
    return new KestroEditor (*this);
}

bool KestroProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet().size() != 0)
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void KestroProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int row = findParameterIndex (parameterID.toStdString());

    if (row >= 0)
        session.setTarget (row, juce::roundToInt (newValue), ! applyingDeviceValues);
}

void KestroProcessor::connect (const juce::String& inputIdentifier, const juce::String& outputIdentifier)
{
    // Pending events are taken and dropped before the new ports connect, and hardware values are
    // accepted again.
    session.takeEvents();
    acceptHardwareValues.store (true);
    session.connectPorts (inputIdentifier, outputIdentifier);
}

void KestroProcessor::setParameterValue (int row, int value)
{
    auto& parameter = parameterOfRow (row);
    // convertTo0to1 maps the raw integer into the parameter's normalised range for the host.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));
}

int paramInt (const KestroProcessor& processor, const juce::String& parameterID)
{
    return processor.rowValueOf (parameterID.toRawUTF8());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestroProcessor();
}
