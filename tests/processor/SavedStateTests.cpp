/*
 * Tests the processor's saved state: an XML root tag with a schema attribute, a lastReadPatch
 * attribute holding the last program read as JUCE base64 text, and one PARAM child per parameter,
 * stored in JUCE's binary wrapper. A restore is taken only when the wrapper, the root tag and the
 * schema check out, and once taken it overrides values from the hardware. Malformed or foreign
 * blocks must leave a live session untouched. Several cases from fuzzing pin down that a restore
 * followed by a save gives back exactly what was restored, so saving, restoring and saving again
 * keeps the block byte for byte.
 */
#include "ProcessorRig.h"

#include <cstring>

namespace
{
    constexpr int cutoffRow = 0;
    constexpr int programLevelRow = 2;
    constexpr int modFxTypeRow = 46;

    class SavedState : public ::testing::Test, protected ProcessorRig
    {
    protected:
        // A state saved by another processor whose user set three parameters.
        juce::MemoryBlock stateWithUserValues()
        {
            // A separate rig saves the state, so the fixture's own processor is not changed before
            // it restores the block.
            ProcessorRig other;
            other.setByUser (cutoffRow, 700);
            other.setByUser (programLevelRow, 60);
            other.setByUser (modFxTypeRow, 3);
            return other.savedState();
        }

        // Reads all parameters in table order, so two calls can be compared directly.
        std::vector<int> allValues()
        {
            std::vector<int> values;

            for (int row = 0; row < kParameterCount; ++row)
                values.push_back (value (row));

            return values;
        }

        // Nothing the session, the status line or the parameters show has moved.
        void expectConnectedAndUnchanged (const std::vector<int>& valuesBefore)
        {
            // A pass and a timer tick let anything a restore queued reach the session and the
            // status line before the checks.
            pass();
            tick();
            EXPECT_EQ (allValues(), valuesBefore);
            // A refused block must leave hardware values accepted and the session ready, with the
            // status still showing the values as read.
            EXPECT_TRUE (processor.acceptHardwareValues.load());
            EXPECT_TRUE (processor.session.isLiveEnabled());
            EXPECT_TRUE (processor.session.isReady());
            EXPECT_EQ (processor.getStatusText(), juce::String (SessionStatus::valuesRead));
        }
    };
}

TEST_F (SavedState, ParametersRoundTripAndNoProgramBeforeARead)
{
    const auto block = stateWithUserValues();

    const auto xml = stateXml (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "XDKestroState");
    EXPECT_EQ (xml->getStringAttribute ("schema"), "1");
    // Before any program is read, the attribute is present but empty.
    EXPECT_TRUE (xml->hasAttribute ("lastReadPatch"));
    EXPECT_EQ (xml->getStringAttribute ("lastReadPatch"), "");
    EXPECT_EQ (xml->getNumChildElements(), kParameterCount);
    // The block ends with the terminating zero byte of its XML text.
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    restore (block);

    for (int row = 0; row < kParameterCount; ++row)
    {
        // Only the three rows the other rig set differ from their defaults.
        const int expected = row == cutoffRow ? 700 : row == programLevelRow ? 60 : row == modFxTypeRow ? 3
                                                                                : kParameterTable[(size_t) row].defaultValue;
        EXPECT_EQ (value (row), expected) << kParameterTable[(size_t) row].id;
    }

    // Restored values are not user edits and are not sent.
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ (editCounter (row), 0) << kParameterTable[(size_t) row].id;
}

TEST_F (SavedState, KeepsTheLastProgramReadAsJuceBase64Text)
{
    connectAndRead();
    const auto block = savedState();

    const auto patch = stateXml (block)->getStringAttribute ("lastReadPatch");
    // JUCE's base64 form is the byte count, a dot, then six bits per character: 1024 bytes hold
    // 8192 bits, which need 1366 characters, and with "1024." that makes 1371.
    EXPECT_EQ (patch.length(), 1371);
    EXPECT_TRUE (patch.startsWith ("1024."));

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (patch));
    ASSERT_EQ (decoded.getSize(), image.size());
    EXPECT_EQ (std::memcmp (decoded.getData(), image.data(), image.size()), 0);

    // A restored program is only kept for the next save, not shown as read.
    ProcessorRig other;
    other.restore (block);
    // The restored text is kept only as text: no snapshot is marked valid and the read program
    // stays empty, yet the next save writes the same text.
    EXPECT_FALSE (other.processor.snapshotValid);
    EXPECT_EQ (other.processor.lastReadProgram, ProgramData {});
    EXPECT_EQ (stateXml (other.savedState())->getStringAttribute ("lastReadPatch"), patch);
}

TEST_F (SavedState, RootTagIsComparedWithoutLetterCase)
{
    auto xml = stateXml (stateWithUserValues());
    // The tag's letter case is changed, and the block is still taken.
    xml->setTagName ("xdkestroSTATE");

    restore (stateBlock (*xml));

    EXPECT_EQ (value (cutoffRow), 700);
    // Once a state is taken, hardware values are refused so they cannot overwrite it.
    EXPECT_FALSE (processor.acceptHardwareValues.load());
}

TEST_F (SavedState, SchemaOtherThanOneIsIgnoredAndMissingSchemaCountsAsOne)
{
    struct Case { const char* schema; bool accepted; };

    // A missing schema counts as "1", and any other value refuses the whole block.
    for (const auto& c : { Case { "1", true }, Case { nullptr, true }, Case { "2", false }, Case { "0", false } })
    {
        SCOPED_TRACE (c.schema != nullptr ? c.schema : "missing");
        ProcessorRig rig;
        rig.connectAndRead();
        const int cutoffAsRead = rig.value (cutoffRow);

        auto xml = stateXml (stateWithUserValues());

        if (c.schema != nullptr)
            xml->setAttribute ("schema", c.schema);
        else
            xml->removeAttribute ("schema");

        rig.restore (stateBlock (*xml));
        rig.pass();
        rig.tick();

        // A taken block leaves the session not ready and shows the state as loaded, while a
        // refused one keeps the values as read.
        EXPECT_EQ (rig.value (cutoffRow), c.accepted ? 700 : cutoffAsRead);
        EXPECT_EQ (rig.processor.acceptHardwareValues.load(), ! c.accepted);
        EXPECT_EQ (rig.processor.session.isReady(), ! c.accepted);
        EXPECT_EQ (rig.processor.getStatusText(),
                   juce::String (c.accepted ? SessionStatus::stateLoaded : SessionStatus::valuesRead));
    }
}

TEST_F (SavedState, MalformedOrForeignBlocksChangeNothing)
{
    connectAndRead();
    const auto valuesBefore = allValues();
    const auto good = stateWithUserValues();
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // The four bytes after the magic hold the text length, least significant byte first, so
    // 0x80000000 is written as 00 00 00 80.
    auto withLength = [&] (juce::uint32 length)
    {
        juce::MemoryBlock block (good);
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (juce::uint8) (length >> (8 * i));

        return block;
    };

    auto foreignTag = [&]
    {
        auto xml = stateXml (good);
        xml->setTagName ("OtherState");
        return stateBlock (*xml);
    };

    // Found by fuzzing: JUCE's parser reads past the end of such text.
    auto notUtf8 = [&]
    {
        juce::MemoryBlock block (good);
        const auto text = juce::String::createStringFromData (block.begin() + 8, (int) block.getSize() - 8);
        static_cast<juce::uint8*> (block.getData())[8 + text.indexOf ("UTF-8")] = 0xd3;
        return block;
    };

    // The cases cover the wrapper (size, magic and length), the XML text, and the root tag.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> blocks {
        { "empty", juce::MemoryBlock() },
        { "header only", juce::MemoryBlock (goodBytes, 8) },
        { "wrong magic", [&] { juce::MemoryBlock b (good); static_cast<char*> (b.getData())[0] ^= 1; return b; }() },
        { "length zero", withLength (0) },
        { "length of 2^31", withLength (0x80000000u) },
        { "text cut short", juce::MemoryBlock (goodBytes, good.getSize() / 2) },
        { "not XML", juce::MemoryBlock ("VC2!\x05\0\0\0hello", 13) },
        // JUCE's parser would step past the end of this text (seen under AddressSanitizer).
        { "text ending in an escape", juce::MemoryBlock ("VC2!\x12\0\0\0<XDKestroState>&#x", 26) },
        { "another root tag", foreignTag() },
        { "text not UTF-8", notUtf8() },
    };

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        restore (block);
        expectConnectedAndUnchanged (valuesBefore);
    }

    // Hardware values are still taken.
    turnKnobOnSynth (3, 77);
    tick();
    EXPECT_EQ (value (3), 77);
}

// Found by fuzzing: a restored state without a parameter, or with one that has
// no value, sets it to its default but left it without a value in the next save.
TEST_F (SavedState, EveryParameterIsSavedWithItsValue)
{
    // The cutoff entry is removed entirely, and two other entries lose their value attribute.
    auto xml = stateXml (stateWithUserValues());
    xml->removeChildElement (xml->getChildByAttribute ("id", kParameterTable[cutoffRow].id), true);
    for (const int row : { programLevelRow, modFxTypeRow })
        xml->getChildByAttribute ("id", kParameterTable[(size_t) row].id)->removeAttribute ("value");
    restore (stateBlock (*xml));

    // Not 0: program level's default is 90.
    EXPECT_EQ (value (programLevelRow), kParameterTable[programLevelRow].defaultValue);

    const auto block = savedState();
    const auto saved = stateXml (block);
    ASSERT_NE (saved, nullptr);
    for (const auto& spec : kParameterTable)
    {
        const auto* param = saved->getChildByAttribute ("id", spec.id);
        ASSERT_NE (param, nullptr) << spec.id;
        // Each parameter, including those restored without a value, is saved with the value it
        // holds now.
        EXPECT_EQ (param->getStringAttribute ("value").getIntValue(), value (findParameterIndex (spec.id))) << spec.id;
    }

    // This rig's own user values must not survive the restore: a parameter missing from the block
    // returns to its default of 90, not 30.
    ProcessorRig other;
    other.setByUser (cutoffRow, 900);
    other.setByUser (programLevelRow, 30);
    other.restore (block);
    EXPECT_EQ (other.value (cutoffRow), value (cutoffRow));
    EXPECT_EQ (other.value (programLevelRow), kParameterTable[programLevelRow].defaultValue);
    // Byte-for-byte equal, so restoring and saving again changes nothing.
    EXPECT_EQ (other.savedState(), block);
}

// Found by fuzzing: a state naming "value" twice for a parameter restores the
// first, but was saved with the last.
TEST_F (SavedState, AParameterNamedTwiceIsSavedWithTheValueItTook)
{
    // The saved text holds cutoff as "700.0", and that attribute is replaced with two value
    // attributes, 100 first.
    auto text = stateXml (stateWithUserValues())->toString (juce::XmlElement::TextFormat().singleLine());
    const juce::String cutoff = "id=\"" + juce::String (kParameterTable[cutoffRow].id) + "\"";
    ASSERT_TRUE (text.contains (cutoff));
    text = text.replace (cutoff + " value=\"700.0\"", cutoff + " value=\"100\" value=\"700\"");
    ASSERT_TRUE (text.contains ("value=\"100\" value=\"700\""));

    // The doubled attribute exists only in the text, so the block is put together from it: the
    // magic, four length bytes least significant first, then the text and its terminating zero,
    // hence length + 1.
    juce::MemoryBlock block;
    const auto utf8 = text.toUTF8();
    const auto length = (juce::uint32) std::strlen (utf8);
    block.append ("VC2!", 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto byte = (char) (length >> (8 * i));
        block.append (&byte, 1);
    }
    block.append (utf8.getAddress(), length + 1);

    restore (block);
    const int taken = value (cutoffRow);

    // Whatever value the restore took, a second processor restoring the save must get the same
    // value.
    ProcessorRig other;
    other.restore (savedState());
    EXPECT_EQ (other.value (cutoffRow), taken);
}

// A state naming a parameter in two entries took the last and was saved again
// with both; entries of no parameter were kept. The first PARAM of each
// parameter counts, one left out takes its default, the rest is dropped: the
// next save holds exactly what was restored.
TEST_F (SavedState, TheFirstEntryOfEachParameterCountsAndAMissingOneTakesItsDefault)
{
    auto xml = stateXml (stateWithUserValues());
    // Each new element is owned by the XML tree once it is inserted or added.
    auto entry = [] (const char* tag, const juce::String& id, int v)
    {
        auto* e = new juce::XmlElement (tag);
        e->setAttribute ("id", id);
        e->setAttribute ("value", v);
        return e;
    };
    // An OTHER element comes before the real entry and is ignored, the second cutoff PARAM loses
    // to the first (700), the unknown id is dropped, and program level is left out so it takes its
    // default.
    xml->insertChildElement (entry ("OTHER", kParameterTable[cutoffRow].id, 5), 0);
    xml->addChildElement (entry ("PARAM", kParameterTable[cutoffRow].id, 100));
    xml->addChildElement (entry ("PARAM", "program.no_such_parameter", 7));
    xml->removeChildElement (xml->getChildByAttribute ("id", kParameterTable[programLevelRow].id), true);

    setByUser (programLevelRow, 30);
    restore (stateBlock (*xml));
    EXPECT_EQ (value (cutoffRow), 700);
    EXPECT_EQ (value (programLevelRow), kParameterTable[programLevelRow].defaultValue);
    EXPECT_EQ (value (modFxTypeRow), 3);

    const auto saved = savedState();
    const auto savedXml = stateXml (saved);
    ASSERT_NE (savedXml, nullptr);
    // The save holds exactly one PARAM per parameter, each under a known id.
    EXPECT_EQ (savedXml->getNumChildElements(), kParameterCount);
    for (const auto* param : savedXml->getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        EXPECT_EQ (param->getTagName(), "PARAM") << id;
        ASSERT_GE (findParameterIndex (id.toStdString()), 0) << id;
        EXPECT_EQ (param->getIntAttribute ("value"), value (findParameterIndex (id.toStdString()))) << id;
    }

    ProcessorRig other;
    other.restore (saved);
    EXPECT_EQ (other.savedState(), saved);
}

// Found by fuzzing: a restored "lastReadPatch" was kept whatever it held, and
// one with a control character was saved as an escape that reads back as
// something else. Only the text of exactly one program image is kept.
TEST_F (SavedState, ARestoredProgramTextIsKeptOnlyWhenItIsOneImage)
{
    // Encoded as the processor saves it, giving the 1371 characters worked out above.
    const auto patch = juce::MemoryBlock (image.data(), image.size()).toBase64Encoding();
    ASSERT_EQ (patch.length(), 1371);

    // Replaces the one character at the given index.
    auto withCharacter = [&] (int index, juce::juce_wchar c)
    {
        return patch.substring (0, index) + juce::String::charToString (c) + patch.substring (index + 1);
    };

    struct Case { const char* name; juce::String text; bool kept; };
    // At index 1370, the last character, only 2 of the 6 bits carry data (8192 = 1365 × 6 + 2), so
    // 'z' sets bits that must be zero. The count must be exactly the image size, written without a
    // leading zero and not wrapping past 32 bits.
    const std::vector<Case> cases {
        { "one image", patch, true },
        { "a control character", withCharacter (700, 1), false },
        { "a character outside the alphabet", withCharacter (700, '-'), false },
        { "a letter beyond ASCII", withCharacter (700, 0xe9), false },
        { "unused bits of the last character set", withCharacter (1370, 'z'), false },
        { "one character short", patch.dropLastCharacters (1), false },
        { "one character more", patch + ".", false },
        { "another byte count", "1023" + patch.fromFirstOccurrenceOf (".", true, false), false },
        { "a count with leading zero", "01024" + patch.fromFirstOccurrenceOf (".", true, false), false },
        { "a negative count", "-1.ABCD", false },
        { "a count that wraps", "4294967295.", false },
        { "no count", patch.fromFirstOccurrenceOf (".", false, false), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = stateXml (stateWithUserValues());
        xml->setAttribute ("lastReadPatch", c.text);

        ProcessorRig first;
        first.restore (stateBlock (*xml));
        const auto saved = first.savedState();
        EXPECT_EQ (stateXml (saved)->getStringAttribute ("lastReadPatch"), c.kept ? c.text : juce::String());
        // A rejected program text does not stop the rest of the state from being taken.
        EXPECT_EQ (first.value (cutoffRow), 700);   // the rest of the state is taken

        // Saved, restored and saved again, the state stays the same.
        ProcessorRig second;
        // A second restore and save must give the first save unchanged, whether or not the text
        // was kept.
        second.restore (saved);
        EXPECT_EQ (second.savedState(), saved);
    }
}
