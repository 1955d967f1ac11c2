// Writes the factory preset sets of Basalt Power Amp through the plug-in's own preset writer:
//   basalt-make-presets <presets folder>          writes <folder>/Ver.1.0.0 and <folder>/All
//   basalt-make-presets --check <presets folder>  compares the folder with what would be written
//   basalt-make-presets --locations               prints where the plug-in looks for the factory
//                                                 presets and the user manual (two lines)
//
// "Ver.1.0.0" is the set of this version, which the editor copies into a user's preset folder
// once; "All" holds the presets of every version so far, copied while a user has no preset folder.
// Each preset is set on a fresh processor through its parameters and written with
// writePreset(true), exactly as "Save Preset" writes it.

#include "plugin/PluginProcessor.h"
#include "velmor/VelmorCore.h"

#include <iostream>
#include <map>

namespace
{
struct FactoryPreset
{
    const char* folder; // empty for the top level
    const char* name;
    int boost;          // "inputBoostType": 0 OFF, 1 +6 dB, 2 +12 dB, 3 +24 dB
    float volume;       // knob 0..1 (0..10 on the faceplate)
    float atten;        // linear attenuation depth: 0.5 is -6 dB, 0.75 -12 dB, 0.9 -20 dB
    int cab;            // "cabType": 0 "1 x 12", 1 "4 x 12", 2 "Bass", 3 "Off"
    int oversampling;   // 0 1x, 1 2x, 2 4x, 3 8x
};

// Tuned on renders of a DI guitar riff and a DI bass line (peaks at -12 dBFS) through the power amp
// and the cabinet: boost and volume set the drive (the tubes break up once the drive's peaks pass
// about -7 dBFS), the attenuator then brings every driven preset to about -24 dBFS RMS, so that
// stepping through them does not jump in level; the clean ones stay a little lower, the bedroom
// ones about 12 dB lower (presets/README.md has the measured levels).
const FactoryPreset factoryPresets[] = {
    // The plug-in's own start values: every program starts with the name "PA 4x12.vbpap", and a
    // preset name the list cannot find is shown as Init.
    { "", "Init", 0, 0.483f, 0.0f, 1, 0 },
    { "", "PA 4x12", 0, 0.483f, 0.0f, 1, 0 },

    { "Clean", "Clean Headroom 1x12", 0, 0.60f, 0.0f, 0, 1 },
    { "Clean", "Clean Headroom 4x12", 0, 0.50f, 0.0f, 1, 1 },
    { "Clean", "Edge of Breakup", 1, 0.55f, 0.0f, 0, 2 },

    { "Crunch", "Crunch 1x12", 2, 0.45f, 0.29f, 0, 2 },
    { "Crunch", "Crunch 4x12", 2, 0.50f, 0.66f, 1, 2 },
    { "Crunch", "Blues Push", 1, 0.80f, 0.19f, 0, 2 },

    { "Cranked", "Cranked 4x12", 2, 0.85f, 0.81f, 1, 3 },
    { "Cranked", "Lead Sustain", 3, 0.60f, 0.74f, 0, 3 },
    { "Cranked", "Full Saturation", 3, 0.95f, 0.90f, 1, 3 },

    { "Bass", "Bass Clean", 0, 0.45f, 0.49f, 2, 1 },
    { "Bass", "Bass Grind", 2, 0.50f, 0.87f, 2, 2 },

    { "Bedroom", "Bedroom Crunch", 2, 0.50f, 0.92f, 1, 2 },
    { "Bedroom", "Bedroom Cranked", 2, 0.85f, 0.95f, 1, 3 },

    { "Utility", "Power Amp Only", 0, 0.483f, 0.0f, 3, 1 },
    { "Utility", "Power Amp Only Cranked", 2, 0.85f, 0.76f, 3, 3 },
};

// The sets and, for each, its files as the plug-in writes them (relative path to text).
std::map<juce::String, juce::String> render()
{
    std::map<juce::String, juce::String> files;
    const juce::String sets[] = { Velmor::factorySetName, Velmor::factoryFallbackSetName };

    for (const auto& preset : factoryPresets)
    {
        BasaltPowerAmpAudioProcessor processor;
        auto set = [&processor](int index, float normalised) {
            processor.getParameterObject(index)->setValueNotifyingHost(normalised);
        };
        set(BasaltPowerAmpAudioProcessor::onBypassIndex, 1.0f);
        set(BasaltPowerAmpAudioProcessor::inputBoostTypeIndex, processor.inputBoostTypeParameter->convertTo0to1(static_cast<float>(preset.boost)));
        set(BasaltPowerAmpAudioProcessor::volumeIndex, preset.volume);
        set(BasaltPowerAmpAudioProcessor::attenIndex, preset.atten);
        set(BasaltPowerAmpAudioProcessor::cabTypeIndex, processor.cabTypeParameter->convertTo0to1(static_cast<float>(preset.cab)));
        set(BasaltPowerAmpAudioProcessor::oversamplingIndex, processor.oversamplingParameter->convertTo0to1(static_cast<float>(preset.oversampling)));

        const auto text = processor.writePreset(true).toString();
        const auto fileName = juce::String(preset.name) + "." + Velmor::PowerAmp::Basalt::extension;
        for (const auto& setName : sets)
        {
            auto path = setName + "/";
            if (juce::String(preset.folder).isNotEmpty())
                path += juce::String(preset.folder) + "/";
            files[path + fileName] = text;
        }
    }
    return files;
}

bool check(const juce::File& folder, const std::map<juce::String, juce::String>& files)
{
    bool ok = true;
    for (const auto& [path, text] : files)
    {
        const auto file = folder.getChildFile(path);
        if (! file.existsAsFile() || file.loadFileAsString() != text)
        {
            std::cerr << "differs or missing: " << file.getFullPathName() << "\n";
            ok = false;
        }
    }

    const juce::String sets[] = { Velmor::factorySetName, Velmor::factoryFallbackSetName };
    for (const auto& setName : sets)
        for (const auto& file : folder.getChildFile(setName).findChildFiles(juce::File::findFiles, true))
            if (files.count(file.getRelativePathFrom(folder)) == 0)
            {
                std::cerr << "not written by the generator: " << file.getFullPathName() << "\n";
                ok = false;
            }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && juce::String(argv[1]) == "--locations")
    {
        // The installer places the sets and the manual exactly here.
        std::cout << Velmor::Directory::factoryPresets().getFullPathName() << "\n"
                  << Velmor::Directory::manual().getFullPathName() << "\n";
        return 0;
    }

    const bool checking = argc == 3 && juce::String(argv[1]) == "--check";
    if (argc != 2 && ! checking)
    {
        std::cerr << "usage: basalt-make-presets [--check] <presets folder> | --locations\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[checking ? 2 : 1]);
    const auto files = render();

    if (checking)
    {
        const bool ok = check(folder, files);
        std::cout << (ok ? "factory presets match the generator\n" : "factory presets differ from the generator\n");
        return ok ? 0 : 1;
    }

    for (const auto& [path, text] : files)
    {
        const auto file = folder.getChildFile(path);
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText(text, false, false, nullptr))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << "\n";
    }
    return 0;
}
