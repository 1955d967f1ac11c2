// basalt-host: loads a plug-in bundle (VST3 or LV2) through JUCE's hosting and either describes it
// or runs an audio file through it, the way a host does.
//
//   basalt-host info    BUNDLE
//   basalt-host process BUNDLE IN.wav OUT.wav [--block N] [--set NAME=VALUE]...
//   basalt-host state   BUNDLE [--block N] [--program P] [--set NAME=VALUE]...
//   basalt-host lv2-list [FOLDER]
//   basalt-host vst3-list [FOLDER]
//
// A bundle is loaded with exactly the plug-in it holds: a VST3 bundle by its path, an LV2 bundle by
// the plug-in URI its manifest.ttl declares.
//
// "info" prints one "key: value" line per fact, in a stable order, for scripts to read.
// "process" sets the named parameters (normalised values 0..1) through the hosted parameter
// objects, prepares the plug-in at the file's rate and writes a 32-bit float WAV file.
// "state" takes the --program and --set steps in the order given on a first instance, saves its
// state as a host saves a project, restores it into a second, fresh instance and prints both:
// "A ..." and "B ..." lines with the current program, every parameter and the plug-in's own
// state document as each instance saves it afterwards.
// "lv2-list" prints every LV2 plug-in JUCE's LV2 host lists once FOLDER is added to its world, in
// the host's order; "vst3-list" the VST3 bundles JUCE's VST3 scan finds in FOLDER. Without a
// FOLDER both scan the format's default folders, as a host's plug-in scan does.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "basalt-host: " << message << std::endl;
    return 1;
}

struct LoadedPlugin
{
    juce::String formatName;
    juce::File bundle;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The LV2 side of finding a bundle's plug-in.
//
// JUCE's LV2 hosting keeps one lilv world per format object. It loads ~/.lv2 and the system's LV2
// folders when it is created, and searchPathsForPlugins() adds the folders it is given but then
// returns every plug-in of that world, whatever folder it came from, sorted by URI; LV2_PATH is not
// read. A plug-in is identified by its URI only. So the bundle's own manifest decides which URI to
// ask for, and a second copy of that URI elsewhere in the world must not be taken for this one:
// lilv keeps the copy it loaded first.
namespace Lv2
{
struct World
{
    LilvWorld* world = lilv_world_new();
    ~World() { lilv_world_free(world); }
    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

struct Node
{
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

juce::String bundleUri(const juce::File& bundle)
{
    return juce::File::addTrailingSeparator(bundle.getFullPathName());
}

// The folder a plug-in's bundle URI names.
juce::File bundleFolder(const LilvPlugin* plugin)
{
    const auto* uri = lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
    char* path = lilv_file_uri_parse(uri, nullptr);
    const juce::File folder(juce::String::fromUTF8(path != nullptr ? path : ""));
    lilv_free(path);
    return folder;
}

// Two names of one folder: trailing separators, "..", symbolic links.
bool sameFolder(const juce::File& a, const juce::File& b)
{
    const auto canonical = [](const juce::File& f) {
        char* resolved = ::realpath(f.getFullPathName().toRawUTF8(), nullptr);
        const auto path = resolved != nullptr ? juce::String::fromUTF8(resolved) : f.getFullPathName();
        std::free(resolved);
        return path;
    };
    return canonical(a) == canonical(b);
}

// The URIs of the plug-ins the bundle's manifest.ttl declares, read in a world that holds this
// bundle alone.
juce::StringArray declaredPlugins(const juce::File& bundle)
{
    World w;
    const Node uri(lilv_new_file_uri(w.world, nullptr, bundleUri(bundle).toRawUTF8()));
    lilv_world_load_bundle(w.world, uri.node);

    juce::StringArray uris;
    const auto* plugins = lilv_world_get_all_plugins(w.world);
    LILV_FOREACH(plugins, i, plugins)
        uris.add(juce::String::fromUTF8(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(plugins, i)))));
    return uris;
}

// Where the plug-in with this URI comes from in a world loaded from the given folders, the way
// JUCE's host loads its own; no file when none of them has it.
juce::File installedCopy(const juce::FileSearchPath& folders, const juce::String& pluginUri)
{
    World w;
    const Node path(lilv_new_string(w.world, folders.toStringWithSeparator(":").toRawUTF8()));
    lilv_world_set_option(w.world, LILV_OPTION_LV2_PATH, path.node);
    lilv_world_load_all(w.world);

    const Node uri(lilv_new_uri(w.world, pluginUri.toRawUTF8()));
    if (const auto* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri.node))
        return bundleFolder(plugin);
    return {};
}

// The description of the one plug-in the bundle declares, as JUCE's host lists it.
juce::Result describe(juce::AudioPluginFormat& format, const juce::File& bundle, juce::PluginDescription& out)
{
    if (!bundle.isDirectory())
        return juce::Result::fail(bundle.getFullPathName() + " is not an LV2 bundle (a folder)");
    if (!bundle.getChildFile("manifest.ttl").existsAsFile())
        return juce::Result::fail("no LV2 plug-in in " + bundle.getFullPathName() + ": it has no manifest.ttl");

    const auto uris = declaredPlugins(bundle);
    if (uris.isEmpty())
        return juce::Result::fail("no LV2 plug-in in " + bundle.getFullPathName() + ": its manifest.ttl declares none");
    if (uris.size() > 1)
        return juce::Result::fail(bundle.getFullPathName() + " declares " + juce::String(uris.size())
                                  + " plug-ins (" + uris.joinIntoString(", ") + "); give a bundle of one");
    const auto& uri = uris[0];

    // Already in the host's world (the bundle is in ~/.lv2 or a system folder): the copy the host
    // loaded first must be this bundle. Otherwise the bundle's folder is added to the world, and a
    // copy elsewhere would still win.
    const auto defaults = format.getDefaultLocationsToSearch();
    auto installed = installedCopy(defaults, uri);
    if (installed == juce::File())
    {
        format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
        auto searched = defaults;
        searched.addIfNotAlreadyThere(bundle.getParentDirectory());
        installed = installedCopy(searched, uri);
    }
    if (installed != juce::File() && !sameFolder(installed, bundle))
        return juce::Result::fail(uri + " is also installed in " + installed.getFullPathName()
                                  + ", and the LV2 host loads that copy instead of " + bundle.getFullPathName()
                                  + "; remove one of them or give that bundle");

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, uri);
    for (auto* candidate : found)
    {
        if (candidate->fileOrIdentifier == uri)
        {
            out = *candidate;
            return juce::Result::ok();
        }
    }
    return juce::Result::fail("the LV2 host does not list " + uri + " declared by " + bundle.getFullPathName());
}
} // namespace Lv2

// Finds the plug-in inside a bundle and instantiates it. VST3 bundles are addressed by path; an
// LV2 bundle by the URI its manifest declares.
juce::Result load(juce::AudioPluginFormatManager& formats, const juce::File& bundle, double rate, int block,
                  LoadedPlugin& out)
{
    if (!bundle.exists())
        return juce::Result::fail("no bundle at " + bundle.getFullPathName());

    const auto extension = bundle.getFileExtension().toLowerCase();
    const auto wanted = extension == ".vst3" ? juce::String("VST3") : extension == ".lv2" ? juce::String("LV2") : juce::String();
    if (wanted.isEmpty())
        return juce::Result::fail(bundle.getFullPathName() + " is neither a .vst3 nor an .lv2 bundle");

    juce::AudioPluginFormat* format = nullptr;
    for (auto* candidate : formats.getFormats())
        if (candidate->getName() == wanted)
            format = candidate;
    if (format == nullptr)
        return juce::Result::fail("this host was built without " + wanted + " support");

    if (wanted == "VST3")
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, bundle.getFullPathName());
        if (found.isEmpty())
            return juce::Result::fail("no plug-in found in " + bundle.getFullPathName());
        out.description = *found.getFirst();
    }
    else if (auto described = Lv2::describe(*format, bundle, out.description); described.failed())
    {
        return described;
    }

    out.formatName = wanted;
    out.bundle = bundle;
    juce::String error;
    out.instance = formats.createPluginInstance(out.description, rate, block, error);
    if (out.instance == nullptr)
        return juce::Result::fail("cannot instantiate " + out.description.name + ": " + error);

    return juce::Result::ok();
}

juce::String layoutName(const juce::AudioChannelSet& set)
{
    if (set == juce::AudioChannelSet::disabled())
        return "none";
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    return set.getDescription();
}

int info(LoadedPlugin& plugin)
{
    auto& p = *plugin.instance;
    const auto& d = plugin.description;

    std::cout << "format: " << plugin.formatName << "\n"
              << "name: " << d.name << "\n"
              << "manufacturer: " << d.manufacturerName << "\n"
              << "version: " << d.version << "\n"
              << "category: " << d.category << "\n"
              << "identifier: " << d.fileOrIdentifier << "\n"
              << "bundle: " << plugin.bundle.getFullPathName() << "\n"
              << "is-instrument: " << (d.isInstrument ? "yes" : "no") << "\n"
              << "accepts-midi: " << (p.acceptsMidi() ? "yes" : "no") << "\n"
              << "produces-midi: " << (p.producesMidi() ? "yes" : "no") << "\n"
              << "latency: " << p.getLatencySamples() << "\n"
              << "tail: " << p.getTailLengthSeconds() << "\n"
              << "input-buses: " << p.getBusCount(true) << "\n"
              << "output-buses: " << p.getBusCount(false) << "\n";

    const auto& parameters = p.getParameters();
    std::cout << "parameters: " << parameters.size() << "\n";
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        juce::String id;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            id = hosted->getParameterID();
        std::cout << "parameter " << i << ": id=" << id << " name=" << parameter->getName(256)
                  << " default=" << juce::String(parameter->getDefaultValue(), 6)
                  << " value=" << juce::String(parameter->getValue(), 6)
                  << " text=" << parameter->getCurrentValueAsText() << "\n";
    }

    std::cout << "programs: " << p.getNumPrograms() << "\n";
    for (int i = 0; i < p.getNumPrograms(); ++i)
        std::cout << "program " << i << ": " << p.getProgramName(i) << "\n";

    const std::pair<juce::AudioChannelSet, juce::AudioChannelSet> layouts[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
    };
    for (const auto& [in, out] : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(in);
        layout.outputBuses.add(out);
        std::cout << "layout " << layoutName(in) << "/" << layoutName(out) << ": "
                  << (p.checkBusesLayoutSupported(layout) ? "yes" : "no") << "\n";
    }
    return 0;
}

int process(LoadedPlugin& plugin, const juce::File& inFile, const juce::File& outFile, int block,
            const std::map<juce::String, float>& settings)
{
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(audioFormats.createReaderFor(inFile));
    if (reader == nullptr)
        return fail("cannot read " + inFile.getFullPathName());

    const int channels = static_cast<int>(reader->numChannels);
    if (channels < 1 || channels > 2)
        return fail("only mono and stereo files are supported");

    auto& p = *plugin.instance;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!p.setBusesLayout(layout))
        return fail("the plug-in refuses the " + layoutName(set) + " layout");

    for (const auto& [parameterName, value] : settings)
    {
        bool matched = false;
        for (auto* parameter : p.getParameters())
        {
            if (parameter->getName(256) == parameterName)
            {
                parameter->setValueNotifyingHost(value);
                matched = true;
            }
        }
        if (!matched)
            return fail("no parameter named " + parameterName);
    }

    const auto rate = reader->sampleRate;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);

    const auto length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> audio(channels, length);
    reader->read(&audio, 0, length, 0, true, true);

    juce::AudioBuffer<float> work(channels, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const int n = juce::jmin(block, length - start);
        work.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            work.copyFrom(c, 0, audio, c, start, n);
        p.processBlock(work, midi);
        for (int c = 0; c < channels; ++c)
            audio.copyFrom(c, start, work, c, 0, n);
    }
    p.releaseResources();

    outFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream(outFile.createOutputStream());
    if (stream == nullptr)
        return fail("cannot write " + outFile.getFullPathName());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels), 32, {}, 0));
    if (writer == nullptr)
        return fail("cannot create a WAV writer");
    stream.release(); // the writer owns the stream now
    writer->writeFromAudioSampleBuffer(audio, 0, length);
    std::cout << "wrote: " << outFile.getFullPathName() << " (" << length << " frames, " << channels
              << " channels, " << rate << " Hz, " << plugin.formatName << ")\n";
    return 0;
}

// One --program or --set step of the "state" command, in command-line order.
struct StateStep
{
    int program = -1; // a program change when >= 0
    juce::String parameterName;
    float value = 0.0f;
};

// Hands pending parameter and program changes to the plug-in the way a running host does.
// JUCE's VST3 hosting passes them to the edit controller from a timer on the message thread, which
// this console host does not run; saving the state flushes them the same way. The processor side
// receives them with the next block.
void settle(juce::AudioPluginInstance& p, int block)
{
    juce::MemoryBlock flushed;
    p.getStateInformation(flushed);

    juce::AudioBuffer<float> buffer(juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), block);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

// The plug-in's own state document inside a state saved through JUCE's VST3 hosting: the host
// keeps the component's state base64-encoded in a "VST3PluginState" document, and the component
// state starts with the plug-in's XML framed as copyXmlToBinary frames it.
juce::String pluginDocument(const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (head == nullptr)
        return "(no host state)";
    auto* component = head->getChildByName("IComponent");
    if (component == nullptr)
        return "(no component state)";

    juce::MemoryBlock componentState;
    if (!componentState.fromBase64Encoding(component->getAllSubText()))
        return "(undecodable component state)";
    const auto document = juce::AudioProcessor::getXmlFromBinary(componentState.getData(),
                                                                 static_cast<int>(componentState.getSize()));
    if (document == nullptr)
        return "(no plug-in document)";
    return document->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::Result prepareForState(LoadedPlugin& plugin, int block)
{
    auto& p = *plugin.instance;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!p.setBusesLayout(layout))
        return juce::Result::fail("the plug-in refuses the stereo layout");
    p.setRateAndBufferSizeDetails(48000.0, block);
    p.prepareToPlay(48000.0, block);
    return juce::Result::ok();
}

// The host's view of an instance: current program, every parameter, and the plug-in's document
// in a freshly saved state. JUCE's VST3 hosting refreshes its parameter view when a state is
// loaded; values the plug-in changes itself (a program change) are not reflected before that.
void printInstance(juce::AudioPluginInstance& p, const juce::String& label)
{
    std::cout << label << " program: " << p.getCurrentProgram() << "\n";
    std::cout << label << " program-name: " << p.getProgramName(p.getCurrentProgram()) << "\n";
    for (auto* parameter : p.getParameters())
        std::cout << label << " parameter " << parameter->getName(256) << ": "
                  << juce::String(parameter->getValue(), 6) << "\n";

    juce::MemoryBlock state;
    p.getStateInformation(state);
    std::cout << label << " document: " << pluginDocument(state) << "\n";
}

int stateRoundTrip(juce::AudioPluginFormatManager& formats, const juce::File& bundle, int block,
                   const std::vector<StateStep>& steps)
{
    LoadedPlugin a, b;
    if (auto result = load(formats, bundle, 48000.0, block, a); result.failed())
        return fail(result.getErrorMessage());
    if (auto result = prepareForState(a, block); result.failed())
        return fail(result.getErrorMessage());

    for (const auto& step : steps)
    {
        if (step.program >= 0)
        {
            if (step.program >= a.instance->getNumPrograms())
                return fail("no program " + juce::String(step.program));
            a.instance->setCurrentProgram(step.program);
        }
        else
        {
            bool matched = false;
            for (auto* parameter : a.instance->getParameters())
            {
                if (parameter->getName(256) == step.parameterName)
                {
                    parameter->setValueNotifyingHost(step.value);
                    matched = true;
                }
            }
            if (!matched)
                return fail("no parameter named " + step.parameterName);
        }
        settle(*a.instance, block);
    }

    juce::MemoryBlock state;
    a.instance->getStateInformation(state);
    std::cout << "state-bytes: " << state.getSize() << "\n";

    // The second instance is created the way a host reopens a project: fresh, prepared, then
    // handed the saved state.
    if (auto result = load(formats, bundle, 48000.0, block, b); result.failed())
        return fail(result.getErrorMessage());
    if (auto result = prepareForState(b, block); result.failed())
        return fail(result.getErrorMessage());
    b.instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    settle(*b.instance, block);

    printInstance(*a.instance, "A");
    printInstance(*b.instance, "B");

    a.instance->releaseResources();
    b.instance->releaseResources();
    return 0;
}

// The plug-ins of one format JUCE's host finds in a folder, or in the format's default folders
// (a host's plug-in scan), in the order it lists them: one "plugin N: IDENTIFIER | name" line
// each, the identifier being an LV2 plug-in's URI or a VST3 bundle's path. LV2 lists every plug-in
// of its world once the folder is added (see Lv2 above).
int listPlugins(juce::AudioPluginFormatManager& formats, const juce::String& formatName, const juce::File& folder)
{
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != formatName)
            continue;
        const auto identifiers = format->searchPathsForPlugins(
            folder == juce::File() ? format->getDefaultLocationsToSearch() : juce::FileSearchPath(folder.getFullPathName()),
            true, false);
        for (int i = 0; i < identifiers.size(); ++i)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile(found, identifiers[i]);
            std::cout << "plugin " << i << ": " << identifiers[i] << " | " << (found.isEmpty() ? juce::String() : found[0]->name)
                      << "\n";
        }
        return 0;
    }
    return fail("this host was built without " + formatName + " support");
}

int usage()
{
    std::cerr << "usage: basalt-host info BUNDLE\n"
                 "       basalt-host lv2-list [FOLDER]\n"
                 "       basalt-host vst3-list [FOLDER]\n"
                 "       basalt-host process BUNDLE IN.wav OUT.wav [--block N] [--set NAME=VALUE]...\n"
                 "       basalt-host state   BUNDLE [--block N] [--program P] [--set NAME=VALUE]...\n";
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    if (args.size() >= 1 && args.size() <= 2 && (args[0] == "lv2-list" || args[0] == "vst3-list"))
        return listPlugins(formats, args[0] == "lv2-list" ? "LV2" : "VST3",
                           args.size() == 2 ? juce::File::getCurrentWorkingDirectory().getChildFile(args[1])
                                            : juce::File());

    if (args.size() < 2)
        return usage();

    const auto command = args[0];
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(args[1]);

    int block = 512;
    std::map<juce::String, float> settings;
    std::vector<StateStep> steps;
    juce::StringArray positional;
    for (int i = 2; i < args.size(); ++i)
    {
        if (args[i] == "--block" && i + 1 < args.size())
            block = args[++i].getIntValue();
        else if (args[i] == "--set" && i + 1 < args.size())
        {
            const auto assignment = args[++i];
            StateStep step;
            step.parameterName = assignment.upToFirstOccurrenceOf("=", false, false);
            step.value = assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue();
            settings[step.parameterName] = step.value;
            steps.push_back(step);
        }
        else if (args[i] == "--program" && i + 1 < args.size())
        {
            StateStep step;
            step.program = args[++i].getIntValue();
            if (step.program < 0)
                return fail("--program must be 0 or more");
            steps.push_back(step);
        }
        else
            positional.add(args[i]);
    }
    if (block < 1)
        return fail("--block must be at least 1");

    if (command == "state" && positional.isEmpty())
        return stateRoundTrip(formats, bundle, block, steps);

    LoadedPlugin plugin;
    if (auto result = load(formats, bundle, 48000.0, block, plugin); result.failed())
        return fail(result.getErrorMessage());

    if (command == "info" && positional.isEmpty())
        return info(plugin);

    if (command == "process" && positional.size() == 2)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return process(plugin, cwd.getChildFile(positional[0]), cwd.getChildFile(positional[1]), block, settings);
    }

    return usage();
}
