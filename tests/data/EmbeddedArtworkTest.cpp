/*
 * Checks the embedded artwork against the layout the faceplate code expects. Each PNG is parsed by
 * hand for its header fields and ancillary chunks, then decoded through JUCE and measured pixel by
 * pixel. A knob or selector frame's pointer direction comes from the centroid of its orange
 * pixels, which ties each frame index to an angle. The lamp frames are compared with the
 * background image under the same bounds. The SVG icons are parsed as XML and checked for their
 * declared sizes and triangle points.
 */
#include "gui/Bitmap.h"
#include "velmor/VelmorLogoStrip.h"

#include "BasaltPowerAmpImages.h"
#include "VelmorGuiData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct PngInfo
{
    int width = 0, height = 0, depth = 0, colourType = -1, interlace = -1;
    bool gamma = false, srgb = false, transparency = false;
};

// Reads a big-endian 32-bit value, the byte order of PNG chunk lengths and header fields.
uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

PngInfo inspect(const char* data, int size)
{
    PngInfo info;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // Anything shorter than the signature plus a full header chunk (8 + 25 = 33 bytes), or without
    // the PNG signature, yields the default info, whose zero and -1 fields fail every expectation.
    if (size < 33 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0)
        return info;
    for (int i = 8; i + 8 <= size;)
    {
        // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte checksum.
        const auto length = static_cast<int>(be32(p + i));
        const std::string kind(reinterpret_cast<const char*>(p + i + 4), 4);
        if (kind == "IHDR")
        {
            // IHDR data starts 8 bytes into the chunk: width, height, then bit depth at 16, colour
            // type at 17 and interlace method at 20 (compression and filter at 18 and 19 are not
            // read).
            info.width = static_cast<int>(be32(p + i + 8));
            info.height = static_cast<int>(be32(p + i + 12));
            info.depth = p[i + 16];
            info.colourType = p[i + 17];
            info.interlace = p[i + 20];
        }
        info.gamma |= kind == "gAMA";
        info.srgb |= kind == "sRGB";
        info.transparency |= kind == "tRNS";
        // Skips length, type and checksum (12 bytes) plus the data to reach the next chunk.
        i += 12 + length;
    }
    return info;
}

juce::Image decode(const char* data, int size) { return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)); }

// The direction (radians clockwise from 12 o'clock) of the orange pointer in one frame of a strip.
float pointerAngle(const juce::Image& strip, int frameHeight, int frame, juce::Point<float> centre)
{
    double sx = 0, sy = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto c = strip.getPixelAt(x, frame * frameHeight + y);
            // Only strongly red, mid-green, low-blue, nearly opaque pixels count as the orange
            // pointer.
            if (c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 60 && c.getGreen() < 120 && c.getBlue() < 90)
            {
                sx += x - centre.x;
                sy += y - centre.y;
            }
        }
    // atan2(sx, -sy) measures clockwise from 12 o'clock because image y grows downward. A centroid
    // straight above the centre (sx 0, sy < 0) gives 0, and one to the right (sy 0, sx > 0) gives
    // pi/2.
    return static_cast<float>(std::atan2(sx, -sy));
}
} // namespace

TEST(EmbeddedArtwork, FaceplateImagesArePalettePngsOfTheFixedSizes)
{
    using namespace BasaltPowerAmpImages;
    struct Row { const char* name; const char* data; int size; int w; int h; int frames; bool transparency; };
    // Frame counts are used only by the frame-height checks below: 11918 / 101 = 118 and 556 / 4 =
    // 139.
    const Row rows[] = {
        { "background", background_png, background_pngSize, 1300, 1060, 1, false },
        { "bypass", bypass_png, bypass_pngSize, 80, 320, 2, true },
        { "knob", knob_png, knob_pngSize, 126, 11918, 101, true },
        { "cabSelector", cabSelector_png, cabSelector_pngSize, 162, 556, 4, true },
        { "led", led_png, led_pngSize, 340, 668, 2, false },
    };
    for (const auto& r : rows)
    {
        const auto info = inspect(r.data, r.size);
        EXPECT_EQ(info.width, r.w) << r.name;
        EXPECT_EQ(info.height, r.h) << r.name;
        EXPECT_EQ(info.depth, 8) << r.name;
        EXPECT_EQ(info.colourType, 3) << r.name << ": palette";
        EXPECT_EQ(info.interlace, 0) << r.name;
        // Every image must carry both a gAMA and an sRGB chunk. tRNS, which gives palette entries
        // transparency, must match each row's flag.
        EXPECT_TRUE(info.gamma && info.srgb) << r.name;
        EXPECT_EQ(info.transparency, r.transparency) << r.name;
        const auto image = decode(r.data, r.size);
        EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, r.w, r.h)) << r.name;
    }

    // Each frame is exactly its control's size on the faceplate.
    EXPECT_EQ(118, Bitmap::Knob::bounds[0].getHeight());
    // Each strip's height divided by its frame count must equal the faceplate bounds of its
    // control: 118, 139, 160 and 334.
    EXPECT_EQ(11918 / 101, Bitmap::Knob::bounds[1].getHeight());
    EXPECT_EQ(556 / 4, Bitmap::Knob::bounds[2].getHeight());
    EXPECT_EQ(320 / 2, Bitmap::Switch::bounds.getHeight());
    EXPECT_EQ(668 / 2, Bitmap::Display::bounds.getHeight());

    const auto logo = inspect(Velmor::Animation::Logo::png, Velmor::Animation::Logo::pngSize);
    EXPECT_EQ(logo.width, 240);
    EXPECT_EQ(logo.height, 240 * 37);
    EXPECT_EQ(logo.depth, 8);
    EXPECT_EQ(logo.colourType, 6) << "RGBA";
    // The logo's declared frame height times its frame count must cover the whole 240 x 8880 image
    // exactly.
    EXPECT_EQ(Velmor::Animation::Logo::height * Velmor::Animation::Logo::numFrames, logo.height);
}

TEST(EmbeddedArtwork, KnobPointerSweepsEvenlyAndStaysClearOfTheLamp)
{
    const auto strip = decode(BasaltPowerAmpImages::knob_png, BasaltPowerAmpImages::knob_pngSize);
    const int h = 118;
    // The middle of a 126 x 118 frame.
    const juce::Point<float> centre { 63.0f, 59.0f };
    // 270 degrees from 7:30 to 4:30 o'clock, in 100 equal steps.
    for (int k = 0; k <= 100; k += 5)
    {
        // Frame k points at -135 + 2.7k degrees: frame 0 at -135, frame 50 straight up, frame 100
        // at +135.
        const float expected = juce::degreesToRadians(-135.0f + 2.7f * static_cast<float>(k));
        const float measured = pointerAngle(strip, h, k, centre);
        // remainder() folds the difference into [-pi, pi], so angles either side of the wrap
        // compare correctly. The tolerance is about 2.9 degrees.
        EXPECT_NEAR(std::remainder(measured - expected, juce::MathConstants<float>::twoPi), 0.0f, 0.05f) << "frame " << k;
    }

    // The lamp lies over the attenuator's last ten columns: nothing of the knob may be drawn there.
    const int overlap = Bitmap::Knob::bounds[1].getRight() - Bitmap::Display::bounds.getX();
    ASSERT_EQ(overlap, 10);
    // With overlap 10, columns 116 to 125 of every frame must stay below alpha 8.
    for (int k = 0; k < 101; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 126 - overlap; x < 126; ++x)
                ASSERT_LT(strip.getPixelAt(x, k * h + y).getAlpha(), 8) << "frame " << k << " (" << x << ", " << y << ")";
}

TEST(EmbeddedArtwork, SelectorPointsAtThePrintedNamesAndLampGlows)
{
    // Each selector frame points at the marker whose leader line runs to its cabinet name, and
    // these directions turn clockwise in choice order toward the names on the right.
    const auto strip = decode(BasaltPowerAmpImages::cabSelector_png, BasaltPowerAmpImages::cabSelector_pngSize);
    // Starts below any possible angle, so the first frame always passes the ordering check.
    float previous = -10.0f;
    for (int k = 0; k < 4; ++k)
    {
        // The centre is the middle of a 162 x 139 frame.
        const float a = pointerAngle(strip, 139, k, { 81.0f, 69.5f });
        // Positions 0 to 3 should point at 18, 54, 90 and 126 degrees.
        EXPECT_NEAR(a, juce::degreesToRadians(18.0f + 36.0f * static_cast<float>(k)), 0.06f) << "position " << k;
        EXPECT_GT(a, previous);
        previous = a;
    }

    // The lamp's "on" frame is clearly brighter than its "off" frame; the frames' borders are the
    // faceplate behind them, so the opaque lamp shows no edge.
    const auto led = decode(BasaltPowerAmpImages::led_png, BasaltPowerAmpImages::led_pngSize);
    const auto plate = decode(BasaltPowerAmpImages::background_png, BasaltPowerAmpImages::background_pngSize);
    auto brightness = [&](int frame) {
        double sum = 0;
        // The mean brightness over a 140 x 134 window inside each 334-high frame.
        for (int y = 100; y < 234; ++y)
            for (int x = 100; x < 240; ++x)
                sum += led.getPixelAt(x, frame * 334 + y).getBrightness();
        return sum / (134.0 * 140.0);
    };
    EXPECT_GT(brightness(1), brightness(0) + 0.3);

    const auto area = Bitmap::Display::bounds;
    for (int frame = 0; frame < 2; ++frame)
    {
        double diff = 0;
        int n = 0;
        for (int x = 0; x < area.getWidth(); ++x)
            for (int y : { 0, area.getHeight() - 1 })
            {
                const auto a = led.getPixelAt(x, frame * 334 + y), b = plate.getPixelAt(area.getX() + x, area.getY() + y);
                diff += std::abs(a.getBrightness() - b.getBrightness());
                ++n;
            }
        EXPECT_LT(diff / n, 0.02) << "frame " << frame;
    }
}

TEST(EmbeddedArtwork, IconDocumentsHaveTheFixedSizesAndTriangles)
{
    struct Row { const char* data; int size; const char* width; const char* height; const char* points; };
    using namespace VelmorGuiData;
    const Row rows[] = {
        { prev_normal_svg, prev_normal_svgSize, "12", "14", "0.971,7 11.029,14 11.029,0" },
        { next_normal_svg, next_normal_svgSize, "12", "14", "11.029,7 0.971,14 0.971,0" },
        { next_down_svg, next_down_svgSize, "11", "14", "10.058,7 0,14 0,0" },
        { copy_down_svg, copy_down_svgSize, "12", "14", "10.058,7 0,14 0,0" },
        { logo_normal_svg, logo_normal_svgSize, "30", "30", nullptr },
        { hamburger_normal_svg, hamburger_normal_svgSize, "20", "20", nullptr },
        { gear_normal_svg, gear_normal_svgSize, "30", "30", nullptr },
    };
    for (const auto& r : rows)
    {
        // Width and height are compared as the attribute strings, not as numbers.
        const auto xml = juce::parseXML(juce::String::fromUTF8(r.data, r.size));
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("width"), r.width);
        EXPECT_EQ(xml->getStringAttribute("height"), r.height);
        if (r.points != nullptr)
            EXPECT_EQ(xml->getChildByName("polygon")->getStringAttribute("points"), r.points);
    }
    const auto gear = juce::parseXML(juce::String::fromUTF8(gear_normal_svg, gear_normal_svgSize));
    // Only capital M is kept, so the count is the number of absolute move commands in the path
    // data.
    EXPECT_EQ(gear->getChildByName("path")->getStringAttribute("d").retainCharacters("M").length(), 2)
        << "one path of two sub-paths";
}
