#include "stills/still_encoder.h"

namespace stills {

bool EncodeStill(const StillImage&, const StillSettings& settings, const StillText*, std::vector<uint8_t>& out,
                 std::string& error)
{
    out.clear();
    error = "the " + std::string(FormatOf(settings.format).title) + " encoder is not linked into this build";
    return false;
}

}  // namespace stills
