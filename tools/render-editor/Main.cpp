// Renders the editor into PNG files at the preset menu's window sizes, without a display:
//   basalt-render-editor <output folder> [--off] [factor...]
// Writes editor-<width>x<height>.png for each size factor of the base size 650 x 530 (default: the
// preset menu's sizes 0.7071, 1, 1.4142 and 2). With --off the plug-in is switched off first
// (switch down, lamp dark) and the files are named editor-off-<width>x<height>.png.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: basalt-render-editor <output folder> [width...]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    out.createDirectory();

    std::vector<double> factors;
    bool off = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--off")
            off = true;
        else
            factors.push_back(arg.getDoubleValue());
    }
    if (factors.empty())
        factors = { 0.7071, 1.0, 1.4142, 2.0 };

    bool ok = true;
    BasaltPowerAmpAudioProcessor processor;
    if (off)
        processor.onBypassParameter->setValueNotifyingHost(0.0f);
    for (const double factor : factors)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        editor->setSize(juce::roundToInt(650 * factor), juce::roundToInt(530 * factor));
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);

        const auto file = out.getChildFile(juce::String(off ? "editor-off-" : "editor-") + juce::String(editor->getWidth()) + "x"
                                           + juce::String(editor->getHeight()) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat png;
        const bool written = stream.openedOk() && png.writeImageToStream(image, stream);
        ok = ok && written;
        std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
    }
    return ok ? 0 : 1;
}
