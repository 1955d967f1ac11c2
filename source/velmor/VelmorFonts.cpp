#include "velmor/VelmorFonts.h"

#include "VelmorGuiData.h"

#include <juce_events/juce_events.h>

namespace Velmor::Fonts
{
namespace
{
juce::Typeface::Ptr load(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}

// The three faces, made once and released when the framework shuts down, together with the glyphs
// the typefaces cache (so nothing of them outlives the framework).
class FaceSet : public juce::DeletedAtShutdown
{
public:
    FaceSet()
        : regular(load(VelmorGuiData::OpenSansRegular_ttf, VelmorGuiData::OpenSansRegular_ttfSize)),
          semiBold(load(VelmorGuiData::OpenSansSemiBold_ttf, VelmorGuiData::OpenSansSemiBold_ttfSize)),
          bold(load(VelmorGuiData::OpenSansBold_ttf, VelmorGuiData::OpenSansBold_ttfSize))
    {
    }

    ~FaceSet() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr regular, semiBold, bold;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(FaceSet)
};

JUCE_IMPLEMENT_SINGLETON(FaceSet)
} // namespace

juce::Typeface::Ptr OpenSansRegular() { return FaceSet::getInstance()->regular; }
juce::Typeface::Ptr OpenSansSemiBold() { return FaceSet::getInstance()->semiBold; }
juce::Typeface::Ptr OpenSansBold() { return FaceSet::getInstance()->bold; }

juce::Font make(const juce::Typeface::Ptr& face, float height, float extraKerning)
{
    juce::Font font(face);
    font.setHeight(height);
    font.setExtraKerningFactor(extraKerning);
    return font;
}
} // namespace Velmor::Fonts
