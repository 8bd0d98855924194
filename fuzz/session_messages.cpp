// A byte stream cut into MIDI messages and handed, in order, to a stepped
// session (no worker thread: the fuzzer runs the passes) as the synthesizer's
// input would deliver them.
//
// Byte 0 sets the starting point: bits 0-1 how far the connection got before
// the stream (0 identifying, 1 reading, 2 and 3 values read), bits 4-7 the
// synthesizer's channel. The rest is MIDI, cut the way a driver cuts the wire:
// running status, System Exclusive up to F7, real-time bytes on their own. The
// four undefined status bytes steer the harness instead:
//   F4 n      let n * 8 ms pass and run one worker pass, then take the events
//   F5 k a b c d  one request from the other threads (read, backup, program,
//             edits, knob, transport, live MIDI, step recording, unplugging)
//   F9        from here on messages go through the input callback and its
//             queue (the MIDI input thread's road) instead of straight in
//   FD        back to handing them straight to handleMessage
//
// Checks, each a finding when it fails: no stored program is ever written,
// nothing sent is malformed, no program-data write goes out without a backup
// file saved before it, the events never exceed their cap, and once the session
// is closed nothing it played is left sounding, once what it owes the next
// connection (a close with the output gone) is delivered.

#include "FuzzPorts.h"
#include "session/DeviceSession.h"
#include "support/TestData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{
// A failed check is a finding: say which, then stop as a crash would.
#define check(condition) \
    do { if (! (condition)) { std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); std::abort(); } } while (false)

juce::File fuzzFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kestro-fuzz-session-" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();
    return folder;
}

const ProgramData& lectroFlute()
{
    static const ProgramData image = loadLectroFlute();
    return image;
}

juce::MidiMessage identityReply (int channel)
{
    const uint8_t body[] = { 0x7e, (uint8_t) (channel - 1), 0x06, 0x02, 0x42, 0x51, 0x01, 0x00,
                             0x00, 0x01, 0x00, 0x02, 0x00 };
    return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
}

juce::MidiMessage dumpOf (const ProgramData& image, int channel)
{
    const auto payload = encodeProgramDump (image, channel);
    return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());
}

bool isEditBufferWrite (const juce::MidiMessage& message)
{
    return message.isSysEx() && message.getSysExDataSize() == (int) kProgramDumpPayloadSize
        && message.getSysExData()[5] == 0x40;
}

int backupFileCount (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles, "*-before-buffer-edit*.syx");
}

juce::String portStemFor (int pid)
{
    return "fuzz-xd/" + juce::String (pid);
}

// One port pair for the whole run, so that one lock file serves every
// connection; it goes when the run ends, with the scratch folder.
void removeLeftoversAtExit()
{
    std::atexit ([] {
        const juce::File varTmp ("/var/tmp");
        const auto folder = varTmp.isDirectory() ? varTmp : juce::File ("/tmp");
        folder.getChildFile (DeviceSession::lockNameFor (portStemFor ((int) ::getpid()) + "/out")).deleteFile();
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("kestro-fuzz-session-" + juce::String ((int) ::getpid()))
            .deleteRecursively();
    });
}

// Cuts the stream; returns false at the end.
class MidiCutter
{
public:
    MidiCutter (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool atEnd() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : 0; }
    uint8_t peek() const { return pos < size ? data[pos] : 0; }

    // The next message, or an empty one when the bytes do not make one.
    // `control` receives an undefined status byte (F4, F5, F9, FD).
    juce::MidiMessage cut (uint8_t& control)
    {
        control = 0;
        uint8_t status = peek();
        if (status < 0x80)
        {
            if (runningStatus == 0)
            {
                ++pos;
                return {};
            }
            status = runningStatus;
        }
        else
        {
            ++pos;
        }

        if (status == 0xf4 || status == 0xf5 || status == 0xf9 || status == 0xfd)
        {
            control = status;
            return {};
        }

        if (status == 0xf0)
        {
            runningStatus = 0;
            std::vector<uint8_t> raw { 0xf0 };
            while (pos < size && data[pos] < 0x80)
                raw.push_back (data[pos++]);
            if (pos < size && data[pos] == 0xf7)
                ++pos;
            raw.push_back (0xf7);
            return juce::MidiMessage (raw.data(), (int) raw.size());
        }

        if (status >= 0xf8 || status == 0xf6 || status == 0xf7)
            return juce::MidiMessage (&status, 1);

        int dataBytes = 2;
        if (status >= 0xf0)
        {
            runningStatus = 0;
            dataBytes = status == 0xf2 ? 2 : 1;
        }
        else
        {
            runningStatus = status;
            const int kind = status & 0xf0;
            dataBytes = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
        }

        uint8_t bytes[3] = { status, 0, 0 };
        for (int i = 1; i <= dataBytes; ++i)
        {
            if (pos >= size || data[pos] >= 0x80)
                return {};
            bytes[i] = data[pos++];
        }
        return juce::MidiMessage (bytes, 1 + dataBytes);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t runningStatus = 0;
};

struct Harness
{
    double now = 10000.0;
    std::shared_ptr<FuzzPorts> ports;
    juce::File backups;
    int writesSent = 0;
    int backupsAtLastWrite = 0;

    Harness()
    {
        ports = std::make_shared<FuzzPorts> (portStemFor ((int) ::getpid()));
        backups = fuzzFolder().getChildFile ("backups");
        backups.deleteRecursively();
        ports->onSend = [this] (const juce::MidiMessage& message)
        {
            if (! isEditBufferWrite (message))
                return;
            // One backup file saved since the previous write, before this one goes out.
            const int files = backupFileCount (backups);
            check (files > backupsAtLastWrite);
            backupsAtLastWrite = files;
            ++writesSent;
        };
    }

    DeviceSessionOptions options()
    {
        DeviceSessionOptions o;
        o.ports = ports;
        o.clock = [this] { return now; };
        o.startWorker = false;
        o.backupFolder = backups;
        return o;
    }
};

void takeEvents (DeviceSession& session)
{
    const auto events = session.takeEvents();
    check ((int) events.size() <= DeviceSession::eventQueueCap);
}

void pass (DeviceSession& session, Harness& harness, double elapsedMs)
{
    harness.now += elapsedMs;
    session.runPass();
    takeEvents (session);
}

void request (DeviceSession& session, Harness& harness, MidiCutter& stream)
{
    const uint8_t kind = stream.next();
    const uint8_t a = stream.next();
    const uint8_t b = stream.next();
    const uint8_t c = stream.next();
    const uint8_t d = stream.next();

    switch (kind % 12)
    {
        case 0:  session.requestRead(); break;
        case 1:  session.requestBackup(); break;
        case 2:  session.requestProgram ((a << 8 | b) % 520 - 10); break;
        case 3:  session.queueBufferEdits ({ BufferEdit { (a << 8 | b) % 1030 - 3, c, d } }); break;
        case 4:  session.setTarget (a % (DeviceSession::numRows + 2) - 1, (b << 2) - 8, (a & 1) != 0); break;
        case 5:  session.requestTransport ((a & 1) != 0); break;
        case 6:
        {
            juce::MidiBuffer block;
            const uint8_t statuses[] = { 0x90, 0x80, 0xb0, 0xe0, 0xa0 };
            const uint8_t bytes[] = { (uint8_t) (statuses[a % 5] | (a >> 4)), (uint8_t) (b & 0x7f),
                                      (uint8_t) ((a ^ b) & 0x7f) };
            block.addEvent (bytes, 3, b % 64);
            session.forwardMidi (block, 48000.0);
            break;
        }
        case 7:  session.stepRecordEnabled = (a & 1) != 0; session.stepRecordStep = b % 16; break;
        case 8:  session.setJoystick ((float) a / 127.5f - 1.0f, (float) b / 127.5f - 1.0f); break;
        case 9:  session.setMasterVolume ((a << 7 | b) - 16); break;
        case 10: harness.ports->present = (a & 1) != 0; break;
        case 11:
            if (a & 1)
                session.disconnect();
            else
                session.connectPorts (harness.ports->inputIdentifier(), harness.ports->outputIdentifier());
            break;
    }
}

void connect (DeviceSession& session, Harness& harness, int stage, int channel)
{
    session.connectPorts (harness.ports->inputIdentifier(), harness.ports->outputIdentifier());
    pass (session, harness, 1.0);
    if (stage >= 1)
        session.handleMessage (identityReply (channel));
    if (stage >= 2)
        session.handleMessage (dumpOf (lectroFlute(), channel));
    pass (session, harness, 1.0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    removeLeftoversAtExit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    Harness harness;
    std::vector<juce::MidiMessage> owed;
    {
        DeviceSession session (harness.options());
        connect (session, harness, data[0] & 3, (data[0] >> 4) + 1);

        MidiCutter stream (data + 1, size - 1);
        bool throughInput = false;
        while (! stream.atEnd())
        {
            uint8_t control = 0;
            const auto message = stream.cut (control);

            if (control == 0xf4)
                pass (session, harness, stream.next() * 8.0);
            else if (control == 0xf5)
                request (session, harness, stream);
            else if (control == 0xf9)
                throughInput = true;
            else if (control == 0xfd)
                throughInput = false;
            else if (message.getRawDataSize() == 0)
                continue;
            else if (throughInput)
                session.handleIncomingMidiMessage (nullptr, message);
            else
                session.handleMessage (message);
        }

        pass (session, harness, 1.0);
        owed = session.owedToSynth;
    }

    // The session is closed: whatever it played has been released, or, when
    // the port check found the output gone, is owed to the next connection.
    for (const auto& message : owed)
        harness.ports->deliverOwed (message);
    check (! harness.ports->anythingSounding());
    harness.backups.deleteRecursively();
    return 0;
}
