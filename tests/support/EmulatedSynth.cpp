#include "support/EmulatedSynth.h"
#include "support/TestData.h"

#include <algorithm>

#include <unistd.h>

namespace
{
std::atomic<int> instanceCounter { 0 };

juce::String uniqueStem()
{
    return "emulated-minilogue-xd/" + juce::String ((int) ::getpid()) + "/"
         + juce::String (++instanceCounter);
}

constexpr uint8_t korg = 0x42;
constexpr uint8_t productId[] = { 0x00, 0x01, 0x51 };
} // namespace

//==============================================================================
class EmulatedSynth::InputPort final : public MidiInputPort
{
public:
    InputPort (EmulatedSynth& s, juce::MidiInputCallback& c) : synth (s), callback (c) {}
    ~InputPort() override { synth.inputClosed(); }
    void start() override { synth.inputStarted (&callback); }
    void stop() override { synth.inputStopped(); }

private:
    EmulatedSynth& synth;
    juce::MidiInputCallback& callback;
};

class EmulatedSynth::OutputPort final : public MidiOutputPort
{
public:
    explicit OutputPort (EmulatedSynth& s) : synth (s) {}
    ~OutputPort() override { synth.outputClosed(); }
    void sendMessageNow (const juce::MidiMessage& message) override { synth.receive (message); }

private:
    EmulatedSynth& synth;
};

//==============================================================================
std::vector<uint8_t> EmulatedSynth::Received::bytes() const
{
    const auto* raw = message.getRawData();
    return { raw, raw + message.getRawDataSize() };
}

EmulatedSynth::EmulatedSynth (std::function<double()> clockToUse)
    : clock (clockToUse ? std::move (clockToUse) : [] { return juce::Time::getMillisecondCounterHiRes(); })
{
    const auto stem = uniqueStem();
    inputInfo = juce::MidiDeviceInfo ("MIDIIN2 (minilogue xd)", stem + "/in");
    outputInfo = juce::MidiDeviceInfo ("MIDIOUT2 (minilogue xd)", stem + "/out");
    image = loadLectroFlute();
    driver = std::thread ([this] { driverLoop(); });
}

EmulatedSynth::~EmulatedSynth()
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        quit = true;
    }
    stateChanged.notify_all();
    driver.join();
}

//==============================================================================
juce::Array<juce::MidiDeviceInfo> EmulatedSynth::getAvailableInputs()
{
    if (vanished)
        return {};
    return { inputInfo };
}

juce::Array<juce::MidiDeviceInfo> EmulatedSynth::getAvailableOutputs()
{
    if (vanished)
        return {};
    return { outputInfo };
}

std::unique_ptr<MidiInputPort> EmulatedSynth::openInput (const juce::String& identifier,
                                                        juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    if (identifier != inputInfo.identifier || refuseInput || vanished || inputOpen)
        return nullptr;
    inputOpen = true;
    return std::make_unique<InputPort> (*this, callback);
}

std::unique_ptr<MidiOutputPort> EmulatedSynth::openOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    if (identifier != outputInfo.identifier || refuseOutput || vanished || outputOpen)
        return nullptr;
    outputOpen = true;
    return std::make_unique<OutputPort> (*this);
}

bool EmulatedSynth::isInputOpen()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return inputOpen;
}

bool EmulatedSynth::isOutputOpen()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return outputOpen;
}

void EmulatedSynth::inputStarted (juce::MidiInputCallback* callback)
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        startedCallback = callback;
    }
    stateChanged.notify_all();
}

// Once stop returns, no callback runs or will run, as with a real driver.
void EmulatedSynth::inputStopped()
{
    const std::lock_guard<std::mutex> delivery (deliveryMutex);
    const std::lock_guard<std::mutex> lock (stateMutex);
    startedCallback = nullptr;
}

void EmulatedSynth::inputClosed()
{
    inputStopped();
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        inputOpen = false;
    }
    stateChanged.notify_all();
}

void EmulatedSynth::outputClosed()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    outputOpen = false;
}

//==============================================================================
EmulatedSynth::ProgramImage EmulatedSynth::editBuffer()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return image;
}

void EmulatedSynth::setEditBuffer (const ProgramImage& newImage)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    image = newImage;
}

bool EmulatedSynth::storedProgramWritten()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return storedWritten;
}

std::vector<EmulatedSynth::Received> EmulatedSynth::received()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return log;
}

std::vector<std::vector<uint8_t>> EmulatedSynth::receivedBytes()
{
    std::vector<std::vector<uint8_t>> result;
    for (const auto& r : received())
        result.push_back (r.bytes());
    return result;
}

void EmulatedSynth::clearReceived()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    log.clear();
}

bool EmulatedSynth::waitForReceived (const std::function<bool (const juce::MidiMessage&)>& predicate,
                                     int timeoutMs)
{
    std::unique_lock<std::mutex> lock (stateMutex);
    return stateChanged.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&]
    {
        return std::any_of (log.begin(), log.end(), [&] (const Received& r) { return predicate (r.message); });
    });
}

bool EmulatedSynth::waitUntilDelivered (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> lock (stateMutex);
    for (;;)
    {
        const bool dueWaiting = ! outbox.empty() && outbox.front().dueMs <= now();
        if (! dueWaiting && delivering == 0)
            return true;
        if (stateChanged.wait_until (lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

void EmulatedSynth::sendFromSynth (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    queueOutgoing (message, 0.0);
}

//==============================================================================
void EmulatedSynth::receive (const juce::MidiMessage& message)
{
    if (vanished)
        return;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        log.push_back ({ now(), message });
        respond (message);
    }
    stateChanged.notify_all();
}

void EmulatedSynth::respond (const juce::MidiMessage& message)
{
    if (message.isSysEx())
        respondToSysEx (message.getSysExData(), message.getSysExDataSize());
}

void EmulatedSynth::respondToSysEx (const uint8_t* data, int size)
{
    const int ch = channel;

    // Identity request, to all devices or to this one.
    if (size == 4 && data[0] == 0x7e && (data[1] == 0x7f || data[1] == ch - 1) && data[2] == 0x06
        && data[3] == 0x01)
    {
        if (! silent)
            queueOutgoing (buildIdentityReply(), replyDelayMs);
        return;
    }

    const bool forUs = size >= 6 && data[0] == korg && data[1] == 0x30 + ch - 1
                    && std::equal (productId, productId + 3, data + 2);
    if (! forUs)
        return;

    switch (data[5])
    {
        case 0x10:      // current program data dump request
            if (size == 6 && ! silent)
                queueOutgoing (buildDump(), replyDelayMs);
            return;

        case 0x40:      // current program data dump: into the edit buffer
        {
            ProgramImage taken {};
            if (unpack7 (data + 6, (size_t) (size - 6), taken))
                image = taken;
            return;
        }

        case 0x4c:      // program data dump into a stored program
        case 0x11:      // program write request
            storedWritten = true;
            return;

        default:
            return;
    }
}

juce::MidiMessage EmulatedSynth::buildIdentityReply() const
{
    const int ch = channel;
    std::vector<uint8_t> body { 0x7e, (uint8_t) (ch - 1), 0x06, 0x02, 0x42, 0x51, 0x01, 0x00, 0x00,
                                0x01, 0x00, 0x02, 0x00 };
    switch (identityReply.load())
    {
        case IdentityReply::correct:            break;
        case IdentityReply::wrongFamily:        body[5] = 0x52; break;
        case IdentityReply::otherChannel:       body[1] = (uint8_t) (ch % 16); break;
        case IdentityReply::deviceIdTooHigh:    body[1] = 0x10; break;
        case IdentityReply::oneByteShort:       body.pop_back(); break;
        case IdentityReply::oneByteLong:        body.push_back (0x00); break;
    }
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

juce::MidiMessage EmulatedSynth::buildDump() const
{
    auto dumped = image;
    int ch = channel;
    switch (dumpReply.load())
    {
        case DumpReply::correct:            break;
        case DumpReply::wrongChannelByte:   ch = ch % 16 + 1; break;
        case DumpReply::notProgramData:     dumped[0] = 'X'; break;
        case DumpReply::oneByteShort:
        {
            auto full = makeProgramDump (dumped, ch);
            return juce::MidiMessage::createSysExMessage (full.getSysExData(), full.getSysExDataSize() - 1);
        }
    }
    return makeProgramDump (dumped, ch);
}

juce::MidiMessage EmulatedSynth::makeProgramDump (const ProgramImage& dumped, int ch)
{
    std::vector<uint8_t> body { korg, (uint8_t) (0x30 + ch - 1), 0x00, 0x01, 0x51, 0x40 };
    const auto packed = pack7 (dumped);
    body.insert (body.end(), packed.begin(), packed.end());
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

// Groups of seven bytes, each after one byte that holds their top bits.
std::vector<uint8_t> EmulatedSynth::pack7 (const ProgramImage& source)
{
    std::vector<uint8_t> packed;
    for (size_t start = 0; start < source.size(); start += 7)
    {
        const size_t n = std::min<size_t> (7, source.size() - start);
        uint8_t top = 0;
        for (size_t k = 0; k < n; ++k)
            top |= (uint8_t) (((source[start + k] >> 7) & 1) << k);
        packed.push_back (top);
        for (size_t k = 0; k < n; ++k)
            packed.push_back (source[start + k] & 0x7f);
    }
    return packed;
}

bool EmulatedSynth::unpack7 (const uint8_t* packed, size_t length, ProgramImage& target)
{
    if (length != 1171)
        return false;
    size_t in = 0, out = 0;
    while (out < target.size())
    {
        const size_t n = std::min<size_t> (7, target.size() - out);
        const uint8_t top = packed[in++];
        for (size_t k = 0; k < n; ++k)
            target[out++] = (uint8_t) (packed[in++] | (((top >> k) & 1) << 7));
    }
    return target[0] == 'P' && target[1] == 'R' && target[2] == 'O' && target[3] == 'G';
}

//==============================================================================
void EmulatedSynth::queueOutgoing (const juce::MidiMessage& message, double delayMs)
{
    const double due = now() + delayMs;
    auto later = std::upper_bound (outbox.begin(), outbox.end(), due,
                                   [] (double d, const Outgoing& o) { return d < o.dueMs; });
    outbox.insert (later, { due, message });
    stateChanged.notify_all();
}

void EmulatedSynth::driverLoop()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (stateMutex);
            if (quit)
                return;
            const bool due = ! outbox.empty() && outbox.front().dueMs <= now();
            if (! due)
            {
                // The clock may be a test's: look again every millisecond.
                stateChanged.wait_for (lock, std::chrono::milliseconds (1));
                continue;
            }
        }
        deliverOne();
    }
}

// Delivers the first due message to the started input; without one it is lost,
// as it would be on the wire.
bool EmulatedSynth::deliverOne()
{
    const std::lock_guard<std::mutex> delivery (deliveryMutex);
    juce::MidiMessage message;
    juce::MidiInputCallback* callback = nullptr;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        if (outbox.empty() || outbox.front().dueMs > now())
            return false;
        message = outbox.front().message;
        outbox.pop_front();
        callback = vanished ? nullptr : startedCallback;
        ++delivering;
    }

    if (callback != nullptr)
        callback->handleIncomingMidiMessage (nullptr, message);

    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        --delivering;
    }
    stateChanged.notify_all();
    return true;
}
