// Sequences of panel and synthesizer actions around reads and writes, with the
// processor in the loop: once the session is quiet, the panel and the
// synthesizer hold the same value.
#include "ProcessorRig.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

class EditDuringExplicitRead;

namespace
{
    constexpr int cutoffRow = 0;
    constexpr int stepSwitchOffset = 170;     // step 3 plays: bit 2
    constexpr uint8_t stepThree = 0x04;

    class PanelAgreement : public ::testing::Test, protected ProcessorRig
    {
    protected:
        int readOut() const { return processor.session.awaitedReply; }
        int writeState() const { return processor.session.writeState; }

        // Step 3 switched over in a program-data write.
        void toggleStepThree()
        {
            const uint8_t before = synth->editBuffer()[stepSwitchOffset];
            stepAfterWrite = (uint8_t) (before ^ stepThree);
            ASSERT_TRUE (processor.session.queueBufferEdits ({ { stepSwitchOffset, stepThree, stepAfterWrite & stepThree } }));
        }

        void expectStepWritten() { EXPECT_EQ (synth->editBuffer()[stepSwitchOffset], stepAfterWrite); }

        // The user's value reaches the synthesizer, then a report of the
        // synthesizer's own turn that left it before that value arrived.
        void reportCrossesOwnSend (int row, int user, int turned)
        {
            setByUser (row, user);
            ASSERT_TRUE (stepUntil ([&] { return synth->parameterValue (row) == user; }));
            for (const auto& m : buildParameterMessages (row, turned))
                sendFromSynth (juce::MidiMessage::controllerEvent (1, m.controller, m.value));
        }

        void expectPanelAndSynthHold (int row, int expected)
        {
            EXPECT_EQ (value (row), expected);
            EXPECT_EQ (synth->parameterValue (row), expected);
            EXPECT_EQ (processor.session.awaitedReply, 0);
            EXPECT_EQ (processor.session.writeState, 0);
            EXPECT_EQ (processor.session.pendingSends[(size_t) row].load(), -1);
        }

        uint8_t stepAfterWrite = 0;
    };

    struct ReadCase
    {
        std::string name;
        void (EditDuringExplicitRead::*startRead)();    // ends with the explicit read out
    };

    // A user value differing from both the sound read and the sound before.
    constexpr int userCutoff = 517;

    struct Phase
    {
        std::string name;
        std::function<bool (int writeState, int awaitedReply)> reached;
    };

    const std::vector<Phase> writePhases {
        { "while_the_write_reads",      [] (int w, int r) { return w == 1 && r == 2; } },
        { "after_the_edited_sound_went", [] (int w, int r) { return w == 2 && r == 0; } },
        { "while_the_write_verifies",   [] (int w, int r) { return w == 2 && r == 2; } },
    };

    void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }
    void PrintTo (const Phase& c, std::ostream* os)    { *os << c.name; }

    template <typename Case>
    std::string nameOf (const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
}

//==============================================================================
// A knob turned on the panel while an explicit read is out

class EditDuringExplicitRead : public PanelAgreement, public ::testing::WithParamInterface<ReadCase>
{
public:
    void firstRead()
    {
        connect();
        pass();    // identity requested
        pass();    // identity answered: the first read is out
    }

    void readXd()
    {
        connectAndRead();
        processor.session.requestRead();
        pass();
    }

    void changeProgram()
    {
        connectAndRead();
        processor.session.requestProgram (7);
        ASSERT_TRUE (stepUntil ([&] { return processor.session.currentProgram.load() == 7 && readOut() == 2
                                             && ! processor.session.isLiveEnabled(); }));
    }
};

TEST_P (EditDuringExplicitRead, IsSentOnceLiveSendIsBackAndReadBack)
{
    (this->*GetParam().startRead)();
    ASSERT_EQ (readOut(), 2);
    ASSERT_FALSE (processor.session.isLiveEnabled());
    ASSERT_NE (synth->parameterValue (cutoffRow), userCutoff);

    setByUser (cutoffRow, userCutoff);
    settle();

    expectPanelAndSynthHold (cutoffRow, userCutoff);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackVerified));
}

INSTANTIATE_TEST_SUITE_P (Reads, EditDuringExplicitRead,
                          ::testing::Values (ReadCase { "read_xd", &EditDuringExplicitRead::readXd },
                                             ReadCase { "first_read", &EditDuringExplicitRead::firstRead },
                                             ReadCase { "program_change", &EditDuringExplicitRead::changeProgram }),
                          nameOf<ReadCase>);

//==============================================================================
// Knobs turned while a program-data write is under way

class KnobDuringWrite : public PanelAgreement, public ::testing::WithParamInterface<Phase>
{
protected:
    void startWriteAndReach (const Phase& phase)
    {
        connectAndRead();
        toggleStepThree();
        ASSERT_TRUE (stepUntil ([&] { return phase.reached (writeState(), readOut()); }));
    }
};

TEST_P (KnobDuringWrite, OnThePanelKeepsItsValueAndReachesTheSynth)
{
    startWriteAndReach (GetParam());
    ASSERT_NE (synth->parameterValue (cutoffRow), userCutoff);

    setByUser (cutoffRow, userCutoff);
    settle();

    expectStepWritten();
    expectPanelAndSynthHold (cutoffRow, userCutoff);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackVerified));
}

INSTANTIATE_TEST_SUITE_P (Phases, KnobDuringWrite, ::testing::ValuesIn (writePhases), nameOf<Phase>);

TEST_P (KnobDuringWrite, OnTheSynthSurvivesTheWrite)
{
    startWriteAndReach (GetParam());
    const int turned = (synth->parameterValue (cutoffRow) + 300) % 1024;

    synth->turnKnob (cutoffRow, turned);
    ASSERT_TRUE (synth->waitUntilDelivered());
    settle();

    expectStepWritten();
    expectPanelAndSynthHold (cutoffRow, turned);
}

//==============================================================================
// One knob turned on the synthesizer and on the panel at nearly the same time

// The later of the two wins on both sides, whichever the session took first.
TEST_F (PanelAgreement, KnobTurnedOnBothSidesEndsOnTheLaterValue)
{
    connectAndRead();
    const int onSynth = (synth->parameterValue (cutoffRow) + 300) % 1024;

    // The synthesizer's report is taken, but not yet on the panel, when the user turns the knob.
    turnKnobOnSynth (cutoffRow, onSynth);
    setByUser (cutoffRow, userCutoff);
    settle();
    expectPanelAndSynthHold (cutoffRow, userCutoff);

    // The user's value still waits to be sent when the synthesizer's report is taken.
    setByUser (cutoffRow, userCutoff - 1);
    turnKnobOnSynth (cutoffRow, onSynth);
    settle();
    expectPanelAndSynthHold (cutoffRow, onSynth);
}

// The synthesizer's report of its own turn left it before the user's send
// arrived there, so it holds the user's value; a turn after the send arrived
// leaves it on its own. Either way the readback puts that value on the panel.
TEST_F (PanelAgreement, KnobReportCrossingAnOwnSendEndsOnWhatTheSynthesizerHolds)
{
    constexpr int portamentoRow = 3;
    connectAndRead();
    const int before = synth->parameterValue (portamentoRow);
    const int user = (before + 40) % 128;
    const int turned = (before + 80) % 128;

    reportCrossesOwnSend (portamentoRow, user, turned);
    settle();
    expectPanelAndSynthHold (portamentoRow, user);

    setByUser (portamentoRow, (user + 1) % 128);
    ASSERT_TRUE (stepUntil ([&] { return synth->parameterValue (portamentoRow) == (user + 1) % 128; }));
    turnKnobOnSynth (portamentoRow, turned);
    settle();
    expectPanelAndSynthHold (portamentoRow, turned);
}

// The read after a crossed report leaves alone a row whose user value still
// waits to be sent: that value is newer than the sound read, and goes out.
TEST_F (PanelAgreement, CrossedReportGivesWayToAUserValueStillWaitingToBeSent)
{
    constexpr int portamentoRow = 3;
    connectAndRead();
    const int before = synth->parameterValue (portamentoRow);
    const int user = (before + 40) % 128;
    const int turned = (before + 80) % 128;
    const int newer = (before + 20) % 128;

    reportCrossesOwnSend (portamentoRow, user, turned);
    tick();
    ASSERT_EQ (value (portamentoRow), turned);

    // A backup's read goes out in the pass that would have sent the newer value.
    setByUser (portamentoRow, newer);
    processor.session.requestBackup();
    pass();
    ASSERT_EQ (readOut(), 2);
    ASSERT_EQ (processor.session.pendingSends[(size_t) portamentoRow].load(), newer);

    settle();
    expectPanelAndSynthHold (portamentoRow, newer);
}

//==============================================================================
// The synthesizer acts just after it sent the dump of an own change or write

namespace
{
    constexpr int changedTo = 5;
    constexpr int chosenOnSynth = 50;

    struct TakenWithTheDumpCase
    {
        std::string name;
        bool write;                                     // a step's write, else a change to program 5
        std::function<void (EmulatedSynth&)> act;       // on the synthesizer, just after it sent the dump
        int programAtEnd;
        bool goesAhead;                                 // the change or write is made, from a later read
    };

    void PrintTo (const TakenWithTheDumpCase& c, std::ostream* os) { *os << c.name; }

    void chooseProgramFifty (EmulatedSynth& s) { s.selectProgram (chosenOnSynth); }
}

class TakenWithTheDump : public PanelAgreement, public ::testing::WithParamInterface<TakenWithTheDumpCase>
{
protected:
    juce::Array<juce::File> backups() const
    {
        return backupFolder.findChildFiles (juce::File::findFiles, false, "*.syx");
    }

    bool playLit() const
    {
        const auto& s = processor.session;
        return (s.transportReceived.load() || s.transportRequested.load()) && s.transportRunning.load();
    }
};

// What the synthesizer sent after the dump left it before anything the session
// sends now, so it counts as if it had come during the read: a program chosen
// there cancels, a knob moved there makes the backup come from a fresh read,
// and the program and PLAY shown are what the synthesizer ends on.
TEST_P (TakenWithTheDump, CountsBeforeTheChangeOrWriteGoesAhead)
{
    const auto& c = GetParam();
    connectAndRead();
    synth->replyDelayMs = 20.0;
    if (c.write)
        toggleStepThree();
    else
        processor.session.requestProgram (changedTo);
    ASSERT_TRUE (stepUntil ([&] { return readOut() == 2 && (writeState() == 1 || processor.session.loadingProgram > 0); }));

    // Due 20 ms after its request, the dump goes out first; both reach the session in one pass.
    now = now + 20.0;
    c.act (*synth);
    const auto soundReplaced = synth->editBuffer();
    pass();
    settle();

    EXPECT_EQ (synth->currentProgram(), c.programAtEnd);
    EXPECT_EQ (processor.session.currentProgram.load(), c.programAtEnd);
    EXPECT_EQ (playLit(), synth->sequencerRunning());
    EXPECT_EQ (value (cutoffRow), synth->parameterValue (cutoffRow));
    EXPECT_TRUE (processor.session.isLiveEnabled());

    const auto files = backups();
    if (c.goesAhead)
    {
        ASSERT_EQ (files.size(), 1);
        EXPECT_TRUE (holdsTheSound (files[0], soundReplaced)) << "the backup holds another sound than the one replaced";
    }
    else
    {
        EXPECT_EQ (files.size(), 0);
        EXPECT_EQ (synth->editBuffer(), synth->storedProgram (c.programAtEnd));
    }
}

INSTANTIATE_TEST_SUITE_P (Sequences, TakenWithTheDump, ::testing::Values (
    TakenWithTheDumpCase { "write_then_program_chosen_on_the_synth", true, chooseProgramFifty, chosenOnSynth, false },
    TakenWithTheDumpCase { "change_then_knob_on_the_synth", false,
                           [] (EmulatedSynth& s) { s.turnKnob (cutoffRow, (s.parameterValue (cutoffRow) + 300) % 1024); },
                           changedTo, true },
    TakenWithTheDumpCase { "change_then_program_chosen_on_the_synth", false, chooseProgramFifty, chosenOnSynth, false },
    TakenWithTheDumpCase { "change_then_play_on_the_synth", false,
                           [] (EmulatedSynth& s) { s.startOwnTransport(); }, changedTo, true }),
    nameOf<TakenWithTheDumpCase>);

// A user edit of the row lands just as the worker takes the synthesizer's
// report of it: the user's value is the newer, on the panel and the synthesizer.
TEST_F (PanelAgreement, KnobTurnedOnThePanelAsTheSynthesizersReportIsTakenEndsOnTheUsersValue)
{
    connectAndRead();
    const int onSynth = (synth->parameterValue (cutoffRow) + 300) % 1024;

    bool turned = false;
    processor.session.afterReportTakesPendingSend = [&] (int row)
    {
        if (row == cutoffRow && ! std::exchange (turned, true))
            setByUser (cutoffRow, userCutoff);
    };
    turnKnobOnSynth (cutoffRow, onSynth);
    ASSERT_TRUE (turned);
    settle();

    expectPanelAndSynthHold (cutoffRow, userCutoff);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackVerified));
}

// A user edit and the synthesizer's report of its row are taken under one
// lock, each wholly before or after the other. While one holds it, the other
// waits, and then is the later of the two on the panel and the synthesizer.
namespace
{
    struct LockCase
    {
        std::string name;
        bool reportWaits;       // else the user's edit waits, as for a report being taken
    };

    void PrintTo (const LockCase& c, std::ostream* os) { *os << c.name; }
}

class TakenUnderOneLock : public PanelAgreement, public ::testing::WithParamInterface<LockCase> {};

TEST_P (TakenUnderOneLock, TheOneThatWaitsEndsOnBothSides)
{
    const bool reportWaits = GetParam().reportWaits;
    auto& session = processor.session;
    connectAndRead();
    const int onSynth = (synth->parameterValue (cutoffRow) + 300) % 1024;

    if (reportWaits)
        setByUser (cutoffRow, userCutoff);      // waits to be sent
    else
        turnKnobOnSynth (cutoffRow, onSynth);

    const auto count = editCounter (cutoffRow);
    const int pending = session.pendingSends[(size_t) cutoffRow].load();
    auto taken = [&] { return editCounter (cutoffRow) != count || session.pendingSends[(size_t) cutoffRow].load() != pending; };

    std::thread other;
    {
        const std::lock_guard<std::mutex> lock (session.targetMutex);
        if (reportWaits)
        {
            synth->turnKnob (cutoffRow, onSynth);
            ASSERT_TRUE (synth->waitUntilDelivered());
            other = std::thread ([&] { session.runPass(); });
        }
        else
        {
            other = std::thread ([&] { setByUser (cutoffRow, userCutoff); });
        }

        // Time enough for the other thread to get past the lock if it did not wait.
        for (int i = 0; i < 50 && ! taken(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_FALSE (taken());
    }
    other.join();
    EXPECT_TRUE (taken());

    settle();
    expectPanelAndSynthHold (cutoffRow, reportWaits ? onSynth : userCutoff);
}

INSTANTIATE_TEST_SUITE_P (Sides, TakenUnderOneLock,
                          ::testing::Values (LockCase { "edit_waits_for_a_report", false },
                                             LockCase { "report_waits_for_an_edit", true }),
                          nameOf<LockCase>);

//==============================================================================
// What the status line says once the panel and the synthesizer differ

// A value sent while the cable was out is reported; a backup's read still
// finds it missing and says so before the backup's own text, and the next
// read says it again.
TEST_F (PanelAgreement, ADifferenceFoundIsSaidByEachReadUntilTheSynthesizerHoldsThePanelsValue)
{
    connectAndRead();
    const int held = synth->parameterValue (cutoffRow);
    ASSERT_NE (held, userCutoff);

    loseAUserSend (cutoffRow, userCutoff);
    ASSERT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackDiffers));

    processor.session.requestBackup();
    settle();
    EXPECT_EQ (manualBackups().size(), 1);
    EXPECT_EQ (value (cutoffRow), userCutoff);
    EXPECT_EQ (synth->parameterValue (cutoffRow), held);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::backupSaved));
    EXPECT_TRUE (stepUntil ([&] { return processor.getStatusText() == SessionStatus::readbackDiffers; }));

    // Sent again, and taken: nothing differs any more.
    setByUser (cutoffRow, userCutoff + 1);
    settle();
    expectPanelAndSynthHold (cutoffRow, userCutoff + 1);
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackVerified));
    processor.session.requestBackup();
    settle();
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::backupSaved));
}

// A later read finds the synthesizer holding the panel's value after all:
// the difference is no longer said, after a Start's reminder either.
TEST_F (PanelAgreement, ADifferenceALaterReadFindsMendedIsNoLongerSaid)
{
    connectAndRead();
    loseAUserSend (cutoffRow, userCutoff);
    ASSERT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackDiffers));

    // Taken after all, with no report: only a read can tell.
    holdOnTheSynth (cutoffRow, userCutoff);
    ASSERT_EQ (synth->parameterValue (cutoffRow), userCutoff);
    ASSERT_TRUE (stepUntil ([&] { return readOut() == 2 && processor.session.quietRead; }));
    settle();

    processor.session.requestTransport (true);
    settle();
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::startingSequence));
}

namespace
{
    struct FailureCase
    {
        std::string name;
        bool folderCannotBeMade;
        bool duringAQuietPoll;
        std::function<void (DeviceSession&)> ask;
        const char* failure;
    };

    void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

    class FailureWhileADifferenceStands : public PanelAgreement, public ::testing::WithParamInterface<FailureCase> {};
}

// A row a readback found without the panel's value still differs; the user's
// next request fails or is refused. The failure stays on the line, never
// followed by the difference said again, until the user asks something new:
// then the difference is said once more.
TEST_P (FailureWhileADifferenceStands, StaysTheLastTextUntilTheUserAsksAgain)
{
    const auto& c = GetParam();
    connectAndRead();
    const int held = synth->parameterValue (cutoffRow);
    loseAUserSend (cutoffRow, userCutoff);
    ASSERT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackDiffers));

    if (c.folderCannotBeMade)
        blockTheBackupFolder();
    if (c.duringAQuietPoll)
        ASSERT_TRUE (stepUntil ([&] { return readOut() == 2 && processor.session.quietRead; }));
    c.ask (processor.session);
    settle();
    settle();

    EXPECT_EQ (processor.getStatusText(), juce::String (c.failure));
    EXPECT_EQ (synth->parameterValue (cutoffRow), held);
    EXPECT_TRUE (manualBackups().isEmpty());

    processor.session.requestTransport (false);     // a Stop, which has no text of its own
    settle();
    EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackDiffers));
}

INSTANTIATE_TEST_SUITE_P (Requests, FailureWhileADifferenceStands, ::testing::Values (
    FailureCase { "backup_whose_folder_cannot_be_made", true, false,
                  [] (DeviceSession& s) { s.requestBackup(); }, SessionStatus::cannotCreateBackupFolder },
    FailureCase { "step_edit_whose_backup_fails", true, false,
                  [] (DeviceSession& s) { s.queueBufferEdits ({ { stepSwitchOffset, stepThree, 0 } }); },
                  SessionStatus::bufferEditCancelled },
    FailureCase { "program_change_whose_backup_fails", true, false,
                  [] (DeviceSession& s) { s.requestProgram (42); }, SessionStatus::cannotCreateBackupFolder },
    FailureCase { "read_xd_refused_during_a_quiet_poll", false, true,
                  [] (DeviceSession& s) { s.requestRead(); }, SessionStatus::requestBusy },
    FailureCase { "backup_refused_during_a_quiet_poll", false, true,
                  [] (DeviceSession& s) { s.requestBackup(); }, SessionStatus::requestBusy }),
    nameOf<FailureCase>);

// The synthesizer reports a VPM row on a controller the engines share just as
// the session's new engine type is on the cable: the report meant the VPM row,
// which the session can no longer tell; the readback settles every row of that
// controller. Each controller in turn, from VPM to user.
TEST_F (PanelAgreement, AReportOnASharedControllerCrossingItsTypeEndsOnWhatTheSynthesizerHolds)
{
    const int typeRow = findParameterIndex ("program.multi_type");
    connectAndRead();

    for (const auto& [vpmId, userId] : { std::pair { "program.select_vpm", "program.select_user" },
                                         std::pair { "program.shape_vpm", "program.shape_user" },
                                         std::pair { "program.shift_shape_vpm", "program.shift_shape_user" } })
    {
        SCOPED_TRACE (vpmId);
        const int vpmRow = findParameterIndex (vpmId);
        const int userRow = findParameterIndex (userId);
        const int range = kParameterTable[(size_t) vpmRow].maxValue + 1;

        synth->cableDelayMs = 0.0;
        synth->turnKnob (typeRow, 1);     // VPM
        settle();
        ASSERT_EQ (value (typeRow), 1);

        synth->cableDelayMs = 20.0;
        setByUser (typeRow, 2);           // user
        ASSERT_TRUE (stepUntil ([&] { return processor.session.lastSentValues[(size_t) typeRow] == 2; }));
        const int vpmTurned = (value (vpmRow) + range / 2 + 1) % range;
        synth->turnKnob (vpmRow, vpmTurned);
        settle();

        ASSERT_EQ (synth->parameterValue (typeRow), 2);
        EXPECT_EQ (value (typeRow), 2);
        EXPECT_EQ (synth->parameterValue (vpmRow), vpmTurned);
        EXPECT_EQ (value (vpmRow), vpmTurned);
        EXPECT_EQ (value (userRow), synth->parameterValue (userRow));
    }
}

//==============================================================================
// A row of a shared controller and its engine or effect type, both set while
// live send is held back, wait together; the scan may come to the row first.

namespace
{
    enum class Hold { write, readXd };

    struct SharedRowCase
    {
        std::string name;
        const char* typeId;
        int type;
        const char* rowId;
        Hold hold;
        bool rowActiveUnderType;    // else the row cannot be sent and the readback says so
    };

    void PrintTo (const SharedRowCase& c, std::ostream* os) { *os << c.name; }
}

class SharedRowWithItsType : public PanelAgreement, public ::testing::WithParamInterface<SharedRowCase> {};

TEST_P (SharedRowWithItsType, ReachesTheSynthesizerOrTheStatusSaysItDiffers)
{
    const auto& c = GetParam();
    const int typeRow = findParameterIndex (c.typeId);
    const int row = findParameterIndex (c.rowId);
    const auto& spec = kParameterTable[(size_t) row];

    connectAndRead();
    ASSERT_NE (synth->parameterValue (typeRow), c.type);
    const int before = synth->parameterValue (row);
    const int wanted = before == spec.maxValue ? spec.minValue : spec.maxValue;

    if (c.hold == Hold::write)
    {
        toggleStepThree();
        ASSERT_TRUE (stepUntil ([&] { return writeState() == 1 && readOut() == 2; }));
    }
    else
    {
        processor.session.requestRead();
        pass();
        ASSERT_EQ (readOut(), 2);
    }

    processor.session.nextLiveRow = row;    // the scan comes to the row before its type
    setByUser (typeRow, c.type);
    setByUser (row, wanted);
    settle();

    EXPECT_EQ (value (typeRow), c.type);
    EXPECT_EQ (synth->parameterValue (typeRow), c.type);
    EXPECT_EQ (value (row), wanted);
    if (c.rowActiveUnderType)
    {
        expectPanelAndSynthHold (row, wanted);
        EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackVerified));
    }
    else
    {
        EXPECT_EQ (synth->parameterValue (row), before);
        EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::readbackDiffers));
    }
}

// The sound read has multi type VPM and mod fx type CHORUS.
INSTANTIATE_TEST_SUITE_P (Rows, SharedRowWithItsType, ::testing::Values (
    SharedRowCase { "mod_fx_user_under_user",          "program.mod_fx_type", 5, "program.mod_fx_user",      Hold::write,  true },
    SharedRowCase { "mod_fx_user_under_user_read_xd",  "program.mod_fx_type", 5, "program.mod_fx_user",      Hold::readXd, true },
    SharedRowCase { "mod_fx_user_under_phaser",        "program.mod_fx_type", 3, "program.mod_fx_user",      Hold::write,  false },
    SharedRowCase { "select_user_under_user",          "program.multi_type",  2, "program.select_user",      Hold::write,  true },
    SharedRowCase { "shape_noise_under_noise",         "program.multi_type",  0, "program.shape_noise",      Hold::write,  true },
    SharedRowCase { "shift_shape_user_under_user",     "program.multi_type",  2, "program.shift_shape_user", Hold::readXd, true }),
    nameOf<SharedRowCase>);
