/*
 * Plays the two timer-driven components: Strip steps a frame index on each tick and paints that
 * slice of its vertically stacked image, while ScrollingString lowers a pixel offset and paints
 * its lines downward from it. Each starts its timer when built and stops it when destroyed, and
 * every tick ends in a repaint.
 */
#include "velmor/VelmorAnimation.h"

namespace Velmor::Animation
{
Strip::Strip(const juce::Image& strip, const int& height) : image(strip), frameHeight(height)
{
    frameWidth = image.getWidth();
    // Integer division drops a partial frame at the bottom: a 2450-high image with 100-high frames
    // gives 24 frames; a zero frame height gives none, and paint then draws nothing.
    numFrames = frameHeight > 0 ? image.getHeight() / frameHeight : 0;
    startTimerHz(framesPerSecond);
}

Strip::~Strip()
{
    stopTimer();
}

void Strip::setURL(const juce::String& address)
{
    url = address;
}

void Strip::mouseDown(const juce::MouseEvent&)
{
    if (url.isNotEmpty() && openUrl)
        openUrl(juce::URL(url));
}

void Strip::paint(juce::Graphics& g)
{
    if (! image.isValid() || numFrames <= 0)
        return;
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, frameWidth, frameHeight);
}

void Strip::timerCallback()
{
    // With 9 seconds at 24 ticks a second, the hold lasts 216 ticks.
    const auto holdTicks = holdSeconds * framesPerSecond;
    const auto last = juce::jmax(1, numFrames - 1);

    if (direction == 0)
    {
        holdCounter = 0;
        frame = juce::jmin(frame + 1, last);
        if (frame >= last)
            direction = 1;
    }
    else
    {
        // The counter is reset only while playing forward, so after the hold it stays at holdTicks
        // and the backward steps come one per tick.
        holdCounter = juce::jmin(holdCounter + 1, holdTicks);
        if (holdCounter >= holdTicks)
        {
            if (frame <= 1)
            {
                frame = 1;
                direction = 0;
            }
            else if (--frame == 1)
            {
                direction = 0;
            }
        }
    }
    repaint();
}

ScrollingString::ScrollingString(const juce::StringArray& textLines) : lines(textLines)
{
    setInterceptsMouseClicks(false, false);
    setScale(1.0f);
    startTimerHz(12);
}

ScrollingString::~ScrollingString()
{
    stopTimer();
}

void ScrollingString::setFont(const juce::Font& newFont)
{
    font = newFont;
    font.setHeight(16.0f * scale);
}

void ScrollingString::setScale(float newScale)
{
    scale = newScale;
    font.setHeight(16.0f * scale);
    totalHeight = juce::roundToInt(font.getHeight() * static_cast<float>(lines.size()));
}

void ScrollingString::timerCallback()
{
    // For 13 lines at scale 1 the text is 208 high, so the offset falls to -208 before jumping
    // back to the component's height.
    if (offset > -totalHeight)
        --offset;
    else
        offset = getHeight();
    repaint();
}

void ScrollingString::paint(juce::Graphics& g)
{
    g.setFont(font);
    g.setColour(juce::Colours::white.darker(0.1f));

    auto y = offset;
    auto remaining = totalHeight;
    for (const auto& line : lines)
    {
        const auto rowHeight = juce::jmin(remaining, static_cast<int>(font.getHeight()));
        g.drawText(line, 0, y, getWidth(), rowHeight, juce::Justification::centred, true);
        y += rowHeight;
        remaining -= rowHeight;
    }
}
} // namespace Velmor::Animation
