/*
 * Binds the logo strip's declared PNG bytes and size to the embedded resource.
 */
#include "velmor/VelmorLogoStrip.h"

#include "VelmorGuiData.h"

namespace Velmor::Animation::Logo
{
const char* const png = VelmorGuiData::logo_png;
const int pngSize = VelmorGuiData::logo_pngSize;
} // namespace Velmor::Animation::Logo
