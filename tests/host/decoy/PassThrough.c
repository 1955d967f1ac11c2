/* A tiny LV2 plug-in for the real-host tests: one mono audio input copied to one mono audio
 * output. The tests install it into the private HOME's ~/.lv2 next to nothing else, where JUCE's
 * LV2 host finds it before the plug-in under test (its URI sorts first), so that a host that picks
 * "the first plug-in it lists" instead of the bundle's own plug-in is caught. */

#include <lv2/core/lv2.h>

#include <stdlib.h>
#include <string.h>

#define DECOY_URI "https://example.org/basalt-tests/decoy-pass-through"

enum { PortInput = 0, PortOutput = 1 };

typedef struct
{
    const float* input;
    float* output;
} Decoy;

static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                              const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) rate;
    (void) bundlePath;
    (void) features;
    return calloc(1, sizeof(Decoy));
}

static void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    Decoy* decoy = (Decoy*) instance;
    if (port == PortInput)
        decoy->input = (const float*) data;
    else if (port == PortOutput)
        decoy->output = (float*) data;
}

static void run(LV2_Handle instance, uint32_t frames)
{
    Decoy* decoy = (Decoy*) instance;
    if (decoy->input != NULL && decoy->output != NULL && decoy->input != decoy->output)
        memmove(decoy->output, decoy->input, frames * sizeof(float));
}

static void cleanup(LV2_Handle instance)
{
    free(instance);
}

static const void* extensionData(const char* uri)
{
    (void) uri;
    return NULL;
}

static const LV2_Descriptor descriptor = {
    DECOY_URI, instantiate, connectPort, NULL, run, NULL, cleanup, extensionData,
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
