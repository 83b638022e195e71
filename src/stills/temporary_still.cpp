#include "stills/temporary_still.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = ".stillcutter-";
constexpr char kSuffix[] = ".part";

// Digits only, at least one, and a value that fits.
std::optional<unsigned long> Number(const std::string& text)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(text);
}

bool Running(long pid)
{
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryStillName(const std::string& folder, uint64_t attempt)
{
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + kPrefix + std::to_string(::getpid()) + "-" +
           std::to_string(attempt) + kSuffix;
}

std::optional<long> TemporaryStillOwner(const std::string& name)
{
    const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return std::nullopt;
    const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    const size_t dash = middle.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto pid = Number(middle.substr(0, dash));
    if (!pid || *pid == 0 || !Number(middle.substr(dash + 1)))
        return std::nullopt;
    return static_cast<long>(*pid);
}

int RemoveLeftoverStills(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const std::optional<long> owner = TemporaryStillOwner(name);
        if (!owner || *owner == self || Running(*owner))
            continue;
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

void RemoveLeftoverStillsOnce(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder).second)
            return;
    }
    RemoveLeftoverStills(folder);
}
