// Draws the faceplate artwork of the editor and the about box's logo strip with JUCE's Graphics
// into full-colour RGBA PNGs. tools/artwork/make_artwork.sh runs this and then reduces the
// faceplate images to 8-bit palette PNGs.
//
// Everything is drawn at the faceplate's pixel size (twice the editor's base units). The control
// rectangles come from the GUI code (gui/Bitmap.h), so each control's artwork is drawn exactly
// where the editor places the control.
//
// Usage: basalt-artwork <output folder>

#include "gui/Bitmap.h"
#include "velmor/VelmorColours.h"
#include "velmor/VelmorFonts.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;
const Colour granite = Velmor::Colours::graniteGray;
const Colour fuego = Velmor::Colours::fuego;

// ---- helpers ------------------------------------------------------------------------------------

// Deterministic hash noise, so the artwork is the same on every run.
uint32_t hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float lattice(int x, int y, uint32_t seed)
{
    return static_cast<float>(hash(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^ seed)
                              & 0xffffffU)
           / static_cast<float>(0xffffff);
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in 0..1 with cell size `cell` pixels.
float valueNoise(float x, float y, float cell, uint32_t seed)
{
    const float fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = smooth(fx - static_cast<float>(ix)), ty = smooth(fy - static_cast<float>(iy));
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return juce::jmap(ty, juce::jmap(tx, a, b), juce::jmap(tx, c, d));
}

juce::Font font(const juce::Typeface::Ptr& face, float height, float kerning = 0.0f)
{
    return Velmor::Fonts::make(face, height, kerning);
}

Point<float> polar(Point<float> centre, float radius, float angle)
{
    // angle in radians, clockwise from 12 o'clock
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

// Text printed on the stone: a faint dark shadow under light ink, as silk-screen on a polished panel.
void printText(Graphics& g, const juce::String& text, Rectangle<float> area, const juce::Font& f, Colour ink,
               juce::Justification just = juce::Justification::centred)
{
    g.setFont(f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawText(text, area.translated(0.0f, 1.5f), just, false);
    g.setColour(ink);
    g.drawText(text, area, just, false);
}

void fillCircle(Graphics& g, Point<float> c, float r) { g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r); }

Path circlePath(Point<float> c, float r)
{
    Path p;
    p.addEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    return p;
}

// Brushed metal seen from above under a light from the upper left: two broad highlights opposite
// each other, drawn as thin wedges whose brightness follows the angle.
void brushedDisc(Graphics& g, Point<float> c, float r, float base, float contrast, float lightAngle)
{
    constexpr int wedges = 240;
    for (int i = 0; i < wedges; ++i)
    {
        const float a0 = 2 * pi * static_cast<float>(i) / wedges;
        const float a1 = 2 * pi * static_cast<float>(i + 1) / wedges + 0.01f;
        const float mid = 0.5f * (a0 + a1);
        const float v = base + contrast * std::pow(std::abs(std::cos(mid - lightAngle)), 3.0f);
        Path wedge;
        wedge.startNewSubPath(c);
        wedge.lineTo(polar(c, r + 0.5f, a0));
        wedge.lineTo(polar(c, r + 0.5f, a1));
        wedge.closeSubPath();
        g.setColour(Colour::greyLevel(juce::jlimit(0.0f, 1.0f, v)));
        g.fillPath(wedge);
    }

    // Fine concentric brushing marks.
    for (float rr = 1.5f; rr < r; rr += 1.3f)
    {
        const float n = lattice(static_cast<int>(rr * 10.0f), 7, 99U);
        g.setColour((n > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha(0.02f + 0.03f * n));
        g.drawEllipse(c.x - rr, c.y - rr, 2 * rr, 2 * rr, 0.6f);
    }
}

// A bevelled rim: bright on the upper left, dark on the lower right.
void bevelRing(Graphics& g, Point<float> c, float r, float width, float strength)
{
    juce::ColourGradient grad(juce::Colours::white.withAlpha(strength), c.x - r, c.y - r,
                              juce::Colours::black.withAlpha(strength), c.x + r, c.y + r, false);
    g.setGradientFill(grad);
    g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, width);
}

// ---- the stone panel --------------------------------------------------------------------------

Image stonePanel(int w, int h)
{
    Image img(Image::RGB, w, h, false);
    juce::Image::BitmapData data(img, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Large, soft clouding of the stone, then the grain.
            float v = 0.105f;
            v += 0.030f * (valueNoise(fx, fy, 220.0f, 1U) - 0.5f);
            v += 0.022f * (valueNoise(fx, fy, 60.0f, 2U) - 0.5f);
            v += 0.018f * (valueNoise(fx, fy, 9.0f, 3U) - 0.5f);
            v += 0.020f * (valueNoise(fx, fy, 2.2f, 4U) - 0.5f);

            // Mineral specks: rare light grains and some darker ones.
            const float s = lattice(x, y, 5U);
            if (s > 0.9965f)
                v += 0.10f + 0.10f * lattice(x, y, 6U);
            else if (s > 0.992f)
                v += 0.035f;
            else if (s < 0.004f)
                v -= 0.04f;

            // Faint cool cast, like dark basalt.
            const auto level = juce::jlimit(0.0f, 1.0f, v);
            const auto r = static_cast<juce::uint8>(juce::roundToInt(255.0f * level * 0.97f));
            const auto gg = static_cast<juce::uint8>(juce::roundToInt(255.0f * level * 0.99f));
            const auto b = static_cast<juce::uint8>(juce::roundToInt(255.0f * juce::jmin(1.0f, level * 1.05f)));
            data.setPixelColour(x, y, Colour(r, gg, b));
        }
    return img;
}

void screw(Graphics& g, Point<float> c, float angle)
{
    juce::DropShadow(juce::Colours::black.withAlpha(0.8f), 6, { 1, 2 }).drawForPath(g, circlePath(c, 13.0f));
    brushedDisc(g, c, 13.0f, 0.45f, 0.35f, -0.8f);
    bevelRing(g, c, 12.5f, 1.5f, 0.5f);
    // Hex socket.
    Path hex;
    hex.addPolygon(c, 6, 5.5f, angle);
    g.setColour(Colour(0xff0b0b0c));
    g.fillPath(hex);
    g.setColour(juce::Colours::white.withAlpha(0.15f));
    g.strokePath(hex, juce::PathStrokeType(0.8f));
}

// An engraved line: a dark cut with a light lower edge.
void engraveRoundedRect(Graphics& g, Rectangle<float> r, float corner)
{
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(r, corner, 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.09f));
    g.drawRoundedRectangle(r.translated(0.0f, 2.0f), corner, 1.2f);
}

// ---- the knob ---------------------------------------------------------------------------------

// Knob travel: 270 degrees from 7:30 to 4:30 o'clock.
float knobAngle(float proportion) { return juce::degreesToRadians(-135.0f + 270.0f * proportion); }

void knobFace(Graphics& g, Point<float> c, float angle)
{
    const float skirt = 44.0f, cap = 32.0f;

    juce::DropShadow(juce::Colours::black.withAlpha(0.85f), 8, { 1, 3 }).drawForPath(g, circlePath(c, skirt));

    // Skirt: black anodised, knurled; the ridges turn with the knob, the light does not.
    {
        juce::ColourGradient grad(Colour(0xff3a3a3d), c.x, c.y - skirt, Colour(0xff0a0a0b), c.x, c.y + skirt, false);
        g.setGradientFill(grad);
        fillCircle(g, c, skirt);

        constexpr int ridges = 72;
        for (int i = 0; i < ridges; ++i)
        {
            const float a = angle + 2 * pi * static_cast<float>(i) / ridges;
            const float light = 0.5f + 0.5f * std::cos(a + 0.8f);
            g.setColour(juce::Colours::white.withAlpha(0.05f + 0.16f * light));
            g.drawLine(juce::Line<float>(polar(c, skirt - 6.0f, a), polar(c, skirt - 0.8f, a)), 1.1f);
            g.setColour(juce::Colours::black.withAlpha(0.5f));
            g.drawLine(juce::Line<float>(polar(c, skirt - 6.0f, a + 0.04f), polar(c, skirt - 0.8f, a + 0.04f)), 0.9f);
        }
        bevelRing(g, c, skirt - 0.6f, 1.2f, 0.35f);

        // The skirt's index mark.
        g.setColour(Colour(0xffe8e6e4));
        g.drawLine(juce::Line<float>(polar(c, cap + 2.5f, angle), polar(c, skirt - 1.5f, angle)), 2.6f);
    }

    // Cap: brushed aluminium with a bevelled edge.
    juce::DropShadow(juce::Colours::black.withAlpha(0.9f), 4, { 0, 1 }).drawForPath(g, circlePath(c, cap));
    brushedDisc(g, c, cap, 0.52f, 0.36f, -0.75f);
    bevelRing(g, c, cap - 0.7f, 1.6f, 0.55f);

    // Pointer: an engraved groove filled with orange.
    const auto inner = polar(c, 9.0f, angle), outer = polar(c, cap - 3.5f, angle);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawLine(juce::Line<float>(inner, outer), 5.2f);
    g.setColour(fuego);
    g.drawLine(juce::Line<float>(inner, outer), 3.4f);
}

Image knobStrip()
{
    const auto frame = Bitmap::Knob::bounds[0];
    const int w = frame.getWidth(), h = frame.getHeight();
    Image img(Image::ARGB, w, h * Bitmap::Frames::knob, true);
    Graphics g(img);
    for (int k = 0; k < Bitmap::Frames::knob; ++k)
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, k * h, w, h);
        g.setOrigin(0, k * h);
        knobFace(g, { w * 0.5f, h * 0.5f }, knobAngle(static_cast<float>(k) / (Bitmap::Frames::knob - 1)));
    }
    return img;
}

// ---- the cabinet selector -----------------------------------------------------------------------

// Pointer angles of the four positions ("1 x 12", "4 x 12", "Bass", "Off"), clockwise from 12.
float selectorAngle(int position) { return juce::degreesToRadians(18.0f + 36.0f * static_cast<float>(position)); }

void selectorFace(Graphics& g, Point<float> c, float angle)
{
    const float base = 40.0f, cap = 24.0f, tip = 58.0f;

    // A pointer fin over a round knurled base: the classic rotary selector.
    Path fin;
    {
        const auto left = polar(c, 24.0f, angle - 0.95f), right = polar(c, 24.0f, angle + 0.95f);
        const auto tipLeft = polar(c, tip, angle - 0.13f), tipRight = polar(c, tip, angle + 0.13f);
        fin.startNewSubPath(left);
        fin.lineTo(tipLeft);
        fin.quadraticTo(polar(c, tip + 4.0f, angle), tipRight);
        fin.lineTo(right);
        fin.closeSubPath();
    }
    Path body = circlePath(c, base);
    body.addPath(fin);

    juce::DropShadow(juce::Colours::black.withAlpha(0.85f), 8, { 1, 3 }).drawForPath(g, body);

    juce::ColourGradient grad(Colour(0xff3a3a3d), c.x, c.y - tip, Colour(0xff0a0a0b), c.x, c.y + tip, false);
    g.setGradientFill(grad);
    g.fillPath(body);

    constexpr int ridges = 64;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = angle + 2 * pi * static_cast<float>(i) / ridges;
        if (std::abs(std::remainder(a - angle, 2 * pi)) < 0.55f)
            continue; // no ridges under the fin
        const float light = 0.5f + 0.5f * std::cos(a + 0.8f);
        g.setColour(juce::Colours::white.withAlpha(0.05f + 0.16f * light));
        g.drawLine(juce::Line<float>(polar(c, base - 5.5f, a), polar(c, base - 0.8f, a)), 1.1f);
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.drawLine(juce::Line<float>(polar(c, base - 5.5f, a + 0.045f), polar(c, base - 0.8f, a + 0.045f)), 0.9f);
    }

    // Fin edge light and its index line.
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.strokePath(fin, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawLine(juce::Line<float>(polar(c, cap + 2.0f, angle), polar(c, tip - 3.0f, angle)), 4.6f);
    g.setColour(Colour(0xffe8e6e4));
    g.drawLine(juce::Line<float>(polar(c, cap + 2.0f, angle), polar(c, tip - 3.0f, angle)), 2.8f);

    juce::DropShadow(juce::Colours::black.withAlpha(0.9f), 4, { 0, 1 }).drawForPath(g, circlePath(c, cap));
    brushedDisc(g, c, cap, 0.52f, 0.36f, -0.75f);
    bevelRing(g, c, cap - 0.7f, 1.5f, 0.55f);

    const auto inner = polar(c, 7.0f, angle), outer = polar(c, cap - 3.5f, angle);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawLine(juce::Line<float>(inner, outer), 5.0f);
    g.setColour(fuego);
    g.drawLine(juce::Line<float>(inner, outer), 3.2f);
}

Point<float> selectorCentreInFrame()
{
    const auto r = Bitmap::Knob::bounds[2];
    return { r.getWidth() * 0.5f, r.getHeight() * 0.5f };
}

Image selectorStrip()
{
    const auto frame = Bitmap::Knob::bounds[2];
    const int w = frame.getWidth(), h = frame.getHeight();
    Image img(Image::ARGB, w, h * Bitmap::Frames::cabSelector, true);
    Graphics g(img);
    for (int k = 0; k < Bitmap::Frames::cabSelector; ++k)
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, k * h, w, h);
        g.setOrigin(0, k * h);
        selectorFace(g, selectorCentreInFrame(), selectorAngle(k));
    }
    return img;
}

// ---- the toggle switch --------------------------------------------------------------------------

void switchFace(Graphics& g, Point<float> pivot, bool up)
{
    // Washer and hex nut.
    juce::DropShadow(juce::Colours::black.withAlpha(0.85f), 6, { 1, 3 }).drawForPath(g, circlePath(pivot, 30.0f));
    brushedDisc(g, pivot, 30.0f, 0.40f, 0.30f, -0.8f);
    bevelRing(g, pivot, 29.4f, 1.3f, 0.5f);

    Path nut;
    nut.addPolygon(pivot, 6, 22.5f, 0.0f);
    juce::DropShadow(juce::Colours::black.withAlpha(0.8f), 3, { 0, 1 }).drawForPath(g, nut);
    for (int i = 0; i < 6; ++i)
    {
        // Each flat lit by how much it faces the upper-left light.
        const float a0 = static_cast<float>(i) * pi / 3.0f, a1 = a0 + pi / 3.0f;
        const float facing = std::cos(0.5f * (a0 + a1) + 0.8f);
        Path facet;
        facet.startNewSubPath(polar(pivot, 22.5f, a0));
        facet.lineTo(polar(pivot, 22.5f, a1));
        facet.lineTo(polar(pivot, 14.5f, a1));
        facet.lineTo(polar(pivot, 14.5f, a0));
        facet.closeSubPath();
        g.setColour(Colour::greyLevel(0.45f + 0.3f * facing));
        g.fillPath(facet);
    }
    brushedDisc(g, pivot, 15.0f, 0.55f, 0.3f, -0.8f);
    g.setColour(Colour(0xff070708));
    fillCircle(g, pivot, 8.0f);

    // The bat lever, foreshortened: it leans toward the viewer from the bushing.
    const float dir = up ? -1.0f : 1.0f;
    const float length = 64.0f;
    const Point<float> tip { pivot.x, pivot.y + dir * length };
    Path lever;
    lever.startNewSubPath(pivot.x - 5.5f, pivot.y);
    lever.lineTo(tip.x - 8.0f, tip.y - dir * 6.0f);
    lever.quadraticTo(tip.x, tip.y + dir * 6.0f, tip.x + 8.0f, tip.y - dir * 6.0f);
    lever.lineTo(pivot.x + 5.5f, pivot.y);
    lever.closeSubPath();

    // Shadow cast down and to the right of the lever.
    {
        Graphics::ScopedSaveState state(g);
        juce::DropShadow(juce::Colours::black.withAlpha(0.75f), 6, { 5, up ? 3 : 4 }).drawForPath(g, lever);
    }

    juce::ColourGradient chrome(Colour(0xff2a2a2c), pivot.x - 8.5f, 0.0f, Colour(0xff2a2a2c), pivot.x + 8.5f, 0.0f,
                                false);
    chrome.addColour(0.22, Colour(0xfff2f2f2));
    chrome.addColour(0.42, Colour(0xffa0a0a4));
    chrome.addColour(0.7, Colour(0xff5a5a5e));
    g.setGradientFill(chrome);
    g.fillPath(lever);

    // Rounded end of the bat.
    const Point<float> end { tip.x, tip.y - dir * 3.0f };
    juce::ColourGradient ball(Colour(0xfff8f8f8), end.x - 3.0f, end.y - 3.0f, Colour(0xff404044), end.x + 7.0f,
                              end.y + 7.0f, true);
    g.setGradientFill(ball);
    g.fillEllipse(end.x - 8.3f, end.y - 6.2f, 16.6f, 12.4f);
}

Image switchStrip()
{
    const auto frame = Bitmap::Switch::bounds;
    const int w = frame.getWidth(), h = frame.getHeight();
    Image img(Image::ARGB, w, h * Bitmap::Frames::bypass, true);
    Graphics g(img);
    for (int k = 0; k < Bitmap::Frames::bypass; ++k)
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, k * h, w, h);
        g.setOrigin(0, k * h);
        switchFace(g, { w * 0.5f, h * 0.5f }, k == 1);
    }
    return img;
}

// ---- the lamp -----------------------------------------------------------------------------------

Point<float> lampCentre()
{
    const auto r = Bitmap::Display::bounds.toFloat();
    return r.getCentre();
}

void lamp(Graphics& g, Point<float> c, bool on)
{
    const float bezelOut = 116.0f, bezelIn = 90.0f;

    if (on)
    {
        // Light spilling onto the panel around the bezel.
        juce::ColourGradient halo(fuego.withAlpha(0.42f), c.x, c.y, fuego.withAlpha(0.0f), c.x + 166.0f, c.y, true);
        halo.addColour(bezelOut / 166.0f, fuego.withAlpha(0.30f));
        halo.addColour(0.85, fuego.withAlpha(0.05f));
        g.setGradientFill(halo);
        fillCircle(g, c, 166.0f);
    }

    juce::DropShadow(juce::Colours::black.withAlpha(0.9f), 14, { 2, 6 }).drawForPath(g, circlePath(c, bezelOut));

    // Polished bezel: a wide ring of brushed metal with a stepped inner edge.
    brushedDisc(g, c, bezelOut, 0.36f, 0.42f, -0.8f);
    bevelRing(g, c, bezelOut - 1.0f, 2.0f, 0.55f);
    {
        juce::ColourGradient step(juce::Colours::black.withAlpha(0.7f), c.x - bezelIn, c.y - bezelIn,
                                  juce::Colours::white.withAlpha(0.5f), c.x + bezelIn, c.y + bezelIn, false);
        g.setGradientFill(step);
        g.drawEllipse(c.x - bezelIn - 5.0f, c.y - bezelIn - 5.0f, 2 * (bezelIn + 5.0f), 2 * (bezelIn + 5.0f), 5.0f);
    }

    // The lens: deep amber glass; lit from behind when on.
    juce::ColourGradient glass = on ? juce::ColourGradient(Colour(0xfffff3d6), c.x, c.y, Colour(0xff8a1c08),
                                                           c.x + bezelIn, c.y, true)
                                    : juce::ColourGradient(Colour(0xff4a1a10), c.x, c.y, Colour(0xff0e0504),
                                                           c.x + bezelIn, c.y, true);
    if (on)
    {
        glass.addColour(0.18, Colour(0xffffd08a));
        glass.addColour(0.45, Colour(0xffff8a3a));
        glass.addColour(0.75, fuego);
    }
    else
    {
        glass.addColour(0.6, Colour(0xff2a0c07));
    }
    g.setGradientFill(glass);
    fillCircle(g, c, bezelIn);

    // Cut facets of the jewel: rings of diamonds catching the light differently.
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(circlePath(c, bezelIn));
        const int rings = 5;
        for (int ring = 0; ring < rings; ++ring)
        {
            const float r0 = bezelIn * static_cast<float>(ring) / rings;
            const float r1 = bezelIn * static_cast<float>(ring + 1) / rings;
            const int count = ring == 0 ? 6 : 6 * (ring + 1);
            for (int i = 0; i < count; ++i)
            {
                const float offset = (ring % 2) * pi / static_cast<float>(count);
                const float a0 = 2 * pi * static_cast<float>(i) / count + offset;
                const float a1 = 2 * pi * static_cast<float>(i + 1) / count + offset;
                const float am = 0.5f * (a0 + a1);
                Path facet;
                facet.startNewSubPath(polar(c, r0, am));
                facet.lineTo(polar(c, 0.5f * (r0 + r1), a0));
                facet.lineTo(polar(c, r1, am));
                facet.lineTo(polar(c, 0.5f * (r0 + r1), a1));
                facet.closeSubPath();
                const float facing = std::cos(am + 0.8f);
                const float n = lattice(ring, i, 17U);
                const auto tint = facing > 0 ? juce::Colours::white : juce::Colours::black;
                const float alpha = (on ? 0.06f : 0.05f) * std::abs(facing) + 0.02f * n;
                g.setColour(tint.withAlpha(alpha));
                g.fillPath(facet);
                g.setColour(juce::Colours::black.withAlpha(on ? 0.07f : 0.12f));
                g.strokePath(facet, juce::PathStrokeType(0.8f));
            }
        }

        // Specular reflection of the room light on the dome.
        juce::ColourGradient spec(juce::Colours::white.withAlpha(on ? 0.30f : 0.34f), c.x - 22.0f, c.y - 60.0f,
                                  juce::Colours::white.withAlpha(0.0f), c.x - 22.0f, c.y - 6.0f, false);
        spec.addColour(0.45, juce::Colours::white.withAlpha(on ? 0.12f : 0.14f));
        g.setGradientFill(spec);
        g.fillEllipse(c.x - 70.0f, c.y - 78.0f, 96.0f, 70.0f);
        // A small sharp glint.
        g.setColour(juce::Colours::white.withAlpha(on ? 0.55f : 0.45f));
        g.fillEllipse(c.x - 50.0f, c.y - 58.0f, 14.0f, 9.0f);
        // Inner shadow at the rim of the lens.
        juce::ColourGradient rim(juce::Colours::black.withAlpha(0.0f), c.x, c.y, juce::Colours::black.withAlpha(0.65f),
                                 c.x + bezelIn, c.y, true);
        rim.addColour(0.8, juce::Colours::black.withAlpha(0.0f));
        g.setGradientFill(rim);
        fillCircle(g, c, bezelIn);
    }
}

// ---- the faceplate ------------------------------------------------------------------------------

// Text heights on the faceplate, in its pixels (twice the editor's base units): the editor shows
// them at half size at Medium and at about a third at Small (460 wide), so nothing printed is below
// 20 units (10 pixels at Medium, 7 at Small).
constexpr float scaleNumberHeight = 24.0f;
constexpr float cabinetNameHeight = 24.0f;
constexpr float labelHeight = 24.0f;
constexpr float smallTextHeight = 21.0f;

void knobScale(Graphics& g, Point<float> c, const std::vector<std::pair<float, juce::String>>& marks, int ticks)
{
    // Tick marks around the knob, with numbers at the marked positions.
    for (int i = 0; i < ticks; ++i)
    {
        const float a = knobAngle(static_cast<float>(i) / static_cast<float>(ticks - 1));
        g.setColour(granite.withAlpha(0.85f));
        g.drawLine(juce::Line<float>(polar(c, 50.0f, a), polar(c, 56.0f, a)), 2.0f);
    }
    // The numbers are 24 units high (12 pixels at the Medium size, 8.5 at Small).
    const auto f = font(Velmor::Fonts::OpenSansSemiBold(), scaleNumberHeight, 0.02f);
    for (const auto& [proportion, text] : marks)
    {
        const auto p = polar(c, 72.0f, knobAngle(proportion));
        // The infinity sign is a small glyph in this face: a larger size matches the digits.
        const auto markFont = text.containsChar(0x221e) ? f.withHeight(f.getHeight() * 1.45f) : f;
        printText(g, text, Rectangle<float>(60.0f, 30.0f).withCentre(p), markFont, granite);
    }
}

Image faceplate()
{
    const int w = Bitmap::faceplateWidth, h = Bitmap::faceplateHeight;
    Image img = stonePanel(w, h);
    Graphics g(img);

    // Darker margins: the panel's edges fall away from the light.
    {
        juce::ColourGradient v(juce::Colours::black.withAlpha(0.0f), w * 0.5f, h * 0.45f,
                               juce::Colours::black.withAlpha(0.45f), 0.0f, 0.0f, true);
        v.addColour(0.7, juce::Colours::black.withAlpha(0.0f));
        g.setGradientFill(v);
        g.fillAll();
    }

    // Machined edge of the plate.
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    g.drawRect(Rectangle<float>(3.0f, 3.0f, w - 6.0f, h - 6.0f), 2.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRect(Rectangle<float>(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)), 3.0f);

    for (auto p : { Point<float>(40.0f, 100.0f), Point<float>(w - 40.0f, 100.0f), Point<float>(40.0f, h - 40.0f),
                    Point<float>(w - 40.0f, h - 40.0f) })
        screw(g, p, 0.3f + 0.01f * p.x);

    // Name plate.
    printText(g, "BASALT", { 0.0f, 150.0f, static_cast<float>(w), 150.0f },
              font(Velmor::Fonts::OpenSansBold(), 132.0f, 0.30f), granite.brighter(0.25f));
    {
        const float y = 320.0f;
        const auto f = font(Velmor::Fonts::OpenSansSemiBold(), 30.0f, 0.75f);
        printText(g, "POWER AMP", { 0.0f, y - 20.0f, static_cast<float>(w), 40.0f }, f, fuego);
        const float half = 0.5f * f.getStringWidthFloat("POWER AMP");
        g.setColour(fuego.withAlpha(0.85f));
        g.fillRect(Rectangle<float>(w * 0.5f - half - 190.0f, y - 1.0f, 160.0f, 2.5f));
        g.fillRect(Rectangle<float>(w * 0.5f + half + 30.0f, y - 1.0f, 160.0f, 2.5f));
    }

    // The control field.
    {
        const Rectangle<float> field(72.0f, 404.0f, w - 144.0f, 406.0f);
        g.setColour(juce::Colours::black.withAlpha(0.22f));
        g.fillRoundedRectangle(field, 26.0f);
        engraveRoundedRect(g, field, 26.0f);
    }

    const auto labelFont = font(Velmor::Fonts::OpenSansBold(), labelHeight, 0.25f);
    const auto smallFont = font(Velmor::Fonts::OpenSansSemiBold(), smallTextHeight, 0.2f);
    const float labelY = 660.0f;

    // Power switch.
    {
        const auto r = Bitmap::Switch::bounds.toFloat();
        printText(g, "ON", Rectangle<float>(80.0f, 22.0f).withCentre({ r.getCentreX(), r.getY() - 12.0f }), smallFont,
                  granite);
        printText(g, "OFF", Rectangle<float>(80.0f, 22.0f).withCentre({ r.getCentreX(), r.getBottom() + 12.0f }),
                  smallFont, granite);
        printText(g, "POWER", Rectangle<float>(160.0f, 28.0f).withCentre({ r.getCentreX(), labelY + 34.0f }),
                  labelFont, granite);
    }

    // Volume and attenuator scales.
    {
        const auto vc = Bitmap::Knob::bounds[0].toFloat().getCentre();
        knobScale(g, vc, { { 0.0f, "0" }, { 0.2f, "2" }, { 0.4f, "4" }, { 0.6f, "6" }, { 0.8f, "8" }, { 1.0f, "10" } },
                  11);
        printText(g, "VOLUME", Rectangle<float>(160.0f, 28.0f).withCentre({ vc.x, labelY + 34.0f }), labelFont,
                  granite);

        const auto ac = Bitmap::Knob::bounds[1].toFloat().getCentre();
        knobScale(g, ac, { { 0.0f, "0" }, { 0.5f, "-6" }, { 0.75f, "-12" }, { 0.9f, "-20" }, { 1.0f, juce::CharPointer_UTF8("-\xe2\x88\x9e") } }, 11);
        printText(g, "ATTEN", Rectangle<float>(160.0f, 28.0f).withCentre({ ac.x, labelY + 34.0f }), labelFont,
                  granite);
    }

    // Cabinet selector: a marker for every position, a leader line to its printed name.
    {
        const auto frame = Bitmap::Knob::bounds[2].toFloat();
        const auto c = frame.getCentre();
        const char* names[] = { "1 x 12", "4 x 12", "Bass", "Off" };
        // As high as the click area over each name (24 units), so the name fills it.
        const auto nameFont = font(Velmor::Fonts::OpenSansSemiBold(), cabinetNameHeight, 0.02f);
        for (int k = 0; k < 4; ++k)
        {
            const auto area = Bitmap::Button::bounds[static_cast<size_t>(k)].toFloat();
            const float a = selectorAngle(k);
            const auto dot = polar(c, 66.0f, a);
            const auto lineStart = polar(c, 72.0f, a);
            const Point<float> lineEnd { area.getX() - 7.0f, area.getCentreY() };
            g.setColour(juce::Colours::black.withAlpha(0.5f));
            g.drawLine(juce::Line<float>(lineStart.translated(0, 1.2f), lineEnd.translated(0, 1.2f)), 1.6f);
            g.setColour(granite.withAlpha(0.55f));
            g.drawLine(juce::Line<float>(lineStart, lineEnd), 1.4f);
            g.setColour(granite);
            fillCircle(g, dot, 3.6f);
            g.setColour(granite);
            fillCircle(g, lineEnd, 2.2f);
            printText(g, names[k], area.withWidth(100.0f), nameFont, granite.brighter(0.15f),
                      juce::Justification::centredLeft);
        }
        printText(g, "CABINET", Rectangle<float>(200.0f, 28.0f).withCentre({ c.x + 30.0f, labelY + 34.0f }),
                  labelFont, granite);
    }

    // Maker's line at the foot of the plate.
    {
        const auto f = font(Velmor::Fonts::OpenSansBold(), 24.0f, 0.5f);
        printText(g, "VELMOR", { 100.0f, 940.0f, 300.0f, 40.0f }, f, granite, juce::Justification::centredLeft);
        g.setColour(fuego);
        g.fillRect(Rectangle<float>(100.0f, 986.0f, 42.0f, 3.0f));
        printText(g, "TUBE POWER AMPLIFIER  /  SPEAKER CABINET", { w - 700.0f, 940.0f, 600.0f, 40.0f },
                  font(Velmor::Fonts::OpenSansSemiBold(), smallTextHeight, 0.28f), granite.withAlpha(0.8f),
                  juce::Justification::centredRight);
    }

    return img;
}

Image lampStrip(const Image& plate)
{
    const auto r = Bitmap::Display::bounds;
    Image img(Image::RGB, r.getWidth(), r.getHeight() * Bitmap::Frames::led, false);
    Graphics g(img);
    for (int k = 0; k < Bitmap::Frames::led; ++k)
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, k * r.getHeight(), r.getWidth(), r.getHeight());
        g.setOrigin(0, k * r.getHeight());
        // The lamp is opaque: each frame carries the panel behind it.
        g.drawImage(plate, 0, 0, r.getWidth(), r.getHeight(), r.getX(), r.getY(), r.getWidth(), r.getHeight());
        g.setOrigin(-r.getX(), -r.getY());
        lamp(g, lampCentre(), k == 1);
    }
    return img;
}

// ---- the about box logo strip --------------------------------------------------------------------

// The maker's mark (a faceted V under a small diamond) builds itself facet by facet, then a glint
// runs across it. Frame 0 is the empty start; frame 36 is the finished mark the box rests on.
Image logoStrip()
{
    constexpr int size = 240, frames = 37;
    Image img(Image::ARGB, size, size * frames, true);
    Graphics g(img);

    const float s = size / 30.0f; // the icon's 30-unit grid
    auto pt = [s](float x, float y) { return Point<float>(x * s, y * s); };
    const std::vector<std::vector<Point<float>>> facets {
        { pt(4, 6), pt(11, 6), pt(15, 25) },    { pt(11, 6), pt(15, 17), pt(15, 25) },
        { pt(26, 6), pt(19, 6), pt(15, 25) },   { pt(19, 6), pt(15, 17), pt(15, 25) },
        { pt(15, 1.5f), pt(17.5f, 4), pt(15, 6.5f), pt(12.5f, 4) },
    };
    const Colour shades[] = { Colour(168, 38, 35), Colour(186, 50, 37), Colour(204, 62, 39), Colour(222, 73, 41),
                              Colour(240, 85, 43) };

    for (int k = 0; k < frames; ++k)
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, k * size, size, size);
        g.setOrigin(0, k * size);

        const float t = static_cast<float>(k) / (frames - 1);
        for (size_t i = 0; i < facets.size(); ++i)
        {
            // Facets arrive one after another over the first 70 % of the run.
            const float start = 0.1f * static_cast<float>(i);
            const float p = juce::jlimit(0.0f, 1.0f, (t - start) / 0.3f);
            if (p <= 0.0f)
                continue;
            Path path;
            path.startNewSubPath(facets[i][0]);
            for (size_t j = 1; j < facets[i].size(); ++j)
                path.lineTo(facets[i][j]);
            path.closeSubPath();

            const float ease = 1.0f - std::pow(1.0f - p, 3.0f);
            const auto centre = path.getBounds().getCentre();
            const float dy = (1.0f - ease) * 40.0f;
            path.applyTransform(juce::AffineTransform::scale(0.6f + 0.4f * ease, 0.6f + 0.4f * ease, centre.x, centre.y)
                                    .translated(0.0f, -dy));
            g.setColour(shades[i].withAlpha(ease));
            g.fillPath(path);
            g.setColour(granite.withAlpha(0.6f * ease));
            g.strokePath(path, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved));
        }

        // A glint sweeping across the finished mark.
        if (t > 0.7f)
        {
            const float p = (t - 0.7f) / 0.3f;
            const float x = -60.0f + p * (size + 120.0f);
            Graphics::ScopedSaveState glint(g);
            Path mark;
            for (const auto& f : facets)
            {
                mark.startNewSubPath(f[0]);
                for (size_t j = 1; j < f.size(); ++j)
                    mark.lineTo(f[j]);
                mark.closeSubPath();
            }
            g.reduceClipRegion(mark);
            juce::ColourGradient band(juce::Colours::white.withAlpha(0.0f), x - 40.0f, 0.0f,
                                      juce::Colours::white.withAlpha(0.0f), x + 40.0f, 0.0f, false);
            band.addColour(0.5, juce::Colours::white.withAlpha(0.55f * (1.0f - p * 0.5f)));
            g.setGradientFill(band);
            g.fillRect(0, 0, size, size);
        }
    }
    return img;
}

bool writePng(const Image& img, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(img, out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: basalt-artwork <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    out.createDirectory();

    const auto plate = faceplate();
    const auto plateWithLamp = [&] {
        Image copy = plate.createCopy();
        Graphics g(copy);
        lamp(g, lampCentre(), false);
        return copy;
    }();

    const std::pair<const char*, Image> images[] = {
        { "background.png", plateWithLamp }, { "bypass.png", switchStrip() },
        { "knob.png", knobStrip() },         { "cabSelector.png", selectorStrip() },
        { "led.png", lampStrip(plate) },     { "logo.png", logoStrip() },
    };

    bool ok = true;
    for (const auto& [name, image] : images)
    {
        const auto file = out.getChildFile(name);
        const bool written = writePng(image, file);
        ok = ok && written;
        std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << " (" << image.getWidth() << " x "
                  << image.getHeight() << ")\n";
    }
    return ok ? 0 : 1;
}
