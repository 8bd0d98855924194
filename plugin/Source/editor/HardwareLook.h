#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// The panel's look-and-feel: brushed-metal knobs, the encoder's tick ring,
// ray-traced lever switches and a flat track for horizontal sliders.
// Everything else is LookAndFeel_V4's.
class HardwareLook : public juce::LookAndFeel_V4
{
public:
    HardwareLook();
    ~HardwareLook() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
};

// One lever switch at slider proportion 0..1, stretched into bounds.
void drawLeverSwitch (juce::Graphics&, juce::Rectangle<float> bounds, float proportion);

// The joystick in area for a stick position x (right) and y (up), each -1..+1.
void drawJoystick (juce::Graphics&, juce::Rectangle<float> area, float x, float y);

// How many knob bodies (shadow, body, cap and texture) have been rendered,
// and how many rotary sliders drawn, since the process started.
int getKnobBodyRenderCount() noexcept;
int getKnobDrawCount() noexcept;

// Cache keys: 0..1000 for a lever, 0..624 for a joystick pose.
int leverImageKey (float proportion) noexcept;
int stickImageKey (float x, float y) noexcept;

// The process-wide image caches (message thread only). A lever image is kept
// for good; the joystick cache is cleared when a new pose finds it full.
constexpr size_t stickImageCacheLimit = 48;
std::map<int, juce::Image>& leverImageCache();
std::map<int, juce::Image>& stickImageCache();

// Knob bodies by slider area (x, y, width, height), cleared when full.
constexpr size_t knobImageCacheLimit = 64;
std::map<juce::int64, juce::Image>& knobImageCache();
