/*
 * Tests of the operations that change the synthesizer's sound, driven through SteppedSynthRig:
 * program changes, queued edit-buffer edits and their write cycle, backup files, and what happens
 * when a backup cannot be saved. Each test connects a live session, issues a request and advances
 * the stepped clock. It then checks the messages received, the edit buffer and stored programs,
 * the backup files and the status texts in order. A write runs a read, a backup, the dump of the
 * edited sound and then an explicit verification read; a program change backs up the sound before
 * its bank select and program change. When a backup fails, the operation is cancelled and only
 * dump requests reach the synthesizer.
 */
#include "support/SteppedSession.h"
#include "support/WindowsHeaders.h"

#include <sys/stat.h>

#include <map>

namespace
{
// Status texts the tests expect verbatim; any change to the session's wording must change these
// too.
const juce::String cancelledText = "Buffer edit cancelled; sound not written.";
const juce::String cannotCreateText = "Cannot create backup folder; operation cancelled.";
const juce::String couldNotSaveText = "Could not save sound backup; operation cancelled.";
const juce::String valuesReadText = "XD values read. Live send enabled.";

// A folder that exists but takes no files, also for root (who ignores modes);
// none where no such folder can be had.
juce::File unwritableFolder (const juce::File& scratch)
{
   #if JUCE_WINDOWS
    // Under Wine drive Z: is Linux's "/", whose /proc takes no files. A real
    // Windows would need a folder with a denying access list.
    juce::ignoreUnused (scratch);
    // Looks up an export in ntdll.dll. A non-null address picks /proc/self; otherwise an empty
    // File makes the caller skip.
    const bool underWine = GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
    return underWine ? juce::File ("/proc/self") : juce::File();
   #else
    if (::geteuid() == 0)
        return juce::File ("/proc/self");
    auto folder = scratch.getChildFile ("read-only");
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0500);
    return folder;
   #endif
}

// A folder of this test process's own under the temporary folder.
juce::File scratchFolder (const char* name)
{
    // Name plus process id keeps runs apart. Tests delete the folder at their end, so
    // parameterised cases reuse the same path one after another.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kestro-writes-" + juce::String (name) + "-" + juce::String ((int) ::getpid()));
}

// A folder that cannot be made: its parent is a file.
juce::File uncreatableFolder (const juce::File& scratch)
{
    // The scratch folder must exist before the blocking file can be written into it.
    scratch.createDirectory();
    auto blocker = scratch.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    return blocker.getChildFile ("backups");
}

std::vector<BufferEdit> tempoEdits (int tenths)
{
    // Splits a tempo given in tenths over two bytes: offset 164 takes the low 8 bits, and the low
    // nibble of 165 the rest. For 1325 that is 45 at 164 and 5 under mask 0x0f at 165, read back
    // as 132.5.
    return { { 164, 0xff, tenths % 256 }, { 165, 0x0f, tenths / 256 } };
}

// The channel messages the synthesizer received, as raw bytes.
std::vector<std::vector<uint8_t>> channelMessages (SteppedSynthRig& rig)
{
    // Leaves out SysEx, keeping channel messages in the order they were received.
    std::vector<std::vector<uint8_t>> result;
    for (const auto& m : rig.receivedMessages())
        if (! m.isSysEx())
            result.push_back (SteppedSynthRig::bytesOf (m));
    return result;
}
} // namespace

//==============================================================================
// Program change

namespace
{
// Program number with the bank and the number within the bank expected on the wire. The cases fit
// bank = (program - 1) / 100 and number = (program - 1) % 100: 101 gives 1 and 0, 100 gives 0 and
// 99, 500 gives 4 and 99.
struct ProgramBytesCase { int program; int bank; int number; };

class ProgramChangeBytes : public ::testing::TestWithParam<ProgramBytesCase> {};
} // namespace

TEST_P (ProgramChangeBytes, BackupThenBankSelectAndProgramChangeThenExplicitRead)
{
    const auto c = GetParam();
    SteppedSynthRig rig;
    rig.connectLive();
    const auto before = rig.synth->editBuffer();

    rig.session->requestProgram (c.program);
    // 400 ms covers the backup read, the change and the read that follows it.
    rig.advance (400.0);

    // Bank select goes out as two controller messages, the second carrying the bank, then the
    // program change with the number within the bank.
    const std::vector<std::vector<uint8_t>> expected {
        { 0xb0, 0x00, 0x00 }, { 0xb0, 0x20, (uint8_t) c.bank }, { 0xc0, (uint8_t) c.number } };
    EXPECT_EQ (channelMessages (rig), expected);
    EXPECT_EQ (rig.session->currentProgram.load(), c.program);
    EXPECT_EQ (rig.session->currentBank, c.bank);
    EXPECT_EQ (rig.synth->currentProgram(), c.program);
    EXPECT_TRUE (rig.sawStatus ("Loading program " + juce::String (c.program) + "..."));

    // The read 150 ms later is explicit and turns live send on again.
    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isDumpRequest), 2);
    EXPECT_EQ (rig.statuses.back(), valuesReadText);
    EXPECT_TRUE (rig.session->isLiveEnabled());

    const auto files = rig.backupFiles();
    ASSERT_EQ (files.size(), 1);
    // The backup holds the sound from before the change, as a program dump for channel 1.
    EXPECT_TRUE (files[0].getFileName().endsWith ("-before-program-change.syx"));
    EXPECT_EQ (SteppedSynthRig::fileBytes (files[0]),
               SteppedSynthRig::bytesOf (EmulatedSynth::makeProgramDump (before, 1)));
}

INSTANTIATE_TEST_SUITE_P (Programs, ProgramChangeBytes,
                          ::testing::Values (ProgramBytesCase { 101, 1, 0 },
                                             ProgramBytesCase { 500, 4, 99 },
                                             ProgramBytesCase { 100, 0, 99 },
                                             ProgramBytesCase { 1, 0, 0 }));

TEST (ProgramChange, RequestsWithinTheSettleTimeLoadOnlyTheLast)
{
    SteppedSynthRig rig;
    rig.connectLive();

    // Each request within the settle time replaces the previous one, so only program 7 is loaded,
    // and it goes out as number 6.
    rig.session->requestProgram (5);
    rig.advance (50.0);
    rig.session->requestProgram (6);
    rig.advance (50.0);
    rig.session->requestProgram (7);
    const double last = rig.now;
    rig.advance (500.0);

    const auto changes = rig.receivedTimes ([] (const juce::MidiMessage& m) { return m.isProgramChange(); });
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (rig.session->currentProgram.load(), 7);
    EXPECT_EQ (channelMessages (rig).back(), (std::vector<uint8_t> { 0xc0, 6 }));

    const auto reads = rig.receivedTimes (SteppedSynthRig::isDumpRequest);
    ASSERT_FALSE (reads.empty());
    // The first dump request, the backup's read, comes 180 to 185 ms after the last request, so
    // each request restarts the wait.
    EXPECT_GE (reads.front(), last + 180.0);
    EXPECT_LT (reads.front(), last + 185.0);
    EXPECT_EQ (rig.backupFiles().size(), 1);
}

TEST (ProgramChange, RefusedOutsideTheRangeOrWithoutAChannel)
{
    SteppedSynthRig rig;
    rig.session->requestProgram (5);        // not connected: no channel
    EXPECT_EQ (rig.session->pendingProgram.load(), -1);

    rig.connectLive();
    // 0 and 501 lie just outside 1 to 500, and -1 is the empty marker; none of them is taken.
    for (int program : { 0, 501, -1 })
    {
        rig.session->requestProgram (program);
        EXPECT_EQ (rig.session->pendingProgram.load(), -1) << program;
    }
}

TEST (ProgramChange, StopsTheClockAndStepRecordingWithoutStop)
{
    SteppedSynthRig rig;
    rig.connectLive();
    rig.session->requestTransport (true);
    rig.advance (300.0);
    rig.session->stepRecordEnabled = true;
    rig.synth->clearReceived();

    // The change stops the clock and step recording without sending Stop, and no clock follows it.
    rig.session->requestProgram (2);
    rig.advance (185.0);

    EXPECT_FALSE (rig.session->transportRunning.load());
    EXPECT_FALSE (rig.session->stepRecordEnabled.load());
    EXPECT_EQ (rig.countReceived ([] (const juce::MidiMessage& m) { return m.isMidiStop(); }), 0);
    rig.synth->clearReceived();
    rig.advance (300.0);
    EXPECT_EQ (rig.countReceived ([] (const juce::MidiMessage& m) { return m.isMidiClock(); }), 0);
}

TEST (ProgramChange, DropsEditsStillSettlingAndWaitsForAWriteUnderWay)
{
    SteppedSynthRig rig;
    rig.connectLive();

    // Edits still settling when the change starts go with it.
    rig.session->requestProgram (3);
    rig.advance (100.0);
    // An edit queued 100 ms into the change goes with it: no dump is written, and the edit buffer
    // equals stored program 3.
    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
    rig.advance (400.0);
    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isEditBufferDump), 0);
    EXPECT_EQ (rig.synth->editBuffer(), rig.synth->storedProgram (3));
    EXPECT_EQ (rig.session->currentProgram.load(), 3);

    // A program asked for during a write follows once the write has ended.
    rig.synth->clearReceived();
    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 1 } }));
    // writeState 2 is the state the readback cases name as verifying a write. A program asked for
    // now must follow the dump.
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->writeState == 2; }));
    rig.session->requestProgram (4);
    rig.advance (600.0);

    const auto written = rig.receivedTimes (SteppedSynthRig::isEditBufferDump);
    const auto changes = rig.receivedTimes ([] (const juce::MidiMessage& m) { return m.isProgramChange(); });
    ASSERT_EQ (written.size(), 1u);
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_LT (written[0], changes[0]);
    EXPECT_EQ (rig.session->currentProgram.load(), 4);

    // The change to 4 saved the sound as written.
    juce::Array<juce::File> changeBackups;
    // Two change backups exist, from the change to 3 and the change to 4; one of them must hold
    // the written value 1 at offset 16.
    for (const auto& f : rig.backupFiles())
        if (f.getFileName().contains ("before-program-change"))
            changeBackups.add (f);
    ASSERT_EQ (changeBackups.size(), 2);
    bool writtenSoundSaved = false;
    for (const auto& f : changeBackups)
        if (SteppedSynthRig::backupImage (f)[16] == 1)
            writtenSoundSaved = true;
    EXPECT_TRUE (writtenSoundSaved);
}

namespace
{
struct EditDuringChangeCase { const char* name; std::function<void (SteppedSynthRig&)> edit; };

class EditsWhileAChangeReadsTheOldSound : public ::testing::TestWithParam<EditDuringChangeCase> {};
} // namespace

// Edits made on the old program while its sound is read for the backup go
// with the change; none of them lands in the program loaded.
TEST_P (EditsWhileAChangeReadsTheOldSound, AreNotWrittenIntoTheNewProgram)
{
    SteppedSynthRig rig;
    rig.connectLive();
    // Replies come 20 ms late, so the edit can be made while the backup read is out.
    rig.synth->replyDelayMs = 20.0;

    rig.session->requestProgram (3);
    // Waits until program 3 is loading and its read is awaited.
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->loadingProgram == 3 && rig.session->awaitedReply == 2; }));
    GetParam().edit (rig);
    rig.advance (800.0);

    EXPECT_EQ (rig.session->currentProgram.load(), 3);
    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isEditBufferDump), 0);
    EXPECT_EQ (rig.synth->editBuffer(), rig.synth->storedProgram (3));
    EXPECT_TRUE (rig.session->isLiveEnabled());
    EXPECT_TRUE (rig.session->pendingEdits.empty());
    for (const auto& f : rig.backupFiles())
        EXPECT_FALSE (f.getFileName().contains ("before-buffer-edit")) << f.getFileName();
}

// The edits are either queued tempo and octave edits, or a note received with step recording on,
// which the session reports as a recorded step.
INSTANTIATE_TEST_SUITE_P (Edits, EditsWhileAChangeReadsTheOldSound, ::testing::Values (
    EditDuringChangeCase { "TempoAndOctave", [] (SteppedSynthRig& rig)
    {
        auto edits = tempoEdits (900);
        edits.push_back ({ 16, 0xff, 4 });
        ASSERT_TRUE (rig.session->queueBufferEdits (edits));
    } },
    EditDuringChangeCase { "NoteRecordedWithRecOnAgain", [] (SteppedSynthRig& rig)
    {
        rig.session->stepRecordEnabled = true;
        rig.synth->sendFromSynth (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100));
        rig.advance (2.0);
        ASSERT_TRUE (rig.sawStatus ("Step note received. Next step 2"));
    } }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// Queueing edits

TEST (QueueBufferEdits, RefusesWholeListsOverTheCapIllegalOrWhileNotLive)
{
    SteppedSynthRig rig;
    const std::vector<BufferEdit> one { { 16, 0xff, 3 } };
    EXPECT_FALSE (rig.session->queueBufferEdits (one));      // not live

    rig.connectLive();
    // The same offset and mask twice in one list is refused, though that edit alone is accepted
    // elsewhere; 513 edits are one over the cap.
    EXPECT_FALSE (rig.session->queueBufferEdits ({ { 16, 0xff, 3 }, { 16, 0xff, 5 } }));
    EXPECT_FALSE (rig.session->queueBufferEdits (std::vector<BufferEdit> (513, { 170, 1, 1 })));
    EXPECT_TRUE (rig.session->incomingEdits.empty());

    // The cap counts everything waiting in incomingEdits. 300 plus 300 would pass 512, so the
    // whole second list is refused, while 300 plus 212 fills it exactly.
    EXPECT_TRUE (rig.session->queueBufferEdits (std::vector<BufferEdit> (300, { 170, 1, 1 })));
    EXPECT_FALSE (rig.session->queueBufferEdits (std::vector<BufferEdit> (300, { 170, 2, 2 })));
    EXPECT_TRUE (rig.session->queueBufferEdits (std::vector<BufferEdit> (212, { 170, 4, 4 })));
    EXPECT_EQ (rig.session->incomingEdits.size(), 512u);

    // Once taken by the worker they no longer count.
    rig.pass();
    EXPECT_TRUE (rig.session->queueBufferEdits (std::vector<BufferEdit> (512, { 171, 1, 1 })));
}

TEST (QueueBufferEdits, SameOffsetAndMaskFiftyMsApartMakeOneWriteWithTheLaterValue)
{
    SteppedSynthRig rig;
    rig.connectLive();

    // Offset 16 merges into one write with the later value 4. The separate masks 1 and 2 at offset
    // 170 set both bits, giving 3.
    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 0 }, { 170, 1, 1 } }));
    rig.advance (50.0);
    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 }, { 170, 2, 2 } }));
    const double last = rig.now;
    rig.advance (600.0);

    const auto written = rig.receivedTimes (SteppedSynthRig::isEditBufferDump);
    ASSERT_EQ (written.size(), 1u);
    const auto reads = rig.receivedTimes (SteppedSynthRig::isDumpRequest);
    ASSERT_FALSE (reads.empty());
    EXPECT_GE (reads.front(), last + 180.0);
    EXPECT_LT (reads.front(), last + 185.0);

    const auto image = rig.synth->editBuffer();
    EXPECT_EQ (image[16], 4);
    EXPECT_EQ (image[170], 3);
}

//==============================================================================
// The write cycle

TEST (BufferWrite, StepTempoAndOctaveLandInTheEditBufferAfterTheirBackup)
{
    SteppedSynthRig rig;
    rig.connectLive();
    const auto before = rig.synth->editBuffer();

    // When the edited sound goes out, its backup must already be on disk.
    int backupsWhenWritten = -1;
    rig.ports->beforeSend = [&] (const juce::MidiMessage& m)
    {
        // Counting files at the moment of the dump shows whether the backup reached the disk
        // first.
        if (SteppedSynthRig::isEditBufferDump (m))
            backupsWhenWritten = rig.backupFiles().size();
    };

    auto edits = tempoEdits (1325);
    edits.push_back ({ 16, 0xff, 0 });                  // octave -2
    edits.push_back ({ 170, 0x04, 0x04 });              // step 3 plays
    // Step slots are 52 bytes apart starting at 190, so step 3 starts at 190 + 104 = 294.
    edits.push_back ({ 190 + 52 * 2, 0xff, 64 });       // its note
    edits.push_back ({ 190 + 52 * 2 + 8, 0xff, 90 });   // its velocity
    ASSERT_TRUE (rig.session->queueBufferEdits (edits));
    rig.advance (600.0);

    auto expected = before;
    expected[164] = 1325 % 256;
    // Offset 165 keeps its upper nibble and takes 1325 / 256 = 5 in the lower, as mask 0x0f
    // allows.
    expected[165] = (uint8_t) ((before[165] & 0xf0) | 1325 / 256);
    expected[16] = 0;
    expected[170] = (uint8_t) (before[170] | 0x04);
    expected[190 + 104] = 64;
    expected[190 + 104 + 8] = 90;
    EXPECT_EQ (rig.synth->editBuffer(), expected);

    EXPECT_EQ (backupsWhenWritten, 1);
    const auto files = rig.backupFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().endsWith ("-before-buffer-edit.syx"));
    // The 1177 data bytes that isEditBufferDump counts, plus the SysEx start and end bytes.
    EXPECT_EQ (files[0].getSize(), 1179);
    EXPECT_EQ (SteppedSynthRig::fileBytes (files[0]),
               SteppedSynthRig::bytesOf (EmulatedSynth::makeProgramDump (before, 1)));

    // Read, write, verification read; the verification is explicit.
    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isDumpRequest), 2);
    EXPECT_EQ (rig.session->writeState, 0);
    EXPECT_EQ (rig.statuses.back(), valuesReadText);
    // 1325 tenths read back as 132.5 BPM.
    EXPECT_DOUBLE_EQ (rig.session->tempoBpm.load(), 132.5);
    ASSERT_FALSE (rig.events.empty());
    bool explicitSnapshot = false;
    for (const auto& e : rig.events)
        if (e.kind == SessionEventKind::Snapshot && e.explicitRead && e.program == expected)
            explicitSnapshot = true;
    EXPECT_TRUE (explicitSnapshot);
}

TEST (BufferWrite, QueuedJustAfterAKnobWasSentStartsNoEarlierThanItsReadback)
{
    SteppedSynthRig rig;
    rig.connectLive();

    // Setting row 0's target queues a live send; advanceUntil catches the first controller message
    // within 20 ms.
    rig.session->setTarget (0, 400, true);      // cutoff
    auto isController = [] (const juce::MidiMessage& m) { return m.isController(); };
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.countReceived (isController) > 0; }, 20.0));
    const double sentAt = rig.receivedTimes (isController).front();
    ASSERT_TRUE (rig.session->queueBufferEdits (tempoEdits (1325)));
    rig.advance (600.0);

    // The write's read is the first read after the send, and takes the readback's place.
    const auto reads = rig.receivedTimes (SteppedSynthRig::isDumpRequest);
    ASSERT_FALSE (reads.empty());
    // The write's read comes no earlier than 250 ms after the knob was sent.
    EXPECT_GE (reads.front(), sentAt + 250.0);
    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isEditBufferDump), 1);
    EXPECT_EQ (rig.synth->editBuffer()[164], 1325 % 256);
}

TEST (BufferWrite, OnChannelSixteenTheDumpAndBackupNameIt)
{
    SteppedSynthRig rig;
    rig.synth->channel = 16;
    rig.connectLive();
    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 3 } }));
    rig.advance (600.0);

    EXPECT_EQ (rig.synth->editBuffer()[16], 3);
    const auto files = rig.backupFiles();
    ASSERT_EQ (files.size(), 1);
    const auto bytes = SteppedSynthRig::fileBytes (files[0]);
    ASSERT_EQ (bytes.size(), 1179u);
    // The third header byte carries the channel: 0x30 + 16 - 1 = 0x3f, the same formula that
    // dumpRequestBytes uses.
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin(), bytes.begin() + 7),
               (std::vector<uint8_t> { 0xf0, 0x42, 0x3f, 0x00, 0x01, 0x51, 0x40 }));
    EXPECT_EQ (bytes.back(), 0xf7);
}

namespace
{
struct BrokenImageCase { const char* name; int octaveInSynth; std::vector<BufferEdit> edits; };

class BufferWriteBreaksARule : public ::testing::TestWithParam<BrokenImageCase> {};
} // namespace

TEST_P (BufferWriteBreaksARule, IsCancelledWithoutBackupOrWrite)
{
    const auto& c = GetParam();
    SteppedSynthRig rig;
    auto image = rig.synth->editBuffer();
    // The octave is put into the synthesizer's sound before connecting, so the first read sees it.
    image[16] = (uint8_t) c.octaveInSynth;
    rig.synth->setEditBuffer (image);
    rig.connectLive();

    ASSERT_TRUE (rig.session->queueBufferEdits (c.edits));
    rig.advance (600.0);

    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isEditBufferDump), 0);
    EXPECT_EQ (rig.synth->editBuffer(), image);
    EXPECT_EQ (rig.backupFiles().size(), 0);
    EXPECT_TRUE (rig.sawStatus (cancelledText));
    EXPECT_EQ (rig.session->writeState, 0);
    EXPECT_TRUE (rig.session->inFlightEdits.empty());
    EXPECT_TRUE (rig.session->isLiveEnabled());
}

// Tempos of 9.9 and 300.1 BPM fall outside 10 to 300. An octave of 5 already in the sound breaks
// the rule even though the edits themselves are legal.
INSTANTIATE_TEST_SUITE_P (Rules, BufferWriteBreaksARule, ::testing::Values (
    BrokenImageCase { "TempoBelowTen", 2, tempoEdits (99) },
    BrokenImageCase { "TempoAboveThreeHundred", 2, tempoEdits (3001) },
    BrokenImageCase { "OctaveAboveFourInTheSound", 5, tempoEdits (1200) }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (BufferWrite, VerificationMissingAnEditSaysSoAndShowsTheHardware)
{
    SteppedSynthRig rig;
    rig.connectLive();
    const auto before = rig.synth->editBuffer();

    // The synthesizer keeps its old octave, as if it had refused the value.
    rig.ports->afterSend = [&] (const juce::MidiMessage& m)
    {
        if (! SteppedSynthRig::isEditBufferDump (m))
            return;
        auto image = rig.synth->editBuffer();
        image[16] = before[16];
        rig.synth->setEditBuffer (image);
    };

    // The hook undoes octave 4 while bit 0 at offset 170 survives, so verification finds exactly
    // one edit missing.
    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 }, { 170, 1, 1 } }));
    rig.advance (600.0);

    ASSERT_GE (rig.statuses.size(), 2u);
    // The values-read text comes from the verification read, and the difference text follows it.
    EXPECT_EQ (rig.statuses[rig.statuses.size() - 2], valuesReadText);
    EXPECT_EQ (rig.statuses.back(), "Buffer readback differs; showing actual hardware values.");
    EXPECT_EQ (rig.session->writeState, 0);
    EXPECT_TRUE (rig.session->inFlightEdits.empty());

    const SessionEvent* last = nullptr;
    for (const auto& e : rig.events)
        if (e.kind == SessionEventKind::Snapshot)
            last = &e;
    ASSERT_NE (last, nullptr);
    EXPECT_TRUE (last->explicitRead);
    EXPECT_EQ (last->program[16], before[16]);
    EXPECT_EQ (last->program[170], before[170] | 1);
}

TEST (BufferWrite, HardwareProgramChangeDuringTheReadEndsIt)
{
    SteppedSynthRig rig;
    rig.connectLive();
    // Replies come 40 ms late, so a program selected on the synthesizer arrives while the write's
    // read is out.
    rig.synth->replyDelayMs = 40.0;

    ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->writeState == 1; }));
    rig.advance (5.0);
    rig.synth->selectProgram (10);
    // The synthesizer's own change ends the write without a cancel text, a backup or a dump.
    rig.advance (1.0);

    EXPECT_EQ (rig.session->writeState, 0);
    EXPECT_TRUE (rig.session->inFlightEdits.empty());
    EXPECT_EQ (rig.session->currentProgram.load(), 10);
    rig.advance (600.0);

    EXPECT_EQ (rig.countReceived (SteppedSynthRig::isEditBufferDump), 0);
    EXPECT_EQ (rig.synth->editBuffer(), rig.synth->storedProgram (10));
    EXPECT_EQ (rig.backupFiles().size(), 0);
    EXPECT_FALSE (rig.sawStatus (cancelledText));
    EXPECT_TRUE (rig.session->isLiveEnabled());
}

//==============================================================================
// Backups that cannot be saved

namespace
{
enum class FolderFault { cannotCreate, cannotWrite };
enum class Operation { programChange, write, manualBackup };

struct BackupFaultCase { const char* name; FolderFault fault; Operation operation; };

class BackupFailure : public ::testing::TestWithParam<BackupFaultCase> {};
} // namespace

TEST_P (BackupFailure, CancelsTheOperationAndSendsNothing)
{
    const auto& c = GetParam();
    const auto scratch = scratchFolder ("fault");
    scratch.createDirectory();
    const auto folder = c.fault == FolderFault::cannotCreate ? uncreatableFolder (scratch)
                                                             : unwritableFolder (scratch);
    // An empty folder means none here refuses files; the test cleans up and skips.
    if (folder == juce::File())
    {
        scratch.deleteRecursively();
        GTEST_SKIP() << "no folder here refuses new files";
    }
    {
        SteppedSynthRig rig (folder);
        rig.connectLive();
        const auto before = rig.synth->editBuffer();
        const int programBefore = rig.session->currentProgram.load();

        if (c.operation == Operation::programChange)
            rig.session->requestProgram (42);
        else if (c.operation == Operation::manualBackup)
            rig.session->requestBackup();
        else
            ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
        rig.advance (600.0);

        // Only the read of the sound went out; quiet polls may follow it.
        for (const auto& m : rig.receivedMessages())
            EXPECT_TRUE (SteppedSynthRig::isDumpRequest (m)) << m.getDescription();
        EXPECT_EQ (rig.synth->editBuffer(), before);
        EXPECT_EQ (rig.session->currentProgram.load(), programBefore);
        EXPECT_TRUE (rig.session->isLiveEnabled());
        EXPECT_EQ (rig.session->loadingProgram, -1);
        EXPECT_EQ (rig.session->writeState, 0);
        EXPECT_EQ (rig.session->pendingProgram.load(), -1);

        // The failure comes last, where a success text would go.
        std::vector<juce::String> expected { "Reading current XD sound..." };
        // A manual backup reports its refreshed snapshot before the failure, and a write adds the
        // cancel text after it.
        if (c.operation == Operation::manualBackup)
            expected.push_back ("XD snapshot refreshed. Live editing continues.");
        expected.push_back (c.fault == FolderFault::cannotCreate ? cannotCreateText : couldNotSaveText);
        if (c.operation == Operation::write)
            expected.push_back (cancelledText);
        EXPECT_EQ (rig.statuses, expected);
    }
    ::chmod (scratch.getChildFile ("read-only").getFullPathName().toRawUTF8(), 0700);
    scratch.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Faults, BackupFailure, ::testing::Values (
    BackupFaultCase { "UncreatableFolderProgramChange", FolderFault::cannotCreate, Operation::programChange },
    BackupFaultCase { "UncreatableFolderWrite", FolderFault::cannotCreate, Operation::write },
    BackupFaultCase { "UnwritableFolderProgramChange", FolderFault::cannotWrite, Operation::programChange },
    BackupFaultCase { "UnwritableFolderWrite", FolderFault::cannotWrite, Operation::write },
    BackupFaultCase { "UncreatableFolderManualBackup", FolderFault::cannotCreate, Operation::manualBackup },
    BackupFaultCase { "UnwritableFolderManualBackup", FolderFault::cannotWrite, Operation::manualBackup }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (BackupFailure, HeldNotesStaySoundingWhenTheProgramChangeIsCancelled)
{
    const auto scratch = scratchFolder ("held");
    {
        SteppedSynthRig rig (uncreatableFolder (scratch));
        rig.connectLive();
        rig.session->heldNotes[60] = true;      // as if a played note were sounding

        rig.session->requestProgram (42);
        rig.advance (400.0);

        for (const auto& m : rig.receivedMessages())
            EXPECT_TRUE (SteppedSynthRig::isDumpRequest (m)) << m.getDescription();
        // The cancelled change sends no release, so the note stays marked held.
        EXPECT_TRUE (rig.session->heldNotes[60]);
    }
    scratch.deleteRecursively();
}

// Knob edits still waiting when the change starts are edits of the program
// that stays: when the change is cancelled they reach the synthesizer.
TEST (BackupFailure, KnobEditsWaitingWhenTheChangeStartsStillReachTheSynthesizer)
{
    const auto scratch = scratchFolder ("waiting");
    {
        SteppedSynthRig rig (uncreatableFolder (scratch));
        rig.connectLive();
        const int programBefore = rig.session->currentProgram.load();
        rig.session->requestProgram (42);
        // 179 ms is just before the 180 ms settle time ends, so the knob edits are set as the
        // change begins.
        rig.advance (179.0);

        // More rows than one live batch takes: some still wait as the change starts.
        std::map<int, int> edited;
        for (int row : { 0, 1, 2, 3, 4, 7 })
        {
            const auto& spec = kParameterTable[(size_t) row];
            const int before = readProgramValue (rig.synth->editBuffer(), row);
            // Each row goes to the end of its range away from its current value, so every send
            // changes it.
            edited[row] = before == spec.maxValue ? spec.minValue : spec.maxValue;
            rig.session->setTarget (row, edited[row], true);
        }
        rig.advance (800.0);

        EXPECT_TRUE (rig.sawStatus (cannotCreateText));
        EXPECT_EQ (rig.session->currentProgram.load(), programBefore);
        for (const auto& [row, value] : edited)
            EXPECT_EQ (readProgramValue (rig.synth->editBuffer(), row), value) << kParameterTable[(size_t) row].id;
    }
    scratch.deleteRecursively();
}

// A change or write reads the sound in place of a due readback. When its
// backup cancels it, the values sent are still checked, but the failure stays
// the last text: a difference found is not said over it.
TEST (BackupFailure, TheReadbackItsReadReplacedStillComes)
{
    const auto scratch = scratchFolder ("replaced");
    for (const auto operation : { Operation::programChange, Operation::write })
    {
        for (const bool sendLost : { true, false })
        {
            SCOPED_TRACE (std::string (operation == Operation::write ? "write" : "program change")
                          + (sendLost ? ", send lost" : ", send taken"));
            SteppedSynthRig rig (uncreatableFolder (scratch));
            rig.connectLive();
            const int cutoffBefore = rig.synth->parameterValue (0);
            // Picks a cutoff that differs from the current one: 1023 when it is 0, otherwise 0.
            const int cutoffSent = cutoffBefore == 0 ? 1023 : 0;

            rig.synth->vanished = sendLost;     // out for less than a port check
            rig.session->setTarget (0, cutoffSent, true);
            rig.advance (20.0);
            rig.synth->vanished = false;

            if (operation == Operation::programChange)
                rig.session->requestProgram (42);
            else
                ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
            rig.statuses.clear();
            rig.advance (800.0);

            // A lost send leaves the old value and flags row 0 as differing. Either way the
            // readback is settled, sentSinceRead is cleared, and only the failure texts show.
            EXPECT_EQ (rig.synth->parameterValue (0), sendLost ? cutoffBefore : cutoffSent);
            std::vector<juce::String> expected { "Reading current XD sound...", cannotCreateText };
            if (operation == Operation::write)
                expected.push_back (cancelledText);
            EXPECT_EQ (rig.statuses, expected);
            EXPECT_EQ (rig.session->differsFromPanel[0], sendLost);
            EXPECT_EQ (rig.session->readbackAtMs, 0.0);
            EXPECT_FALSE (rig.session->sentSinceRead);
        }
    }
    scratch.deleteRecursively();
}

// Sends the user asked for before a request's failure showed, also while its
// read was out, go out after its failure text, which stays the last text. A
// knob turned once the failure shows is a request of its own, and its
// readback says so.
TEST (BackupFailure, SendsWaitingBehindTheFailedRequestLeaveItsTextLast)
{
    const auto scratch = scratchFolder ("behind");
    const juce::String verifiedText = "Control readback verified. Live send enabled.";
    enum class Turned { no, duringTheRead, afterTheFailure };
    for (const auto operation : { Operation::manualBackup, Operation::programChange })
    {
        for (const auto turned : { Turned::no, Turned::duringTheRead, Turned::afterTheFailure })
        {
            const bool turnedAfter = turned == Turned::afterTheFailure;
            SCOPED_TRACE (std::string (operation == Operation::manualBackup ? "BACKUP" : "program change")
                          + (turnedAfter ? ", a knob turned after the failure"
                             : turned == Turned::duringTheRead ? ", a knob turned during its read" : ""));
            SteppedSynthRig rig (uncreatableFolder (scratch));
            rig.connectLive();

            // More rows than one live batch takes, so that some still wait as the change starts.
            std::map<int, int> edited;
            auto turn = [&] (std::initializer_list<int> rows)
            {
                for (int row : rows)
                {
                    const auto& spec = kParameterTable[(size_t) row];
                    edited[row] = readProgramValue (rig.synth->editBuffer(), row) == spec.maxValue ? spec.minValue
                                                                                                   : spec.maxValue;
                    rig.session->setTarget (row, edited[row], true);
                }
            };
            if (operation == Operation::manualBackup)
            {
                turn ({ 0 });
                rig.session->requestBackup();     // in the same moment: its read goes before the send
            }
            else
            {
                rig.session->requestProgram (42);
                rig.advance (179.0);
                turn ({ 0, 1, 2, 3, 4, 7 });
            }
            if (turned == Turned::duringTheRead)
            {
                // Delays replies so a knob can be turned while the read is out.
                rig.synth->replyDelayMs = 30.0;
                ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->awaitedReply == 2; }));
                turn ({ 9 });
            }
            ASSERT_TRUE (rig.advanceUntil ([&] { return rig.sawStatus (cannotCreateText); }));
            // Turned after the failure, the knob is a request of its own, and its verified text
            // comes last.
            if (turnedAfter)
                turn ({ 9 });
            rig.advance (800.0);

            for (const auto& [row, value] : edited)
                EXPECT_EQ (readProgramValue (rig.synth->editBuffer(), row), value) << kParameterTable[(size_t) row].id;
            ASSERT_FALSE (rig.statuses.empty());
            EXPECT_EQ (rig.statuses.back(), turnedAfter ? verifiedText : cannotCreateText);
            EXPECT_EQ (rig.sawStatus (verifiedText), turnedAfter);
        }
    }
    scratch.deleteRecursively();
}

// PLAY clicked just before a BACKUP that fails: the Start goes out after the
// failure without its reminder, which a PLAY clicked later still shows.
TEST (BackupFailure, AStartWaitingBehindTheFailedBackupLeavesItsTextLast)
{
    const auto scratch = scratchFolder ("start");
    const juce::String startingText = "Starting sequence: XD Clock Source must be Auto (USB), En Rx Transport On.";
    {
        SteppedSynthRig rig (uncreatableFolder (scratch));
        rig.connectLive();
        rig.session->requestTransport (true);
        // Start and backup are asked for together. The Start reaches the synthesizer after the
        // backup fails, with no reminder text.
        rig.session->requestBackup();
        rig.advance (400.0);

        EXPECT_TRUE (rig.synth->sequencerRunning());
        ASSERT_FALSE (rig.statuses.empty());
        EXPECT_EQ (rig.statuses.back(), cannotCreateText);
        EXPECT_FALSE (rig.sawStatus (startingText));

        rig.session->requestTransport (false);
        rig.advance (100.0);
        // A stop and a new start made after the failure do show the reminder.
        rig.session->requestTransport (true);
        rig.advance (400.0);
        EXPECT_TRUE (rig.synth->sequencerRunning());
        EXPECT_EQ (rig.statuses.back(), startingText);
    }
    scratch.deleteRecursively();
}

// A difference a readback reported, then a later change or write that its
// backup cancels: the failure stays the last text, whether the difference
// still stands or the send the change's read took the place of mended it.
TEST (BackupFailure, TheFailureStaysLastWhetherTheDifferenceStandsOrNot)
{
    const auto scratch = scratchFolder ("differs");
    const juce::String differsText = "Readback differs from last send. Live editing continues.";
    for (const auto operation : { Operation::programChange, Operation::write })
    {
        for (const bool sentAgain : { false, true })
        {
            SCOPED_TRACE (std::string (operation == Operation::write ? "write" : "program change")
                          + (sentAgain ? ", the value sent again first" : ""));
            SteppedSynthRig rig (uncreatableFolder (scratch));
            rig.connectLive();
            const int cutoffBefore = rig.synth->parameterValue (0);
            const int cutoffSent = cutoffBefore == 0 ? 1023 : 0;

            rig.synth->vanished = true;     // out for less than a port check: the send is lost
            rig.session->setTarget (0, cutoffSent, true);
            rig.advance (20.0);
            rig.synth->vanished = false;
            rig.advance (400.0);
            ASSERT_TRUE (rig.sawStatus (differsText));

            // Sending the same value again lets the change's read find it mended.
            if (sentAgain)
                rig.session->setTarget (0, cutoffSent, true);
            if (operation == Operation::programChange)
                rig.session->requestProgram (42);
            else
                ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
            rig.statuses.clear();
            rig.advance (800.0);

            EXPECT_EQ (rig.synth->parameterValue (0), sentAgain ? cutoffSent : cutoffBefore);
            ASSERT_TRUE (rig.sawStatus (cannotCreateText));
            EXPECT_EQ (rig.statuses.back(), operation == Operation::write ? cancelledText : cannotCreateText);
            // The difference text is not shown again after the failure, whether or not the
            // difference still stands.
            EXPECT_FALSE (std::count (rig.statuses.begin(), rig.statuses.end(), differsText));
        }
    }
    scratch.deleteRecursively();
}

// Read XD while a change or write is under way, its read dropped by a knob
// on the synthesizer: the read, dropped by a knob in its turn, would be read
// again for the change, and live send, which Read XD turns off, would stay
// off once the change's backup failed. It is refused; the change goes on and
// fails, and live send stays on.
TEST (BackupFailure, ReadXdDuringAChangeOrWriteIsRefusedAndLiveSendStaysOn)
{
    const auto scratch = scratchFolder ("read");
    const juce::String busyText = "Request busy, offline, or disconnected. Wait for completion, then retry.";
    for (const auto operation : { Operation::programChange, Operation::write })
    {
        SCOPED_TRACE (operation == Operation::write ? "write" : "program change");
        SteppedSynthRig rig (uncreatableFolder (scratch));
        rig.connectLive();
        rig.synth->replyDelayMs = 20.0;
        if (operation == Operation::programChange)
            rig.session->requestProgram (42);
        else
            ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
        // Waits for the read to be out, turns a knob on the synthesizer so the read is dropped,
        // then waits until nothing is awaited.
        auto dropTheRead = [&]
        {
            ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->awaitedReply == 2; }));
            rig.synth->turnKnob (0, rig.synth->parameterValue (0) == 0 ? 1023 : 0);
            ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->awaitedReply == 0; }));
        };
        dropTheRead();

        rig.session->requestRead();
        rig.pass();
        // If the change's own read has gone out again, it is dropped the same way.
        if (rig.session->awaitedReply == 2)
            dropTheRead();
        rig.advance (800.0);

        EXPECT_TRUE (rig.sawStatus (busyText));
        EXPECT_TRUE (rig.sawStatus (cannotCreateText));
        EXPECT_TRUE (rig.session->isLiveEnabled());
        EXPECT_EQ (rig.session->loadingProgram, -1);
        EXPECT_EQ (rig.session->writeState, 0);
    }
    scratch.deleteRecursively();
}

//==============================================================================
// Backup files

TEST (Backups, NamesFromLocalTimeAndTagWithNumbersForTakenNames)
{
    SteppedSynthRig rig;
    rig.connectLive();
    const auto image = rig.synth->editBuffer();

    // Both files must fall into one second.
    while (juce::Time::getCurrentTime().getMilliseconds() > 700)
        juce::Thread::sleep (5);
    // A second backup with the same tag in the same second gets (2) before the extension.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    ASSERT_TRUE (rig.session->writeBackup (image, "manual-backup"));
    ASSERT_TRUE (rig.session->writeBackup (image, "manual-backup"));
    rig.collect();

    EXPECT_TRUE (rig.backupFolder.getChildFile (stamp + "-manual-backup.syx").existsAsFile());
    EXPECT_TRUE (rig.backupFolder.getChildFile (stamp + "-manual-backup(2).syx").existsAsFile());
    EXPECT_TRUE (rig.statuses.empty());     // success has no text of its own
}

TEST (Backups, AnyOtherTagWritesNothing)
{
    SteppedSynthRig rig;
    rig.connectLive();
    const auto image = rig.synth->editBuffer();

    // Path climbs, an empty tag and unknown tags are all refused with the save failure text, and
    // nothing is written anywhere under scratch.
    for (const char* tag : { "../escape", "manual-backup/../../x", "", "other" })
    {
        EXPECT_FALSE (rig.session->writeBackup (image, tag)) << tag;
        rig.collect();
        ASSERT_FALSE (rig.statuses.empty());
        EXPECT_EQ (rig.statuses.back(), couldNotSaveText);
    }
    EXPECT_EQ (rig.backupFiles().size(), 0);
    EXPECT_EQ (rig.scratch.findChildFiles (juce::File::findFiles, true).size(), 0);
}

TEST (Backups, ManualBackupSavesTheSoundReadAndSaysWhere)
{
    SteppedSynthRig rig;
    rig.connectLive();
    const auto image = rig.synth->editBuffer();

    rig.session->requestBackup();
    // 20 ms is enough for the read and the backup.
    rig.advance (20.0);

    const auto files = rig.backupFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().endsWith ("-manual-backup.syx"));
    EXPECT_EQ (SteppedSynthRig::fileBytes (files[0]),
               SteppedSynthRig::bytesOf (EmulatedSynth::makeProgramDump (image, 1)));
    EXPECT_EQ (rig.statuses.back(),
               "Sound backup saved in AppData/Roaming/Vantor/XDKestro/backups. No stored program overwritten.");
}

TEST (Backups, DefaultFolderIsUnderTheUserApplicationData)
{
    DeviceSessionOptions options;
    options.ports = std::make_shared<EmulatedSynth>();
    options.startWorker = false;
    // No clock and no folder are given, so the session picks its default folder under the user's
    // application data.
    DeviceSession session (options);
    EXPECT_EQ (session.backupFolder,
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Vantor").getChildFile ("XDKestro").getChildFile ("backups"));
}

//==============================================================================
// With the real worker thread and clock

TEST (RealWorker, WritesTheEditsAfterSavingTheSound)
{
    // Real timing: the test polls with sleeps instead of stepping.
    SessionRig rig (SessionRig::Timing::real);
    auto& synth = rig.synth;
    const auto& folder = rig.backupFolder;
    const auto before = synth->editBuffer();
    {
        DeviceSession session (rig.sessionOptions());
        session.connectPorts (synth->inputIdentifier(), synth->outputIdentifier());

        // Polls up to 1000 times, 5 ms apart, about five seconds, and returns the last check.
        auto waitFor = [] (const std::function<bool()>& condition)
        {
            for (int i = 0; i < 1000 && ! condition(); ++i)
                juce::Thread::sleep (5);
            return condition();
        };
        std::vector<juce::String> texts;
        // Collects texts as they are taken and reports whether the values-read text has appeared.
        auto untilValuesRead = [&]
        {
            for (const auto& e : session.takeEvents())
                texts.push_back (e.text);
            return std::find (texts.begin(), texts.end(), valuesReadText) != texts.end();
        };

        // Live send goes on a moment before the first read's text is pushed.
        ASSERT_TRUE (waitFor (untilValuesRead));
        ASSERT_TRUE (session.isLiveEnabled());
        texts.clear();
        ASSERT_TRUE (session.queueBufferEdits ({ { 16, 0xff, 4 }, { 171, 0x80, 0x80 } }));
        ASSERT_TRUE (waitFor ([&] { return synth->editBuffer()[16] == 4; }));
        EXPECT_EQ (synth->editBuffer()[171], before[171] | 0x80);

        // The verification read follows and finds both edits.
        ASSERT_TRUE (waitFor (untilValuesRead));
        EXPECT_EQ (texts.front(), "Reading current XD sound...");
    }
    // After the session is gone, exactly one before-edit backup holds the sound read at connect.
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*-before-buffer-edit.syx");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (SteppedSynthRig::fileBytes (files[0]),
               SteppedSynthRig::bytesOf (EmulatedSynth::makeProgramDump (before, 1)));
    EXPECT_FALSE (synth->storedProgramWritten());
}
