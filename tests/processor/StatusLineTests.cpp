// What the status line shows, with the processor's timer taking the events
// after each worker pass as the 60 Hz timer would: the texts a musician sees.
#include "ProcessorRig.h"

namespace
{
    constexpr int cutoffRow = 0;
    constexpr int userCutoff = 517;
    constexpr int stepSwitchOffset = 170;     // step 3 plays: bit 2
    constexpr uint8_t stepThree = 0x04;

    using Act = std::function<void (ProcessorRig&)>;

    class StatusLine : public ::testing::Test, protected ProcessorRig
    {
    protected:
        juce::String line() { return processor.getStatusText(); }

        // The line shows the text at the end of a pass before the limit.
        bool shows (const juce::String& text, double limitMs = 3000.0)
        {
            return stepUntil ([&] { return line() == text; }, limitMs);
        }

        // A send lost with the cable: its readback says the row differs, and it still does.
        void standADifference()
        {
            loseAUserSend (cutoffRow, userCutoff);
            ASSERT_EQ (line(), juce::String (SessionStatus::readbackDiffers));
        }

        // Each text the line shows once it changes, from the pass the record starts.
        void recordTheLine() { shown = { line() }; }

        std::vector<juce::String> shown;

    private:
        void afterPass() override
        {
            ProcessorRig::afterPass();
            if (! shown.empty() && shown.back() != line())
                shown.push_back (line());
        }
    };

    void stepThreeSwitched (ProcessorRig& r)
    {
        const uint8_t before = r.synth->editBuffer()[stepSwitchOffset];
        ASSERT_TRUE (r.processor.session.queueBufferEdits ({ { stepSwitchOffset, stepThree, (uint8_t) ~before & stepThree } }));
    }

    void noteForStepRecording (ProcessorRig& r)
    {
        r.processor.session.stepRecordEnabled = true;
        r.processor.session.stepRecordStep = 0;
        r.synth->sendFromSynth (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ASSERT_TRUE (r.synth->waitUntilDelivered());
    }

    // Turned to a value the panel does not hold, which it returns.
    int turnResonanceOnTheSynth (ProcessorRig& r)
    {
        const int resonance = findParameterIndex ("program.resonance");
        const int turned = (r.value (resonance) + 300) % 1024;
        r.turnKnobOnSynth (resonance, turned);
        return turned;
    }

    template <typename Case>
    std::string nameOf (const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
}

//==============================================================================
// The answer to a request that is not a read, and a saved backup

namespace
{
    struct AnswerCase
    {
        std::string name;
        bool rowDiffers;
        Act ask;
        juce::String answer;
        const char* afterTheNextRead;   // null: the answer stays
    };

    void PrintTo (const AnswerCase& c, std::ostream* os) { *os << c.name; }
}

class RequestAnswered : public StatusLine, public ::testing::WithParamInterface<AnswerCase> {};

// The answer is the last text of its pass, whether a row differs or not. A
// difference still standing is said again by the next read, a poll's
// interval at least after the answer; with every row agreeing a quiet poll
// says nothing. A step note's write ends on its explicit read.
TEST_P (RequestAnswered, ShowsItsTextUntilTheNextReadSaysWhatStillDiffers)
{
    const auto& c = GetParam();
    connectAndRead();
    if (c.rowDiffers)
        standADifference();

    c.ask (*this);
    ASSERT_TRUE (shows (c.answer)) << "never the last text of a pass";
    const double shownAt = now;

    if (c.afterTheNextRead == nullptr)
    {
        advanceWithTimer (2 * DeviceSession::pollIntervalMs);
        EXPECT_EQ (line(), c.answer);
        return;
    }

    EXPECT_TRUE (shows (c.afterTheNextRead));
    if (juce::String (c.afterTheNextRead) == SessionStatus::readbackDiffers)
        EXPECT_GE (now - shownAt, DeviceSession::pollIntervalMs);
}

INSTANTIATE_TEST_SUITE_P (Requests, RequestAnswered, ::testing::Values (
    AnswerCase { "backup_while_a_row_differs", true, [] (ProcessorRig& r) { r.processor.session.requestBackup(); },
                 SessionStatus::backupSaved, SessionStatus::readbackDiffers },
    AnswerCase { "play_while_a_row_differs", true, [] (ProcessorRig& r) { r.processor.session.requestTransport (true); },
                 SessionStatus::startingSequence, SessionStatus::readbackDiffers },
    AnswerCase { "step_note_while_a_row_differs", true, noteForStepRecording,
                 SessionStatus::stepNoteReceived (2), SessionStatus::valuesRead },
    AnswerCase { "backup_with_every_row_agreeing", false, [] (ProcessorRig& r) { r.processor.session.requestBackup(); },
                 SessionStatus::backupSaved, nullptr },
    AnswerCase { "play_with_every_row_agreeing", false, [] (ProcessorRig& r) { r.processor.session.requestTransport (true); },
                 SessionStatus::startingSequence, nullptr },
    AnswerCase { "step_note_with_every_row_agreeing", false, noteForStepRecording,
                 SessionStatus::stepNoteReceived (2), SessionStatus::valuesRead }),
    nameOf<AnswerCase>);

//==============================================================================
// A difference that comes to agree

namespace
{
    struct MendCase
    {
        std::string name;
        Act mend;
    };

    void PrintTo (const MendCase& c, std::ostream* os) { *os << c.name; }
}

class DifferenceMended : public StatusLine, public ::testing::WithParamInterface<MendCase> {};

// No row differs any more: the next quiet poll, which has no text of its own,
// puts the refresh in the difference's place, once.
TEST_P (DifferenceMended, GivesWayToTheRefreshAtTheNextPoll)
{
    connectAndRead();
    standADifference();

    GetParam().mend (*this);
    recordTheLine();
    EXPECT_TRUE (shows (SessionStatus::snapshotRefreshed));
    advanceWithTimer (2 * DeviceSession::pollIntervalMs);

    EXPECT_EQ (shown, (std::vector<juce::String> { SessionStatus::readbackDiffers, SessionStatus::snapshotRefreshed }));
}

INSTANTIATE_TEST_SUITE_P (Mends, DifferenceMended, ::testing::Values (
    MendCase { "knob_turned_on_the_synth", [] (ProcessorRig& r)
               {
                   r.turnKnobOnSynth (cutoffRow, (r.synth->parameterValue (cutoffRow) + 300) % 1024);
                   r.tick();
                   ASSERT_EQ (r.value (cutoffRow), r.synth->parameterValue (cutoffRow));
               } },
    MendCase { "value_taken_after_all", [] (ProcessorRig& r) { r.holdOnTheSynth (cutoffRow, userCutoff); } }),
    nameOf<MendCase>);

//==============================================================================
// After a refusal: what releases it and what does not

namespace
{
    // Read XD answered, live send on again: the session can take requests.
    void readAnswered (ProcessorRig& r)
    {
        ASSERT_TRUE (r.stepUntil ([&] { return r.processor.session.awaitedReply == 0 && r.processor.session.isLiveEnabled(); }));
    }

    struct RefusalCase
    {
        std::string name;
        Act act;                // right after the refusal, Read XD's read still out
        juce::String shown;     // at the end of a pass; the refusal itself: it stays
        double limitMs = 3000.0;
    };

    void PrintTo (const RefusalCase& c, std::ostream* os) { *os << c.name; }
}

class AfterARefusal : public StatusLine, public ::testing::WithParamInterface<RefusalCase> {};

// Read XD is out and BACKUP is refused. Only a request the session takes, or
// a new situation, puts another text in the refusal's place: not a step it
// refuses silently while live send is off, nor a value the session itself
// puts on the panel, nor its own reads.
TEST_P (AfterARefusal, OnlyARequestTakenOrANewSituationReplacesIt)
{
    const auto& c = GetParam();
    connectAndRead();
    synth->replyDelayMs = 50.0;
    processor.session.requestRead();
    pass();
    ASSERT_EQ (processor.session.awaitedReply, 2);
    processor.session.requestBackup();
    ASSERT_TRUE (shows (SessionStatus::requestBusy));

    c.act (*this);

    if (c.shown != SessionStatus::requestBusy)
    {
        EXPECT_TRUE (shows (c.shown, c.limitMs));
        return;
    }
    advanceWithTimer (2 * DeviceSession::pollIntervalMs);
    EXPECT_EQ (line(), juce::String (SessionStatus::requestBusy));
    EXPECT_TRUE (processor.session.isLiveEnabled());
}

INSTANTIATE_TEST_SUITE_P (Sequences, AfterARefusal, ::testing::Values (
    RefusalCase { "step_refused_while_live_send_is_off", [] (ProcessorRig& r)
                  {
                      const uint8_t before = r.synth->editBuffer()[stepSwitchOffset];
                      EXPECT_FALSE (r.processor.session.queueBufferEdits ({ { stepSwitchOffset, stepThree, 0 } }));
                      r.advanceWithTimer (1000.0);
                      EXPECT_EQ (r.synth->editBuffer()[stepSwitchOffset], before);
                  }, SessionStatus::requestBusy },
    RefusalCase { "knob_turned_on_the_synth_during_the_read", [] (ProcessorRig& r)
                  {
                      const int turned = turnResonanceOnTheSynth (r);
                      r.tick();
                      ASSERT_EQ (r.value (findParameterIndex ("program.resonance")), turned);
                  }, SessionStatus::requestBusy },
    RefusalCase { "reply_timed_out", [] (ProcessorRig& r)
                  {
                      readAnswered (r);
                      r.synth->silent = true;     // the next poll is never answered
                  }, SessionStatus::timedOut, 2 * DeviceSession::pollIntervalMs + DeviceSession::replyTimeoutMs },
    RefusalCase { "program_chosen_on_the_synth", [] (ProcessorRig& r) { r.synth->selectProgram (50); },
                  SessionStatus::hardwareProgramChanged },
    RefusalCase { "program_chosen_on_the_panel", [] (ProcessorRig& r)
                  {
                      readAnswered (r);
                      r.processor.session.requestProgram (5);
                  }, SessionStatus::loadingProgram (5) },
    RefusalCase { "step_edit", [] (ProcessorRig& r)
                  {
                      readAnswered (r);
                      stepThreeSwitched (r);
                  }, SessionStatus::valuesRead },
    RefusalCase { "program_chosen_while_the_host_renders_offline", [] (ProcessorRig& r)
                  {
                      r.processor.session.nonRealtime = true;
                      r.processor.session.requestProgram (5);     // ignored
                      r.processor.session.nonRealtime = false;
                      EXPECT_EQ (r.processor.session.pendingProgram.load(), -1);
                  }, SessionStatus::requestBusy },
    RefusalCase { "read_xd", [] (ProcessorRig& r)
                  {
                      readAnswered (r);
                      r.processor.session.requestRead();
                  }, SessionStatus::valuesRead },
    RefusalCase { "backup", [] (ProcessorRig& r)
                  {
                      readAnswered (r);
                      r.processor.session.requestBackup();
                  }, SessionStatus::backupSaved }),
    nameOf<RefusalCase>);

//==============================================================================
// A failure over the session's own reads

namespace
{
    struct FailureCase
    {
        std::string name;
        Act fail;
        juce::String failure;
    };

    void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

    // The synthesizer keeps its old step 3 whatever the write sent it.
    void keepStepThreeOnTheSynth (ProcessorRig& r)
    {
        const uint8_t before = r.synth->editBuffer()[stepSwitchOffset];
        r.ports->afterSend = [&r, before] (const juce::MidiMessage& m)
        {
            if (! m.isSysEx() || m.getSysExDataSize() < 400)
                return;
            auto image = r.synth->editBuffer();
            image[stepSwitchOffset] = before;
            r.synth->setEditBuffer (image);
        };
        stepThreeSwitched (r);
    }
}

class FailureOverOwnReads : public StatusLine, public ::testing::WithParamInterface<FailureCase> {};

// A quiet poll dropped by a knob on the synthesizer is read again, with the
// texts of a read: none of them takes the failure's place.
TEST_P (FailureOverOwnReads, StaysOverAReadAskedForAgainAfterAKnobOnTheSynth)
{
    const auto& c = GetParam();
    connectAndRead();
    c.fail (*this);
    ASSERT_TRUE (shows (c.failure));
    settle();
    ASSERT_EQ (line(), c.failure);

    synth->replyDelayMs = 20.0;
    ASSERT_TRUE (stepUntil ([&] { return processor.session.awaitedReply == 2 && processor.session.quietRead; }));
    turnResonanceOnTheSynth (*this);
    ASSERT_TRUE (stepUntil ([&] { return processor.session.readbackAtMs > 0.0; }));
    ASSERT_TRUE (stepUntil ([&] { return processor.session.readbackAtMs == 0.0 && processor.session.awaitedReply == 0; }));
    settle();

    EXPECT_EQ (line(), c.failure);
}

INSTANTIATE_TEST_SUITE_P (Failures, FailureOverOwnReads, ::testing::Values (
    FailureCase { "buffer_readback_differs", keepStepThreeOnTheSynth, SessionStatus::bufferReadbackDiffers },
    FailureCase { "backup_refused_during_a_quiet_poll", [] (ProcessorRig& r)
                  {
                      r.synth->replyDelayMs = 20.0;
                      ASSERT_TRUE (r.stepUntil ([&] { return r.processor.session.awaitedReply == 2; }));
                      r.processor.session.requestBackup();
                  }, SessionStatus::requestBusy },
    FailureCase { "backup_folder_cannot_be_made", [] (ProcessorRig& r)
                  {
                      r.blockTheBackupFolder();
                      r.processor.session.requestBackup();
                  }, SessionStatus::cannotCreateBackupFolder },
    FailureCase { "step_edit_whose_backup_fails", [] (ProcessorRig& r)
                  {
                      r.blockTheBackupFolder();
                      stepThreeSwitched (r);
                  }, SessionStatus::bufferEditCancelled },
    FailureCase { "backup_whose_sound_was_replaced", [] (ProcessorRig& r)
                  {
                      r.synth->replyDelayMs = 20.0;
                      r.processor.session.requestBackup();
                      r.pass();
                      r.synth->selectProgram (50);
                  }, SessionStatus::couldNotSaveBackup }),
    nameOf<FailureCase>);

//==============================================================================
// Readbacks: each says what it found, in its own turn

// PLAY and a knob in one pass while another row differs: the reminder, then
// the readback's texts, and only then the difference, at the readback's end.
TEST_F (StatusLine, ADifferenceStandingWaitsForTheReadbackDue)
{
    connectAndRead();
    standADifference();
    const int resonance = findParameterIndex ("program.resonance");

    recordTheLine();
    processor.session.requestTransport (true);
    setByUser (resonance, synth->parameterValue (resonance) == 300 ? 301 : 300);
    settle();

    EXPECT_EQ (shown, (std::vector<juce::String> { SessionStatus::readbackDiffers, SessionStatus::startingSequence,
                                                   SessionStatus::readingBack, SessionStatus::readbackDiffers }));
}

// A send lost with the cable: its readback's texts end on the difference,
// never on "Reading back applied controls...".
TEST_F (StatusLine, AReadbackThatFindsASendNotTakenEndsOnTheDifference)
{
    connectAndRead();
    recordTheLine();
    loseAUserSend (cutoffRow, userCutoff);

    EXPECT_EQ (shown, (std::vector<juce::String> { SessionStatus::valuesRead, SessionStatus::readingBack,
                                                   SessionStatus::readbackDiffers }));
}

// The difference is looked at after the read's own texts, with the marks of
// this read: the first quiet poll after the mend refreshes the line.
TEST_F (StatusLine, AMendedDifferenceIsRefreshedByTheFirstPollAfterTheMend)
{
    connectAndRead();
    standADifference();
    synth->clearReceived();

    holdOnTheSynth (cutoffRow, userCutoff);
    ASSERT_TRUE (shows (SessionStatus::snapshotRefreshed, 3 * DeviceSession::pollIntervalMs));

    int polls = 0;
    for (const auto& r : synth->received())
        if (r.message.isSysEx() && r.message.getSysExDataSize() == 6 && r.message.getSysExData()[5] == 0x10)
            ++polls;
    EXPECT_EQ (polls, 1) << "refreshed a poll late";
}

// Read XD while a row differs says its own texts and nothing of the difference
// its explicit read settles.
TEST_F (StatusLine, ReadXdWhileARowDiffersSaysOnlyItsOwnTexts)
{
    connectAndRead();
    standADifference();

    processor.session.requestRead();
    std::vector<juce::String> texts;
    for (int i = 0; i < 500 && (texts.empty() || texts.back() != SessionStatus::valuesRead); ++i)
    {
        passAt (now + 1.0);
        for (const auto& event : processor.session.takeEvents())
            if (event.kind == SessionEventKind::Status)
                texts.push_back (event.text);
    }

    EXPECT_EQ (texts, (std::vector<juce::String> { SessionStatus::readingSound, SessionStatus::valuesRead }));
}
