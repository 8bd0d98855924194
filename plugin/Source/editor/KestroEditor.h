#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "editor/AboutPanel.h"
#include "editor/EndlessEncoder.h"
#include "editor/HardwareLook.h"
#include "editor/Joystick.h"
#include "editor/MetalButton.h"
#include "editor/PanelSlider.h"
#include "editor/PanelView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KestroProcessor;
class DeviceSession;

// One slider on the panel. The attachment is declared after the slider so it
// is destroyed first.
struct KnobEntry
{
    std::unique_ptr<PanelSlider> slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;   // picture coordinates
    int row = -1;                                             // table row bound, -1 none
};

// The panel window: a picture of the synthesizer's front panel with live
// controls over it. Runs on the message thread only.
//
// The panel's state is public so the tests can drive the handlers and read
// what they did; nothing else in the application reaches into it.
class KestroEditor : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    static constexpr float designWidth = 1868.0f;
    static constexpr float pictureTop = 72.0f;

    explicit KestroEditor (KestroProcessor& owner);
    ~KestroEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Whether a vertical blank at nowMs is due for the 30 Hz refresh; moves
    // dueMs on when it is.
    static bool refreshDueAt (double nowMs, double& dueMs);

    // Port bar.
    void refreshPorts();
    void connectSelectedPorts();
    void connectDirect();

    // Knobs, lever switches and their bindings.
    int addKnob (const juce::String& parameterId, juce::Rectangle<float> pictureBounds, bool isSwitch);
    void bindKnob (int index, int row);
    PanelSlider* addExtraSlider (float centreX, float centreY, float diameter, const juce::String& tooltip);
    void updateBindings();
    void setParameterByIndex (int row, int value);
    void parameterListChanged();
    void effectBankLeverChanged();
    void masterVolumeChanged();
    void joystickMoved (float x, float y);

    // Sequencer steps, tempo and octave.
    void stepClicked (int index);
    void restStep();
    void tempoChanged();
    void octaveChanged();

    // Function buttons, in the order of functionButtons (REST is restStep).
    void editModeClicked();
    void backupClicked();
    void exitClicked();
    void shiftClicked();
    void motionModeClicked();
    void playClicked();
    void recClicked();
    void fxOnClicked();

    // Program encoder and dialog.
    void onEncoderTurn (int steps);
    void showProgramDialog();
    void onProgramDialogResult (int result, const juce::String& numberText);

    // Painting.
    PanelView panelView() const;
    void paintPanelOverlay (juce::Graphics& g, const PanelView& view);
    juce::Rectangle<int> regionPixels (juce::Rectangle<float> designArea) const;
    static void drawLed (juce::Graphics& g, float centreX, float centreY, float radius, bool on, juce::Colour colour);
    static void drawLedRim (juce::Graphics& g, float centreX, float centreY, float radius);
    static void drawLedLight (juce::Graphics& g, float centreX, float centreY, float radius, bool on, juce::Colour colour);
    juce::String valueText (int row) const;
    static juce::String helpText (int row);

    // Shared helpers.
    DeviceSession& session() const;
    int paramValue (const char* parameterId) const;
    juce::String effectBankPrefix() const;   // "program.mod_fx", "program.reverb" or "program.delay"
    float scale() const;

    AboutPanel aboutPanel;
    juce::TextButton aboutButton { "About / PELUNE" };
    KestroProcessor& processor;
    HardwareLook hardwareLook;
    juce::TooltipWindow tooltipWindow { this, 550 };
    juce::Image panelImage;
    juce::ComboBox midiInputBox;
    juce::ComboBox midiOutputBox;
    juce::ComboBox effectBank;
    juce::ComboBox parameterList;
    juce::TextButton connectButton { "Connect" };
    juce::TextButton disconnectButton { "Disconnect" };
    juce::TextButton portsButton { "Ports" };
    juce::TextButton readButton { "Read XD" };
    juce::TextButton directButton { "Direct XD" };
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;
    std::vector<KnobEntry> knobs;
    std::vector<KnobEntry> extraSliders;
    std::vector<std::unique_ptr<MetalButton>> stepButtons;
    std::vector<std::unique_ptr<MetalButton>> functionButtons;
    EndlessEncoder encoder;
    int encoderParam = 0;
    int encoderProgram = -1;
    bool encoderProgramMode = true;
    double lastTempoEditMs = -2000.0;
    double lastOctaveEditMs = -2000.0;
    PanelSlider* effectBankSlider = nullptr;
    PanelSlider* masterSlider = nullptr;
    PanelSlider* tempoSlider = nullptr;
    PanelSlider* octaveSlider = nullptr;
    Joystick joystick;
    juce::Slider valueSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> valueAttachment;
    int selectKnob = -1, shapeKnob = -1, fxTimeKnob = -1, fxDepthKnob = -1;
    int selectedParam = 0;
    int lastSeenHardwareRow = -1;
    int selectedStep = -1;
    bool editPage = false;
    bool shiftMode = false;
    bool motionMode = false;
    float lfoPhase = 0.0f;
    juce::String hoverText;

private:
    // The picture scaled once per window width and display scale: scaling it
    // anew on every 30 Hz repaint costs more than the rest of the paint together.
    juce::Image scaledPanelImage;

    // What paint draws the same whatever the state, at the window's size.
    juce::Image backdropImage;
    float backdropScale = 0.0f;

    // What each region of panelRegions showed when last painted whole; none
    // when not painted yet or left half old by a clipped paint.
    std::vector<std::optional<std::string>> paintedRegions;
    std::vector<bool> pendingRegions;   // a repaint asked for and not yet painted

    // The waveform samples last drawn or due to be drawn (see holdModeledWave).
    mutable std::array<float, kModeledWavePoints> heldWave {};

    // The windows other than the editor's own shown on the desktop at the last
    // refresh: dialogs, menus, popups and choosers.
    std::vector<juce::Component::SafePointer<juce::Component>> otherWindows;

    void repaintChangedRegions();
    void repaintWhereAWindowClosed();
    void notePaintedRegions (juce::Graphics& g, const std::vector<PanelRegion>& regions);

    void paintBackdrop (juce::Graphics& g, float pixelScale);
    void paintBackdropImage (juce::Graphics& g);
    void paintOverlayBackdrop (juce::Graphics& g);

    void scalePanelImage (float pixelScale);
    void createParameterControls();
    void createExtraSliders();
    void createStepButtons();
    void createFunctionButtons();
    void refreshStepLights (const uint8_t* d);
    void refreshFunctionButtons();

    // On a window the display's vertical blank, which runs anyway, paces the
    // refresh, so an idle window wakes nothing more; the timer runs again as
    // soon as the blanks stop coming (no window, or none shown).
    struct VBlankWatch final : juce::Timer
    {
        explicit VBlankWatch (std::function<void()> callback) : onTimer (std::move (callback)) {}
        std::function<void()> onTimer;
        void timerCallback() override { onTimer(); }
    };
    void refreshOnVBlank();
    void checkVBlankStillComes();
    void showRepaintsWithoutVBlank();
    double nextRefreshMs = 0.0;
    double lastVBlankMs = 0.0;
    bool pacedByVBlank = false;
    VBlankWatch vBlankWatch { [this] { checkVBlankStillComes(); } };
    juce::VBlankAttachment vBlank { this, [this] { refreshOnVBlank(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroEditor)
};
