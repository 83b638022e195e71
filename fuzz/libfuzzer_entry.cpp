// libFuzzer's entry for one target: STILLCUTTER_FUZZ_TARGET names its body (fuzz_targets.h).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return STILLCUTTER_FUZZ_TARGET(data, size);
}
