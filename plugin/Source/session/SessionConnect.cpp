#include "session/DeviceSession.h"

#include <map>

namespace
{
// Within one process fcntl locks are per process: a second lock object of the
// same name enters too, and its exit would release the first. So this process
// keeps its own record of the outputs its sessions hold.
std::mutex heldLocksMutex;
std::map<const juce::InterProcessLock*, juce::String> heldLocks;

bool heldInThisProcess (const juce::String& name)
{
    for (const auto& held : heldLocks)
        if (held.second == name)
            return true;
    return false;
}

// Stands in for an output that has gone: what is sent to it stays owed.
class OwingOutput final : public MidiOutputPort
{
public:
    explicit OwingOutput (std::vector<juce::MidiMessage>& owedMessages) : owed (owedMessages) {}
    void sendMessageNow (const juce::MidiMessage& message) override { owed.push_back (message); }

private:
    std::vector<juce::MidiMessage>& owed;
};
} // namespace

juce::String DeviceSession::lockNameFor (const juce::String& outputIdentifier)
{
    return "Vantor_XD_" + juce::String::toHexString (outputIdentifier.hashCode64());
}

juce::MidiMessage DeviceSession::identityRequest()
{
    const uint8_t body[] = { 0x7e, 0x7f, 0x06, 0x01 };
    return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
}

int DeviceSession::identityReplyChannel (const juce::MidiMessage& message)
{
    if (! message.isSysEx() || message.getSysExDataSize() != 13)
        return 0;

    const auto* data = message.getSysExData();
    const int deviceId = data[1];
    const uint8_t expected[] = { 0x7e, 0, 0x06, 0x02, 0x42, 0x51, 0x01, 0x00, 0x00 };
    for (int i = 0; i < 9; ++i)
        if (i != 1 && data[i] != expected[i])
            return 0;

    return deviceId < 16 ? deviceId + 1 : 0;
}

//==============================================================================
bool DeviceSession::enterOutputLock (const juce::String& outputIdentifier)
{
    const auto name = lockNameFor (outputIdentifier);
    outputLock = std::make_unique<juce::InterProcessLock> (name);

    const std::lock_guard<std::mutex> lock (heldLocksMutex);
    if (heldInThisProcess (name) || ! outputLock->enter (0))
    {
        outputLock.reset();
        return false;
    }

    heldLocks[outputLock.get()] = name;
    return true;
}

void DeviceSession::releaseOutputLock()
{
    const std::lock_guard<std::mutex> lock (heldLocksMutex);
    if (heldLocks.erase (outputLock.get()) > 0)
        outputLock->exit();
    outputLock.reset();
}

void DeviceSession::connectTo (const juce::String& inputIdentifier, const juce::String& outputIdentifier)
{
    inputId = inputIdentifier;
    outputId = outputIdentifier;

    if (! enterOutputLock (outputId))
    {
        pushStatus (SessionStatus::outputOwned);
        return;
    }

    // Both are tried, so that a failure leaves nothing half open after the reset.
    midiInput = ports->openInput (inputId, *this);
    midiOutput = ports->openOutput (outputId);

    if (midiInput == nullptr || midiOutput == nullptr)
    {
        closeAndReset();
        pushStatus (SessionStatus::cannotOpen);
        return;
    }

    midiInput->start();
    awaitedReply = 1;
    replyDeadlineMs = nowMs() + replyTimeoutMs;
    send (identityRequest());
    pushStatus (SessionStatus::identifying);
}

void DeviceSession::handleIdentityReply (const juce::MidiMessage& message)
{
    if (awaitedReply != 1)
        return;

    const int replyChannel = identityReplyChannel (message);
    if (replyChannel == 0)
        return;

    channel = replyChannel;
    awaitedReply = 0;
    sendOwed();
    requestProgramDump (true, false);
}

void DeviceSession::checkReplyDeadline (double now)
{
    if (awaitedReply == 0 || ! (now > replyDeadlineMs))
        return;

    closeAndReset();
    pushStatus (SessionStatus::timedOut);
}

void DeviceSession::checkPortsPresent (double now)
{
    if (midiOutput == nullptr || ! (now > nextPortCheckMs))
        return;

    nextPortCheckMs = now + portCheckIntervalMs;

    auto listed = [] (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
    {
        for (const auto& device : devices)
            if (device.identifier == identifier)
                return true;
        return false;
    };

    const bool outputListed = listed (ports->getAvailableOutputs(), outputId);
    if (listed (ports->getAvailableInputs(), inputId) && outputListed)
        return;

    // Nothing the close sends can reach the synthesizer through an output that
    // has gone: the releases, Stop and the joystick's centring stay owed.
    if (! outputListed)
        midiOutput = std::make_unique<OwingOutput> (owedToSynth);

    closeAndReset();
    pushStatus (SessionStatus::deviceGone);
}

// What the close of a connection whose cable was pulled would have sent, in
// its order and on its channel, as soon as the next connection can send:
// after identity, before the read and any live MIDI.
void DeviceSession::sendOwed()
{
    const auto owed = std::move (owedToSynth);
    owedToSynth.clear();
    for (const auto& message : owed)
        send (message);
}
