#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Velmor::Animation
{
// A frame-strip animation: frames stacked vertically in one image, played forward at 24 frames a
// second, held on the last frame for 9 seconds, played back to frame 1 and started again. Frame 0
// is never shown. A click opens the web address given with setURL, if any.
class Strip : public juce::Component, public juce::Timer
{
public:
    Strip(const juce::Image& strip, const int& frameHeight);
    ~Strip() override;

    void setURL(const juce::String& address);
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void timerCallback() override;

    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;
    int numFrames = 0;
    int framesPerSecond = 24;
    int frame = 1;
    int holdCounter = 0;
    int direction = 0; // 0 forward; 1 holding, then backward
    int holdSeconds = 9;
    juce::String url;

    // How the web address is opened: the default browser. Tests replace it.
    std::function<bool(const juce::URL&)> openUrl = [](const juce::URL& u) { return u.launchInDefaultBrowser(); };
};

// Lines of text scrolling upward without end, one unit per tick at 12 ticks a second; once the
// last line has left the top the text starts again from the bottom edge. Keeps a reference to the
// lines, which must outlive it.
class ScrollingString : public juce::Component, public juce::Timer
{
public:
    explicit ScrollingString(const juce::StringArray& lines);
    ~ScrollingString() override;

    void setFont(const juce::Font& newFont);
    // The text is 16 units high at scale 1.
    void setScale(float newScale);
    void paint(juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;

    const juce::StringArray& lines;
    juce::Font font;
    float scale = 1.0f;
    int offset = 0;
    int totalHeight = 0;
};
} // namespace Velmor::Animation
