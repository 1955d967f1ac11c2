// libFuzzer target: arbitrary bytes as a host state blob (full and current-program), as the XML
// text inside such a blob, and as the contents of a preset file. After every load the model must
// still be whole: a valid program and pages, finite normalised values, parameters in range, and
// processing resumed. What was loaded must save and load back to the same model.

#include "FuzzModel.h"

namespace
{
using namespace BasaltFuzz;

Processor* processor = nullptr;

struct Snapshot
{
    int program = 0;
    std::array<ProgramSlot, Processor::numProgramSlots> slots;
};

Snapshot snapshot(Processor& p)
{
    return { p.getCurrentProgram(), p.slots };
}

// Saving what was loaded and loading it back changes nothing beyond the five decimals of the
// document's numbers (and a fractional choice, which is saved as the choice it selects).
void checkStateRoundTrip(Processor& p)
{
    const auto before = snapshot(p);
    juce::MemoryBlock state;
    p.getStateInformation(state);
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    require(p.lastStateDocument != nullptr, "own state refused");
    checkModel(p);

    require(p.getCurrentProgram() == before.program, "round trip: program");
    for (size_t s = 0; s < before.slots.size(); ++s)
    {
        const auto& a = before.slots[s];
        const auto& b = p.slots[s];
        require(a.activePage == b.activePage, "round trip: page");
        for (int page = 0; page < ProgramSlot::numPages; ++page)
        {
            require(a.presetPath[static_cast<size_t>(page)] == b.presetPath[static_cast<size_t>(page)],
                    "round trip: preset path");
            for (const auto& info : p.getParameterInfos())
            {
                const auto va = a.pageValues[page][info.index];
                const auto vb = b.pageValues[page][info.index];
                if (info.isChoice) // a fractional choice is saved as the choice it selects
                    require(juce::roundToInt(va * static_cast<float>(info.maxValue))
                                == juce::roundToInt(vb * static_cast<float>(info.maxValue)),
                            "round trip: choice");
                else
                    require(std::abs(va - vb) <= 0.000006f, "round trip: value");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    processor = new Processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > Processor::maxDocumentBytes + 64)
        return -1; // beyond what any reader accepts; not worth the fuzzer's time

    auto& p = *processor;
    p.initDefaultPreset();
    p.uiScale = 1.0f;
    p.settingsPageVisible = false;

    const auto numBytes = static_cast<int>(size);

    // The bytes as a host hands them over.
    p.setStateInformation(data, numBytes);
    checkModel(p);
    p.setCurrentProgramStateInformation(data, numBytes);
    checkModel(p);

    // The bytes as the document text inside a well-framed blob.
    const auto framed = framedAsState(data, size);
    p.setStateInformation(framed.getData(), static_cast<int>(framed.getSize()));
    checkModel(p);
    p.setCurrentProgramStateInformation(framed.getData(), static_cast<int>(framed.getSize()));
    checkModel(p);

    // The bytes as a preset file's contents.
    if (auto document = Processor::parseDocumentText(data, size))
    {
        p.readPreset(document.get(), true);
        checkModel(p);
        p.comparePreset(document.get());
    }

    checkStateRoundTrip(p);
    return 0;
}
