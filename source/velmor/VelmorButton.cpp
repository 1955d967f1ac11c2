/*
 * Turns the SVG documents embedded in VelmorGuiData into button images: VELMOR_SVG pastes an asset
 * name into its data and size members, drawableFromSvg parses one document, install parses six and
 * hands them to the button, and installSame repeats the off-state three for the on state. Each
 * button constructor only chooses its asset names.
 */
#include "velmor/VelmorButton.h"

#include "VelmorGuiData.h"

namespace Velmor::Button
{
std::unique_ptr<juce::Drawable> drawableFromSvg(const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    // The size bounds the read, so the data need not end in a zero byte; text that is not XML
    // gives null.
    if (auto xml = juce::parseXML(juce::String::fromUTF8(data, size)))
        return juce::Drawable::createFromSVG(*xml);

    return nullptr;
}

namespace
{
struct Svg
{
    const char* data;
    int size;
};

#define VELMOR_SVG(name) Svg { VelmorGuiData::name##_svg, VelmorGuiData::name##_svgSize }

// Installs the six state images; there are no disabled images.
void install(juce::DrawableButton& button, Svg normal, Svg over, Svg down, Svg normalOn, Svg overOn, Svg downOn)
{
    auto n = drawableFromSvg(normal.data, normal.size);
    auto o = drawableFromSvg(over.data, over.size);
    auto d = drawableFromSvg(down.data, down.size);
    auto nOn = drawableFromSvg(normalOn.data, normalOn.size);
    auto oOn = drawableFromSvg(overOn.data, overOn.size);
    auto dOn = drawableFromSvg(downOn.data, downOn.size);
    // The disabled slots get null; a document that failed to parse also leaves its slot null.
    button.setImages(n.get(), o.get(), d.get(), nullptr, nOn.get(), oOn.get(), dOn.get(), nullptr);
}

void installSame(juce::DrawableButton& button, Svg normal, Svg over, Svg down)
{
    install(button, normal, over, down, normal, over, down);
}
} // namespace

Logo::Logo() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    installSame(*this, VELMOR_SVG(logo_normal), VELMOR_SVG(logo_over), VELMOR_SVG(logo_down));
}

Hamburger::Hamburger() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    installSame(*this, VELMOR_SVG(hamburger_normal), VELMOR_SVG(hamburger_over), VELMOR_SVG(hamburger_down));
}

Prev::Prev() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    installSame(*this, VELMOR_SVG(prev_normal), VELMOR_SVG(prev_over), VELMOR_SVG(prev_down));
}

Next::Next() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    installSame(*this, VELMOR_SVG(next_normal), VELMOR_SVG(next_over), VELMOR_SVG(next_down));
}

Copy::Copy() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    // Off shows the next arrow with the copy down image, on shows the whole prev set.
    install(*this, VELMOR_SVG(next_normal), VELMOR_SVG(next_over), VELMOR_SVG(copy_down), VELMOR_SVG(prev_normal),
            VELMOR_SVG(prev_over), VELMOR_SVG(prev_down));
}

Gear::Gear() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    installSame(*this, VELMOR_SVG(gear_normal), VELMOR_SVG(gear_over), VELMOR_SVG(gear_down));
}

#undef VELMOR_SVG
} // namespace Velmor::Button
