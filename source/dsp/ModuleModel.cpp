/*
 * Hands a two-pointer block to the module's one- or two-channel process() by its input count.
 */
#include "dsp/ModuleModel.h"

#include <algorithm>

void ModuleModel::processBlock(float* in, float* out, int count)
{
    const int inputs = getInputsUsed();

    if (inputs == 2)
    {
        process(in, out, count);
    }
    else if (inputs == 1)
    {
        process(in, count);
        std::copy(in, in + count, out);
    }
}
