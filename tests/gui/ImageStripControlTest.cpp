#include "gui/EffectContainer.h"
#include "gui/Velmor2StateButton.h"
#include "gui/Velmor2StateKickButton.h"
#include "gui/VelmorImage.h"
#include "gui/VelmorKnob.h"

#include <gtest/gtest.h>

namespace
{
// A strip whose frame k is filled with the grey level k, so a rendered control tells which frame
// it drew.
juce::Image numberedStrip(int width, int frameHeight, int frames)
{
    juce::Image strip(juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g(strip);
    for (int k = 0; k < frames; ++k)
    {
        g.setColour(juce::Colour(static_cast<juce::uint8>(k), static_cast<juce::uint8>(k), static_cast<juce::uint8>(k)));
        g.fillRect(0, k * frameHeight, width, frameHeight);
    }
    return strip;
}

int drawnFrame(juce::Component& c)
{
    const auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    const auto pixel = image.getPixelAt(c.getWidth() / 2, c.getHeight() / 2);
    return pixel.getAlpha() == 0 ? -1 : pixel.getRed();
}

// Counts the repaints a component asks for: the framework hands every repaint of a component with a
// cached image to that image.
struct RepaintCounter : juce::CachedComponentImage
{
    int count = 0;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate(const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}
};
} // namespace

TEST(VelmorKnob, FrameIsTheCeilingOfThePositionInTheRange)
{
    VelmorKnob10 knob("volumeKnob_");
    knob.setImage(numberedStrip(4, 3, 101), 101);
    knob.setBounds(0, 0, 4, 3);

    struct Case { double value; int frame; };
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.001, 1 }, Case { 0.01, 1 }, Case { 0.011, 2 },
                           Case { 0.483, 49 }, Case { 0.5, 50 }, Case { 0.999, 100 }, Case { 1.0, 100 } })
    {
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(knob.currentFrame(), c.frame) << "value " << c.value;
        EXPECT_EQ(drawnFrame(knob), c.frame) << "value " << c.value;
    }

    // The selector: range 0..3 in steps of 1 over four frames shows frame k at value k.
    VelmorKnob selector("cabSelectKnob_");
    selector.setRange(0.0, 3.0, 1.0);
    selector.setImage(numberedStrip(4, 3, 4), 4);
    selector.setBounds(0, 0, 4, 3);
    for (int k = 0; k < 4; ++k)
    {
        selector.setValue(k, juce::dontSendNotification);
        EXPECT_EQ(drawnFrame(selector), k);
    }
    selector.setValue(1.4, juce::dontSendNotification); // snapped by the interval
    EXPECT_EQ(drawnFrame(selector), 1);
}

TEST(VelmorKnob, SettingsAndDrawingWithoutStrip)
{
    VelmorKnob knob("k");
    EXPECT_EQ(knob.getName(), "k");
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(knob.getInterval(), 0.0);
    EXPECT_EQ(VelmorKnob10("v").getInterval(), 0.001);
    EXPECT_EQ(VelmorKnobLin2dBAtten("a").getInterval(), 0.001);

    // An image that failed to decode: no frames, nothing drawn.
    knob.setImage(juce::Image(), 101);
    knob.setBounds(0, 0, 8, 8);
    knob.setValue(0.7);
    EXPECT_EQ(knob.getFrameCount(), 0);
    EXPECT_EQ(drawnFrame(knob), -1);
}

TEST(VelmorKnob, ValueTexts)
{
    VelmorKnob10 volume("volumeKnob_");
    EXPECT_EQ(volume.getTextFromValue(0.483), "4.83");
    EXPECT_EQ(volume.getTextFromValue(1.0), "10");
    EXPECT_EQ(volume.getTextFromValue(0.0), "0");
    EXPECT_DOUBLE_EQ(volume.getValueFromText(" +7.5"), 0.75);
    EXPECT_DOUBLE_EQ(volume.getValueFromText("7,5"), 0.7);
    EXPECT_DOUBLE_EQ(volume.getValueFromText("abc"), 0.0);

    VelmorKnobLin2dBAtten atten("attenKnob_");
    EXPECT_EQ(atten.getTextFromValue(0.0), "0.00 dB");
    EXPECT_EQ(atten.getTextFromValue(0.5), "-6.02 dB");
    EXPECT_EQ(atten.getTextFromValue(0.9), "-20.00 dB");
    EXPECT_EQ(atten.getTextFromValue(1.0), "-Inf dB");

    // Typed decibels are the inverse of the read-out.
    EXPECT_EQ(atten.getValueFromText("-Inf dB"), 1.0);
    EXPECT_NEAR(atten.getValueFromText("-6.02 dB"), 0.5, 1e-3);
    EXPECT_NEAR(atten.getValueFromText("-20.00 dB"), 0.9, 1e-9);
    EXPECT_EQ(atten.getValueFromText("0.00 dB"), 0.0);
    EXPECT_EQ(atten.getValueFromText("+3 dB"), 0.0); // a gain above unity is no attenuation
    for (const double v : { 0.0, 0.123, 0.5, 0.75, 0.999 })
        EXPECT_NEAR(atten.getValueFromText(atten.getTextFromValue(v)), v, 1e-3) << v;
}

TEST(VelmorImage, NearestFrameTiesToEvenAndRepaintsOnlyOnChange)
{
    VelmorImage lamp("onSwitch_");
    auto strip = numberedStrip(4, 3, 2);
    lamp.setImage(strip, 2);
    lamp.setBounds(0, 0, 4, 3);
    EXPECT_FALSE(lamp.getWantsKeyboardFocus());
    EXPECT_EQ(lamp.getCurrentFrame(), 0);

    lamp.setVisible(true);
    auto* counterOwnedByLamp = new RepaintCounter;
    lamp.setCachedComponentImage(counterOwnedByLamp);
    auto& counter = *counterOwnedByLamp;
    counter.count = 0;

    lamp.setValue(0.4f);
    EXPECT_EQ(lamp.getCurrentFrame(), 0);
    EXPECT_EQ(counter.count, 0);
    lamp.setValue(0.5f); // 0.5 rounds to the even frame 0
    EXPECT_EQ(lamp.getCurrentFrame(), 0);
    lamp.setValue(0.6f);
    EXPECT_EQ(lamp.getCurrentFrame(), 1);
    EXPECT_EQ(counter.count, 1);
    lamp.setValue(1.0f);
    lamp.setValue(1.0f);
    EXPECT_EQ(counter.count, 1);
    lamp.setValue(-3.0f); // clamped below only
    EXPECT_EQ(lamp.getCurrentFrame(), 0);
    EXPECT_EQ(counter.count, 2);
    lamp.setCachedComponentImage(nullptr); // deletes the counter
    lamp.setValue(1.0f);
    EXPECT_EQ(drawnFrame(lamp), 1);

    // Three frames: 1.5 rounds to 2, 0.5 to 0.
    VelmorImage three("x");
    auto strip3 = numberedStrip(4, 3, 3);
    three.setImage(strip3, 3);
    three.setValue(0.75f);
    EXPECT_EQ(three.getCurrentFrame(), 2);
    three.setValue(0.25f);
    EXPECT_EQ(three.getCurrentFrame(), 0);

    juce::Image invalid;
    three.setImage(invalid, 3);
    EXPECT_EQ(three.getFrameCount(), 0);
}

TEST(Velmor2StateButton, ToggleStateSelectsTheFrame)
{
    Velmor2StateButton button("onSwitch_");
    button.setImage(numberedStrip(4, 6, 2));
    button.setBounds(0, 0, 4, 6);
    EXPECT_TRUE(button.getClickingTogglesState());
    EXPECT_EQ(drawnFrame(button), 0);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(drawnFrame(button), 1);
    EXPECT_EQ(clicks, 0);

    Velmor2StateKickButton kick("cab1ShortcutButton_");
    EXPECT_FALSE(kick.getClickingTogglesState());
    kick.setBounds(0, 0, 4, 6);
    EXPECT_EQ(drawnFrame(kick), -1); // an invisible click area
}

TEST(EffectContainer, DrawsTheFaceplateAtItsOwnSize)
{
    juce::Image plate(juce::Image::RGB, 20, 10, true);
    plate.setPixelAt(19, 9, juce::Colours::red);
    EffectContainer container(plate);
    container.setBounds(0, 0, 40, 40);
    const auto snapshot = container.createComponentSnapshot(container.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(snapshot.getPixelAt(19, 9), juce::Colours::red);
    EXPECT_EQ(snapshot.getPixelAt(38, 18).getAlpha(), 0); // not stretched
}

TEST(ScaledImageCache, ThinStrokesKeepTheirWeightWhenShownSmall)
{
    // A one-pixel white line on black, shown at a third of its size as the Small window shows the
    // faceplate: the averaged copy keeps a third of the line's brightness in every row, where
    // sampling four source pixels per screen pixel would lose it in some columns.
    juce::Image plate(juce::Image::RGB, 30, 30, true);
    plate.clear(plate.getBounds(), juce::Colours::black);
    for (int y = 0; y < 30; ++y)
        plate.setPixelAt(10, y, juce::Colours::white);

    const auto small = ScaledImageCache::areaAverage(plate, plate.getBounds(), 10, 10);
    ASSERT_EQ(small.getBounds(), juce::Rectangle<int>(0, 0, 10, 10));
    for (int y = 0; y < 10; ++y)
    {
        EXPECT_NEAR(small.getPixelAt(3, y).getRed(), 85, 1) << y;
        EXPECT_EQ(small.getPixelAt(2, y).getRed(), 0) << y;
        EXPECT_EQ(small.getPixelAt(3, y).getAlpha(), 255);
    }

    // Fractional cells: 7 source pixels into 3 share the line by covered area; the total light is
    // kept.
    const auto odd = ScaledImageCache::areaAverage(plate, { 8, 0, 7, 7 }, 3, 3);
    double total = 0;
    for (int x = 0; x < 3; ++x)
        total += odd.getPixelAt(x, 1).getRed();
    EXPECT_NEAR(total, 255.0 * 3.0 / 7.0, 2.0);

    // Drawn through a container scaled to a third, the line shows in every row of the screen.
    EffectContainer container(plate);
    container.setBounds(0, 0, 30, 30);
    juce::Component window;
    window.setBounds(0, 0, 10, 10);
    window.addAndMakeVisible(container);
    container.setTransform(juce::AffineTransform::scale(1.0f / 3.0f));
    const auto shown = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < 10; ++y)
    {
        int brightest = 0;
        for (int x = 0; x < 10; ++x)
            brightest = std::max(brightest, static_cast<int>(shown.getPixelAt(x, y).getRed()));
        EXPECT_GT(brightest, 60) << "row " << y;
        EXPECT_LT(brightest, 110) << "row " << y;
    }
}
