/*
 * Shrinks an image region with a separable box filter, and draws through a cached shrunken copy
 * when the screen shows the image small. boxTaps gives, for one axis, the source cells each output
 * cell covers and their weights. areaAverage applies these weights along the rows into a float
 * buffer, then down the columns. draw chooses between plain drawing and the cached copy, and
 * rebuilds the copy when its size, region or image changes.
 */
#include "gui/ScaledImageCache.h"

#include <cmath>
#include <vector>

namespace
{
// For each of `to` output cells along one axis, the source cells it covers and their shares of it.
struct Tap
{
    int index;
    float weight;
};

// Output cell i spans source coordinates i*step to (i+1)*step, and each source cell it overlaps is
// weighted by its overlap over step, so each cell's weights sum to 1. Example: from 5, to 2, step
// 2.5: cell 0 takes cells 0, 1, 2 at 0.4, 0.4, 0.2; cell 1 takes cells 2, 3, 4 at 0.2, 0.4, 0.4.
std::vector<std::vector<Tap>> boxTaps(int from, int to)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    const double step = static_cast<double>(from) / static_cast<double>(to);
    for (int i = 0; i < to; ++i)
    {
        const double a = i * step, b = (i + 1) * step;
        for (int j = static_cast<int>(std::floor(a)); j < from && j < static_cast<int>(std::ceil(b)); ++j)
        {
            const double cover = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
            // Skips cells the span only touches at an edge, which would add nothing.
            if (cover > 0.0)
                taps[static_cast<size_t>(i)].push_back({ j, static_cast<float>(cover / step) });
        }
    }
    return taps;
}
} // namespace

juce::Image ScaledImageCache::areaAverage(const juce::Image& image, juce::Rectangle<int> source, int width, int height)
{
    source = source.getIntersection(image.getBounds());
    // An empty request, or one that would enlarge, returns the clipped region copied at its own
    // size.
    if (source.isEmpty() || width <= 0 || height <= 0 || width > source.getWidth() || height > source.getHeight())
        return image.getClippedImage(source).createCopy();

    // Converting to ARGB lets every pixel be read as a PixelARGB with premultiplied channels, so a
    // transparent pixel adds no colour to the average.
    const auto region = image.getClippedImage(source).convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData in(region, juce::Image::BitmapData::readOnly);
    const int sw = source.getWidth(), sh = source.getHeight();

    // Rows first: every source row reduced to `width` cells, four premultiplied channels each.
    const auto across = boxTaps(sw, width);
    // The row pass fills this buffer: sh rows of width cells, each holding alpha, red, green, blue
    // as floats. The column pass reads it back.
    std::vector<float> rows(static_cast<size_t>(sh) * static_cast<size_t>(width) * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            for (const auto& tap : across[static_cast<size_t>(x)])
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*>(in.getPixelPointer(tap.index, y));
                sum[0] += tap.weight * p->getAlpha();
                sum[1] += tap.weight * p->getRed();
                sum[2] += tap.weight * p->getGreen();
                sum[3] += tap.weight * p->getBlue();
            }
            std::copy(sum, sum + 4, rows.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
        }

    // Then the columns.
    const auto down = boxTaps(sh, height);
    juce::Image result(juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData out(result, juce::Image::BitmapData::writeOnly);
    const auto channel = [](float v) { return static_cast<juce::uint8>(juce::jlimit(0, 255, juce::roundToInt(v))); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            for (const auto& tap : down[static_cast<size_t>(y)])
            {
                const auto* cell = &rows[(static_cast<size_t>(tap.index) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += tap.weight * cell[c];
            }
            auto* p = reinterpret_cast<juce::PixelARGB*>(out.getPixelPointer(x, y));
            // Premultiplied in, premultiplied out: no channel may exceed the alpha.
            const auto alpha = channel(sum[0]);
            p->setARGB(alpha, std::min(alpha, channel(sum[1])), std::min(alpha, channel(sum[2])),
                       std::min(alpha, channel(sum[3])));
        }
    return result;
}

void ScaledImageCache::draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
                            juce::Rectangle<int> destination)
{
    if (! image.isValid() || source.isEmpty() || destination.isEmpty())
        return;

    // This is screen pixels per image pixel: the context's physical scale times destination width
    // over source width. A physical scale of 0.5 with equal widths gives 0.5, which takes the
    // averaged path.
    const auto screenScale = g.getInternalContext().getPhysicalPixelScaleFactor()
                             * static_cast<float>(destination.getWidth()) / static_cast<float>(source.getWidth());
    // A NaN or non-positive ratio, or one at or above filterBelow, is drawn directly and left to
    // the renderer.
    if (! (screenScale < filterBelow) || screenScale <= 0.0f)
    {
        g.drawImage(image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                    source.getX(), source.getY(), source.getWidth(), source.getHeight());
        return;
    }

    // The copy is sized in screen pixels, at least 1 x 1. A region 340 pixels wide at 0.5 becomes
    // 170 wide.
    const int w = juce::jmax(1, juce::roundToInt(static_cast<float>(source.getWidth()) * screenScale));
    const int h = juce::jmax(1, juce::roundToInt(static_cast<float>(source.getHeight()) * screenScale));
    // The copy is rebuilt only when the size, region or image differs from the last build, so
    // repeated paints at one scale reuse it.
    if (cached.getWidth() != w || cached.getHeight() != h || cachedSource != source || cachedFrom != image)
    {
        cached = areaAverage(image, source, w, h);
        cachedFrom = image;
        cachedSource = source;
    }
    g.drawImage(cached, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(), 0, 0,
                cached.getWidth(), cached.getHeight());
}
