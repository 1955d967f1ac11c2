// Renders a signal through the tube power stage (BasaltAllStages) at 1x, 2x, 4x and 8x, mono and
// stereo (identical and different channels), for comparing two builds sample by sample
// (bench/identity/compare_builds.py runs it with the same input for both builds).
//
//     basalt-chain-render IN.f32 DRIVE OUT_PREFIX
//
// IN.f32: raw 32-bit float mono samples at 48 kHz. DRIVE: gain applied to them (volts at the
// phase inverter's grid per unit of input). Writes OUT_PREFIX-<factor>-<mode>.f32, raw floats,
// stereo interleaved, for mode mono, same (right = left) and diff (right = the input backwards,
// times 0.7). The chain is rebuilt and settled on 0.35 s of silence as the power amp does, then fed
// in blocks of varying size (512, 64, 1, 333, 7, ...).

#include "data/TubeTables.h"
#include "dsp/poweramp/BasaltAllStages.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace
{
std::vector<float> readRaw(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<float> x;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        x.push_back(v);
    return x;
}

void writeRaw(const std::string& path, const std::vector<float>& x)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(float)));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: basalt-chain-render IN.f32 DRIVE OUT_PREFIX\n";
        return 2;
    }
#if defined(__SSE2__)
    // As on the audio thread: denormals flushed to zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    const float rate = 48000.0f;
    const float drive = std::strtof(argv[2], nullptr);
    const auto source = readRaw(argv[1]);
    const int length = static_cast<int>(source.size());
    const int blocks[] = { 512, 64, 1, 333, 7 };
    const char* modes[] = { "mono", "same", "diff" };

    for (int index = 0; index < 4; ++index)
        for (int mode = 0; mode < 3; ++mode)
        {
            auto chain = std::make_unique<BasaltAllStages>();
            chain->installTubeTables(tablePhaseInverterData, tablePowerTubeData);
            chain->setSampleRate(rate);
            chain->setNumOfOversampling(index);
            chain->recalcOversamplingCoeffs();
            for (int i = 0; i < static_cast<int>(0.35f * rate); ++i)
            {
                double l = 0.0, r = 0.0;
                chain->dummyProcess(l, r);
            }

            std::vector<float> left(source.size()), right(source.size());
            for (int n = 0; n < length; ++n)
            {
                left[static_cast<size_t>(n)] = drive * source[static_cast<size_t>(n)];
                right[static_cast<size_t>(n)] = mode == 2 ? 0.7f * drive * source[static_cast<size_t>(length - 1 - n)]
                                                          : left[static_cast<size_t>(n)];
            }
            int pos = 0;
            for (int b = 0; pos < length; ++b)
            {
                const int count = std::min(blocks[b % 5], length - pos);
                if (mode == 0)
                    chain->process(left.data() + pos, count);
                else
                    chain->process(left.data() + pos, right.data() + pos, count);
                pos += count;
            }

            std::vector<float> out;
            out.reserve(source.size() * 2);
            for (int n = 0; n < length; ++n)
            {
                out.push_back(left[static_cast<size_t>(n)]);
                if (mode != 0)
                    out.push_back(right[static_cast<size_t>(n)]);
            }
            writeRaw(std::string(argv[3]) + "-" + std::to_string(1 << index) + "x-" + modes[mode] + ".f32", out);
        }
    return 0;
}
