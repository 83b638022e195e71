#include "media/ps/title_set.h"

#include <cctype>
#include <string_view>

#include <sys/stat.h>

namespace media::ps {

namespace {

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameLetters(std::string_view name, std::string_view pattern)
{
    if (name.size() != pattern.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (pattern[i] == '#' ? !std::isdigit(c) : std::toupper(c) != pattern[i])
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> TitleSetParts(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(path).substr(at);
    // VTS_nn_k.VOB: the part's digit is the 8th character.
    if (!SameLetters(name, "VTS_##_#.VOB") || name[7] == '0')
        return {path};
    std::vector<std::string> parts;
    std::string part = path;
    for (char k = '1'; k <= '9'; ++k) {
        part[at + 7] = k;
        if (!IsFile(part))
            break;
        parts.push_back(part);
    }
    if (parts.empty())
        return {path};  // no part 1 beside it: the file alone
    return parts;
}

}  // namespace media::ps
