#include "support/SteppedSession.h"

#include <thread>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/resource.h>
#endif

namespace
{
const juce::String savedText = "Sound backup saved in AppData/Roaming/Vantor/XDKestro/backups. No stored program overwritten.";
const juce::String couldNotSaveText = "Could not save sound backup; operation cancelled.";
const juce::String busyText = "Request busy, offline, or disconnected. Wait for completion, then retry.";
const juce::String cannotCreateText = "Cannot create backup folder; operation cancelled.";

constexpr int cutoffRow = 0;

juce::Array<juce::File> manualBackups (const SteppedSynthRig& rig)
{
    juce::Array<juce::File> found;
    for (const auto& f : rig.backupFiles())
        if (f.getFileName().contains ("manual-backup"))
            found.add (f);
    return found;
}

// A knob turned on the synthesizer while the read the session waits for is out:
// that read is dropped on arrival.
void dropTheReadWithAKnob (SteppedSynthRig& rig)
{
    ASSERT_EQ (rig.session->awaitedReply, 2);
    rig.synth->turnKnob (cutoffRow, 333);
    ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->awaitedReply == 0; }));
    ASSERT_TRUE (rig.sawStatus ("Hardware edit received. Live editing continues; refreshing readback."));
}

struct BackupSequenceCase
{
    const char* name;
    std::function<void (SteppedSynthRig&)> beforeBackup;    // the sound at BACKUP is the edit buffer after this
    std::function<void (SteppedSynthRig&)> afterBackup;
    bool savedFromTheReread = false;    // a knob moved during its read: the next read is saved
};

class ManualBackupSequence : public ::testing::TestWithParam<BackupSequenceCase> {};
} // namespace

// Whatever happens around it, a manual backup file holds the sound the
// synthesizer had when BACKUP was pressed, or no file is saved and a failure
// says so; never the sound of another program. A knob moved on the
// synthesizer during its read leaves the request for the read that follows:
// the file then holds the sound just after the move.
TEST_P (ManualBackupSequence, FileHoldsTheSoundAtThePressOrAFailureIsShown)
{
    const auto& c = GetParam();
    SteppedSynthRig rig;
    rig.connectLive();
    rig.synth->replyDelayMs = 20.0;
    c.beforeBackup (rig);

    const auto soundAtPress = rig.synth->editBuffer();
    const auto textsBefore = rig.statuses.size();
    rig.session->requestBackup();
    rig.pass();
    c.afterBackup (rig);
    const auto soundAfterIt = rig.synth->editBuffer();
    rig.advance (800.0);

    const auto files = manualBackups (rig);
    ASSERT_LE (files.size(), 1);
    if (c.savedFromTheReread)
    {
        ASSERT_EQ (files.size(), 1);
    }
    if (files.size() == 1)
    {
        EXPECT_EQ (SteppedSynthRig::backupImage (files[0]), c.savedFromTheReread ? soundAfterIt : soundAtPress);
    }

    const std::vector<juce::String> after (rig.statuses.begin() + (long) textsBefore, rig.statuses.end());
    const auto shown = [&] (const juce::String& text) { return std::find (after.begin(), after.end(), text) != after.end(); };
    EXPECT_EQ (shown (savedText), files.size() == 1);
    EXPECT_EQ (shown (couldNotSaveText) || shown (busyText), files.isEmpty());
    EXPECT_TRUE (rig.session->isLiveEnabled());
}

INSTANTIATE_TEST_SUITE_P (Sequences, ManualBackupSequence, ::testing::Values (
    BackupSequenceCase { "ProgramChosenOnTheSynthBeforeTheDump",
        [] (SteppedSynthRig&) {},
        [] (SteppedSynthRig& rig) { rig.synth->selectProgram (10); } },
    BackupSequenceCase { "KnobTurnedOnTheSynthBeforeTheDump",
        [] (SteppedSynthRig&) {},
        [] (SteppedSynthRig& rig) { dropTheReadWithAKnob (rig); }, true },
    BackupSequenceCase { "ProgramChosenOnTheSynthBeforeTheReread",
        [] (SteppedSynthRig&) {},
        [] (SteppedSynthRig& rig)
        {
            dropTheReadWithAKnob (rig);
            rig.synth->selectProgram (10);
        } },
    BackupSequenceCase { "ProgramChangeDueBeforeTheReread",
        [] (SteppedSynthRig& rig) { rig.synth->replyDelayMs = 100.0; },
        [] (SteppedSynthRig& rig)
        {
            rig.session->requestProgram (3);
            rig.advance (50.0);
            dropTheReadWithAKnob (rig);
        }, true },

    BackupSequenceCase { "DuringAProgramChangeWhoseReadWasDropped",
        [] (SteppedSynthRig& rig)
        {
            rig.session->requestProgram (3);
            ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->loadingProgram == 3 && rig.session->awaitedReply == 2; }));
            dropTheReadWithAKnob (rig);
        },
        [] (SteppedSynthRig&) {} },
    BackupSequenceCase { "DuringAWriteWhoseReadWasDropped",
        [] (SteppedSynthRig& rig)
        {
            ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
            ASSERT_TRUE (rig.advanceUntil ([&] { return rig.session->writeState == 1 && rig.session->awaitedReply == 2; }));
            dropTheReadWithAKnob (rig);
        },
        [] (SteppedSynthRig&) {} }),
    [] (const auto& p) { return std::string (p.param.name); });

// BACKUP just after a step click or an encoder turn, while the write or the
// program change waits for its settle time: the session is ready and awaits
// nothing, so the backup is saved with the sound the change will replace, and
// the change goes on after it with its own backup.
TEST (ManualBackup, CarriedOutWhileAChangeOrWriteAskedForWaitsToStart)
{
    for (const bool write : { false, true })
    {
        SCOPED_TRACE (write ? "write" : "program change");
        SteppedSynthRig rig;
        rig.connectLive();
        const auto soundBefore = rig.synth->editBuffer();
        if (write)
            ASSERT_TRUE (rig.session->queueBufferEdits ({ { 16, 0xff, 4 } }));
        else
            rig.session->requestProgram (3);
        rig.advance (50.0);

        rig.session->requestBackup();
        rig.advance (800.0);

        EXPECT_FALSE (rig.sawStatus (busyText));
        EXPECT_TRUE (rig.sawStatus (savedText));
        const auto files = manualBackups (rig);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (SteppedSynthRig::backupImage (files[0]), soundBefore);
        EXPECT_EQ (rig.backupFiles().size(), 2);
        if (write)
            EXPECT_EQ (rig.synth->editBuffer()[16], 4);
        else
            EXPECT_EQ (rig.synth->currentProgram(), 3);
        EXPECT_TRUE (rig.session->isLiveEnabled());
    }
}

// BACKUP while the session already waits for the read that replaces a
// dropped Read XD: the backup's read stands in for it, live send comes back.
TEST (ManualBackup, TakingThePlaceOfADueExplicitReadTurnsLiveSendBackOn)
{
    SteppedSynthRig rig;
    rig.connectLive();
    rig.synth->replyDelayMs = 20.0;

    rig.session->requestRead();
    rig.pass();
    dropTheReadWithAKnob (rig);
    ASSERT_FALSE (rig.session->isLiveEnabled());

    rig.session->requestBackup();
    rig.advance (600.0);

    EXPECT_TRUE (rig.session->isLiveEnabled());
    EXPECT_FALSE (rig.sawStatus ("XD snapshot refreshed. Live editing continues."));
    ASSERT_FALSE (rig.statuses.empty());
    EXPECT_EQ (rig.statuses.back(), savedText);
    EXPECT_EQ (manualBackups (rig).size(), 1);
}

//==============================================================================
// A backup the disk cannot take whole

#if ! JUCE_WINDOWS
namespace
{
// While it lives no file of this process grows past the limit: a write past
// it fails (EFBIG), as on a full disk, instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace
#endif

// The disk takes none or only part of the dump: the failure is shown, no
// empty or partial file is left in the folder, and the backup already there
// under the same name keeps its bytes.
TEST (BackupFailure, ADumpTheDiskCannotHoldWholeLeavesNoFileBehind)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "Windows has no file size limit of its own to stand for a full disk";
   #else
    SteppedSynthRig rig;
    rig.connectLive();
    const auto image = rig.synth->editBuffer();
    ASSERT_TRUE (rig.session->writeBackup (image, "manual-backup"));
    ASSERT_EQ (rig.backupFiles().size(), 1);
    const auto earlier = rig.backupFiles()[0];
    const auto earlierBytes = SteppedSynthRig::fileBytes (earlier);

    for (const rlim_t bytesTaken : { (rlim_t) 0, (rlim_t) 600 })
    {
        SCOPED_TRACE ("the disk takes " + std::to_string (bytesTaken) + " bytes");
        rig.collect();
        rig.statuses.clear();
        bool saved = true;
        {
            FileSizeLimit full (bytesTaken);
            saved = rig.session->writeBackup (image, "manual-backup");
        }
        rig.collect();

        EXPECT_FALSE (saved);
        EXPECT_EQ (rig.statuses, std::vector<juce::String> { couldNotSaveText });
        const auto left = rig.backupFolder.findChildFiles (juce::File::findFilesAndDirectories, true);
        juce::StringArray names;
        for (const auto& f : left)
            names.add (f.getFileName());
        ASSERT_EQ (left.size(), 1) << names.joinIntoString (", ");
        EXPECT_EQ (left[0], earlier);
        EXPECT_EQ (SteppedSynthRig::fileBytes (earlier), earlierBytes);
    }
   #endif
}

//==============================================================================
// Several instances backing up into one folder

// Instances of the application save into one folder at the same instant with
// the same tag, the folder not made yet: each one that reports a backup saved
// has a file of its own holding exactly its bytes.
TEST (SharedBackupFolder, InstancesSavingAtOnceEachKeepAFileWithTheirBytes)
{
    constexpr int instanceCount = 6;
    constexpr int rounds = 25;
    const auto image = loadLectroFlute();
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kestro-shared-backups-" + juce::String ((int) ::getpid()));

    std::vector<std::unique_ptr<SteppedSynthRig>> rigs;
    for (int i = 0; i < instanceCount; ++i)
    {
        rigs.push_back (std::make_unique<SteppedSynthRig>());
        rigs.back()->session->channel = i + 1;      // each instance's bytes differ
    }

    for (int round = 0; round < rounds; ++round)
    {
        const auto folder = root.getChildFile ("round-" + juce::String (round)).getChildFile ("backups");
        for (auto& rig : rigs)
            rig->session->backupFolder = folder;

        std::atomic<int> arrived { 0 };
        std::vector<char> saved (instanceCount, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < instanceCount; ++i)
            threads.emplace_back ([&, i]
            {
                arrived.fetch_add (1);
                while (arrived.load() < instanceCount) {}
                saved[(size_t) i] = rigs[(size_t) i]->session->writeBackup (image, "manual-backup") ? 1 : 0;
            });
        for (auto& t : threads)
            t.join();

        std::vector<std::vector<uint8_t>> contents;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.syx"))
            contents.push_back (SteppedSynthRig::fileBytes (f));

        for (int i = 0; i < instanceCount; ++i)
        {
            auto& rig = *rigs[(size_t) i];
            rig.collect();
            EXPECT_FALSE (rig.sawStatus (cannotCreateText)) << "round " << round << ", instance " << i;
            EXPECT_TRUE (saved[(size_t) i]) << "round " << round << ", instance " << i;
            if (saved[(size_t) i])
            {
                const auto own = SteppedSynthRig::bytesOf (EmulatedSynth::makeProgramDump (image, i + 1));
                const bool kept = std::find (contents.begin(), contents.end(), own) != contents.end();
                EXPECT_TRUE (kept) << "round " << round << ", instance " << i << " reported a file that is gone";
            }
            rig.statuses.clear();
        }
        EXPECT_EQ (contents.size(), (size_t) instanceCount) << "round " << round;
        if (::testing::Test::HasFailure())
            break;
    }

    root.deleteRecursively();
}
