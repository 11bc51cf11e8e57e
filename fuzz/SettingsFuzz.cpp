// The settings reader on any bytes: decoding, the markup guard, the framework's
// XML parser, and the path check of every value it finds.
#include "core/Settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto root = Settings::parseSettingsText (data, size))
        for (const auto* name : { "VST3_Path", "CLAP_Path", "LV2_Path" })
            Settings::folderFromSetting (root->getStringAttribute (name));

    return 0;
}
