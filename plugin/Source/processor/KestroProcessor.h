#pragma once

#include "model/ProgramModel.h"
#include "session/DeviceSession.h"
#include "session/DeviceSessionOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <string_view>

// The audio processor the standalone wrapper hosts. It makes no sound: it owns
// the 92 integer parameters and the MIDI session, carries the session's events
// into the parameters on a 60 Hz timer, hands incoming MIDI to the session and
// saves and restores the plug-in state. The timer stops while nothing comes
// from the session and no gesture is open; the next event starts it again.
class KestroProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::Timer,
                        private juce::AsyncUpdater
{
public:
    // Tests pass a session built against an emulated synthesizer and a clock for
    // the change gestures; the application takes the defaults.
    explicit KestroProcessor (DeviceSessionOptions sessionOptions = {},
                              std::function<double()> gestureClock = {});
    ~KestroProcessor() override;

    const juce::String getName() const override { return "Zelto brastel 0.2.4"; }
    void prepareToPlay (double newSampleRate, int) override { sampleRate = newSampleRate; }
    void releaseResources() override { session.requestRelease(); }
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    // Connect and Direct XD: drop what the old connection still posted, take
    // hardware values again and let the session connect.
    void connect (const juce::String& inputIdentifier, const juce::String& outputIdentifier);

    // Sets a row's parameter to a value that came from the synthesizer, so that
    // it is neither counted nor sent back as a user edit.
    void setParameterFromHardware (int row, int value, bool withGesture);

    // A row's current value as the nearest integer; by id, 0 for an id no row has.
    int rowValue (int row) const { return juce::roundToInt (rowValues[(size_t) row]->load()); }
    int rowValueOf (std::string_view parameterID) const
    {
        const int row = findParameterIndex (parameterID);
        return row < 0 ? 0 : rowValue (row);
    }

    juce::String getStatusText() const
    {
        const juce::ScopedLock lock (statusLock);
        return statusText;
    }

    // Marks the parameter writes made on this thread while it lives as values
    // from the synthesizer or a restored state; restores the previous mark.
    class DeviceValueScope
    {
    public:
        DeviceValueScope() : previous (applyingDeviceValues) { applyingDeviceValues = true; }
        ~DeviceValueScope() { applyingDeviceValues = previous; }
        DeviceValueScope (const DeviceValueScope&) = delete;
        DeviceValueScope& operator= (const DeviceValueScope&) = delete;

    private:
        const bool previous;
    };

    juce::AudioProcessorValueTreeState parameterState;
    DeviceSession session;

    // Panel state: written on the message thread, read there by the editor.
    ProgramData lastReadProgram {};
    bool snapshotValid = false;
    int lastHardwareRow = 0;
    int masterVolume = 12900;
    float joystickX = 0.0f;
    float joystickY = 0.0f;
    float cc1Level = 0.0f;
    float cc2Level = 0.0f;

    double sampleRate = 48000.0;
    bool wasPlaying = false;
    std::atomic<bool> acceptHardwareValues { true };
    std::array<bool, kParameterCount> gestureActive {};
    std::array<double, kParameterCount> gestureStartMs {};

    juce::CriticalSection statusLock;
    juce::CriticalSection snapshotLock;
    juce::String statusText { "Disconnected. Choose the XD MIDI input and output." };
    juce::String lastReadPatch;

private:
    void handleAsyncUpdate() override;
    bool handleWaitingEvents();
    bool anyGestureOpen() const;
    void sleepUntilEvents();
    void wakeTimer();
    void handleEvent (const SessionEvent& event);
    void applySnapshot (const SessionEvent& event);
    bool editedSinceHardwareEdit (const SessionEvent& event) const;
    void applyController (int source, int value);
    void closeExpiredGestures();
    void setParameterValue (int row, int value);
    juce::RangedAudioParameter& parameterOfRow (int row) const { return *rowParameters[(size_t) row]; }

    static thread_local bool applyingDeviceValues;

    std::function<double()> clock;
    std::atomic<bool> timerAsleep { false };

    // The parameter of each row, looked up once: the state's own lookup by id is a map search.
    std::array<juce::RangedAudioParameter*, kParameterCount> rowParameters {};
    std::array<std::atomic<float>*, kParameterCount> rowValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroProcessor)
};

// A parameter's current value as the nearest integer; 0 for an id no row has.
int paramInt (const KestroProcessor& processor, const juce::String& parameterID);
