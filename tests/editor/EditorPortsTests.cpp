/*
 * Tests how the editor lists MIDI ports and preselects the device's ports by name. It also checks
 * how the Connect, Direct XD, Ports, Disconnect and Read buttons become commands posted to the
 * session. A shared NamedPorts supplies the names; openWith sets them before the processor and
 * editor are made. connects reduces the posted commands to the Connect ones as input and output
 * identifier pairs. Combo box ids start at 1, and 0 means nothing is selected.
 */
#include "EditorFixture.h"

class EditorPorts : public EditorFixture
{
protected:
    // Shared, so a test can change the names after the processor holds the same object, as the
    // Ports refresh test does.
    std::shared_ptr<NamedPorts> ports = std::make_shared<NamedPorts>();

    KestroEditor& openWith (std::vector<juce::String> inputs, std::vector<juce::String> outputs)
    {
        ports->setNames (inputs, outputs);
        makeProcessor (ports);
        return openEditor();
    }

    std::vector<std::pair<juce::String, juce::String>> connects()
    {
        std::vector<std::pair<juce::String, juce::String>> result;
        for (const auto& c : postedCommands())
            if (c.kind == SessionCommandKind::Connect)
                result.emplace_back (c.first, c.second);
        return result;
    }
};

TEST_F (EditorPorts, PreselectionMatchesKeywordsInAnyCaseAndTheLastMatchWins)
{
    struct Case { std::vector<juce::String> names; int selectedId; };
    const Case cases[] = {
        { { "Midi Through", "MINILOGUE XD midiin2" }, 2 },
        { { "minilogue xd MIDIIN2 A", "other", "minilogue xd MIDIIN2 B" }, 3 },
        { { "minilogue xd KBD/KNOB" }, 0 },           // only Direct XD takes KBD
        { { "MIDIIN2 (some other synth)" }, 0 },
        { {}, 0 },
    };
    for (const auto& c : cases)
    {
        ports->setNames (c.names, {});
        makeProcessor (ports);
        auto& e = openEditor();
        EXPECT_EQ (e.midiInputBox.getNumItems(), (int) c.names.size());
        EXPECT_EQ (e.midiInputBox.getSelectedId(), c.selectedId) << c.names.size() << " ports";
        // The editor goes before the processor it was opened on, and both are made again for the
        // next case.
        editor.reset();
        processor.reset();
    }

    // Only the MIDIOUT2 output is preselected, at id 2. getItemText takes an index, so index 2 is
    // SOUND, at id 3, which stays unselected.
    auto& e = openWith ({ "in" }, { "x", "minilogue xd MIDIOUT2", "minilogue xd SOUND" });
    EXPECT_EQ (e.midiOutputBox.getSelectedId(), 2);
    EXPECT_EQ (e.midiOutputBox.getItemText (2), "minilogue xd SOUND");
}

TEST_F (EditorPorts, ConnectPassesTheChosenIdentifiersOrNothing)
{
    auto& e = openWith ({ "a", "b" }, { "c" });
    // With a box left unchosen, Connect posts nothing.
    e.connectButton.onClick();
    EXPECT_TRUE (connects().empty());   // no input chosen

    e.midiInputBox.setSelectedId (2, juce::dontSendNotification);
    e.connectButton.onClick();
    EXPECT_TRUE (connects().empty());   // no output chosen

    e.midiOutputBox.setSelectedId (1, juce::dontSendNotification);
    e.connectButton.onClick();
    ASSERT_EQ (connects().size(), 1u);
    EXPECT_EQ (connects()[0].first, "in:b");
    EXPECT_EQ (connects()[0].second, "out:c");
}

// JUCE's box leaves out an item with an empty name, so the box's positions
// stop matching the port list after such a port.
TEST_F (EditorPorts, ConnectOpensThePortsTheBoxesShowAfterAnUnnamedPort)
{
    auto& e = openWith ({ "", "a", "b" }, { "", "c" });
    // Ids follow the port list: id 3 is the third port, b, though the box shows it second because
    // the empty name is left out.
    e.midiInputBox.setSelectedId (3, juce::dontSendNotification);
    e.midiOutputBox.setSelectedId (2, juce::dontSendNotification);
    ASSERT_EQ (e.midiInputBox.getText(), "b");
    ASSERT_EQ (e.midiOutputBox.getText(), "c");

    e.connectButton.onClick();
    ASSERT_EQ (connects().size(), 1u);
    EXPECT_EQ (connects()[0].first, "in:b");
    EXPECT_EQ (connects()[0].second, "out:c");
}

TEST_F (EditorPorts, DirectXdTakesTheLastPairIncludingKbdAndSound)
{
    auto& e = openWith ({ "minilogue xd MIDIIN2", "minilogue xd KBD/KNOB", "KBD" },
                        { "minilogue xd SOUND", "MIDIOUT2", "synth" });
    // Only the full MIDIIN2 name is preselected; the bare KBD and MIDIOUT2 names are not.
    EXPECT_EQ (e.midiInputBox.getSelectedId(), 1);
    EXPECT_EQ (e.midiOutputBox.getSelectedId(), 0);

    // Direct XD ignores the preselection: it connects the KBD/KNOB input with the SOUND output and
    // moves both boxes to them.
    e.directButton.onClick();
    ASSERT_EQ (connects().size(), 1u);
    EXPECT_EQ (connects()[0].first, "in:minilogue xd KBD/KNOB");
    EXPECT_EQ (connects()[0].second, "out:minilogue xd SOUND");
    EXPECT_EQ (e.midiInputBox.getSelectedId(), 2);
    EXPECT_EQ (e.midiOutputBox.getSelectedId(), 1);
}

TEST_F (EditorPorts, DirectXdWithoutAPairOnlyHints)
{
    auto& e = openWith ({ "minilogue xd MIDIIN2" }, { "USB MIDI SOUND" });
    e.directButton.onClick();
    EXPECT_TRUE (connects().empty());
    EXPECT_EQ (e.hoverText, "No recognized direct XD pair. Select input/output manually.");
    // A failed Direct XD leaves the preselected input as it was.
    EXPECT_EQ (e.midiInputBox.getSelectedId(), 1);
}

TEST_F (EditorPorts, PortsRefreshesAndPreselectsAgainUnlessReady)
{
    auto& e = openWith ({ "a", "minilogue xd MIDIIN2" }, { "minilogue xd MIDIOUT2" });
    e.midiInputBox.setSelectedId (1, juce::dontSendNotification);   // the user's own choice

    ports->setNames ({ "minilogue xd MIDIIN2", "a", "b" }, { "minilogue xd MIDIOUT2" });
    // While the session is ready, Ports keeps the old lists and the user's selection.
    session().ready = true;
    e.portsButton.onClick();
    EXPECT_EQ (e.midiInputBox.getNumItems(), 2);
    EXPECT_EQ (e.midiInputBox.getSelectedId(), 1);
    EXPECT_EQ (e.inputDevices.size(), 2);

    session().ready = false;
    // Once the session is no longer ready, Ports relists three inputs and preselects the MIDIIN2
    // port, now at id 1; inputDevices is rebuilt in the same order.
    e.portsButton.onClick();
    EXPECT_EQ (e.midiInputBox.getNumItems(), 3);
    EXPECT_EQ (e.midiInputBox.getSelectedId(), 1);
    EXPECT_EQ (e.midiInputBox.getItemText (0), "minilogue xd MIDIIN2");
    EXPECT_EQ (e.inputDevices[0].identifier, "in:minilogue xd MIDIIN2");
}

TEST_F (EditorPorts, AnEditorOpenedWhileReadyListsNothing)
{
    ports->setNames ({ "minilogue xd MIDIIN2" }, { "minilogue xd MIDIOUT2" });
    makeProcessor (ports);
    session().ready = true;
    auto& e = openEditor();
    // Opened while ready, the editor lists no ports at all.
    EXPECT_EQ (e.midiInputBox.getNumItems(), 0);
    EXPECT_EQ (e.midiOutputBox.getNumItems(), 0);

    // With empty boxes, Connect posts nothing, and Direct XD finds no pair and shows its hint.
    e.connectButton.onClick();
    e.directButton.onClick();
    EXPECT_TRUE (connects().empty());
    EXPECT_EQ (e.hoverText, "No recognized direct XD pair. Select input/output manually.");

    session().ready = false;
    e.portsButton.onClick();
    EXPECT_EQ (e.midiInputBox.getSelectedId(), 1);
}

TEST_F (EditorPorts, DisconnectAndReadPostTheirCommands)
{
    auto& e = openWith ({}, {});
    session().liveEnabled = true;
    // Disconnect clears liveEnabled in the session at once, as well as posting its command.
    e.disconnectButton.onClick();
    EXPECT_FALSE (session().liveEnabled.load());
    e.readButton.onClick();

    const auto commands = postedCommands();
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_EQ (commands[0].kind, SessionCommandKind::Disconnect);
    EXPECT_EQ (commands[1].kind, SessionCommandKind::Read);
}
