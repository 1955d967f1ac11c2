#include "velmor/VelmorFonts.h"

#include "VelmorGuiData.h"

namespace Velmor::Fonts
{
juce::Typeface::Ptr OpenSansRegular()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        VelmorGuiData::OpenSansRegular_ttf, static_cast<size_t>(VelmorGuiData::OpenSansRegular_ttfSize));
    return face;
}

juce::Typeface::Ptr OpenSansSemiBold()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        VelmorGuiData::OpenSansSemiBold_ttf, static_cast<size_t>(VelmorGuiData::OpenSansSemiBold_ttfSize));
    return face;
}

juce::Typeface::Ptr OpenSansBold()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        VelmorGuiData::OpenSansBold_ttf, static_cast<size_t>(VelmorGuiData::OpenSansBold_ttfSize));
    return face;
}

juce::Font make(const juce::Typeface::Ptr& face, float height, float extraKerning)
{
    juce::Font font(face);
    font.setHeight(height);
    font.setExtraKerningFactor(extraKerning);
    return font;
}
} // namespace Velmor::Fonts
