# The JUCE settings every build of ours compiles the modules with: the main
# build and the sanitizer builds under hardening/ read this one list.
# Debian's JUCE links no FLAC or Vorbis and the application needs no browser,
# network, splash screen or plug-in hosting; the tests run modal loops.
set(KESTRO_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)
