#include "output_space.h"

#include "exit_status.h"
#include "stills/write_tiff.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

StatvfsHook g_statvfs = ::statvfs;

uint64_t RoundUp(uint64_t bytes, uint64_t block)
{
    return block == 0 ? bytes : (bytes + block - 1) / block * block;
}

std::string Megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// The block size in which files take up room; 4096 where the file system does not say.
uint64_t BlockSize(const std::string& folder)
{
    struct statvfs fs{};
    if (g_statvfs(folder.c_str(), &fs) != 0 || fs.f_bsize == 0)
        return 4096;
    return fs.f_bsize;
}

}  // namespace

namespace {

// The plan for the frames `walk` hands to its callback, in order.
SpacePlan PlanFrames(const std::string& folder, const std::function<void(const std::function<void(uint32_t)>&)>& walk,
                     std::optional<uint64_t> knownSize, bool skipComplete,
                     const std::function<std::string(uint32_t)>& nameOf)
{
    SpacePlan plan;
    const uint64_t block = BlockSize(folder);
    const uint64_t fileSize = knownSize.value_or(0);
    uint64_t needed = 0;
    uint64_t freed = 0;
    walk([&](uint32_t i) {
        struct stat st{};
        const bool exists = ::stat(nameOf(i).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const bool keep =
            skipComplete && exists && (!knownSize || static_cast<uint64_t>(st.st_size) == *knownSize);
        if (!keep) {
            if (!plan.anyToWrite) {
                plan.anyToWrite = true;
                plan.firstToWrite = i;
            }
            ++plan.files;
            needed += RoundUp(fileSize, block);
            if (exists)  // replaced: its blocks come free when the new still takes its name
                freed += static_cast<uint64_t>(st.st_blocks) * 512u;
            else
                ++plan.newFiles;
        }
    });
    // Each new still is whole beside the one it replaces before that one goes: one still more
    // at the worst moment.
    const uint64_t replacing = freed > 0 ? RoundUp(fileSize, block) : 0;
    plan.bytesNeeded = (needed > freed ? needed - freed : 0) + replacing;
    return plan;
}

}  // namespace

SpacePlan PlanOutput(const std::string& folder, uint32_t first, uint32_t last, uint32_t step,
                     std::optional<uint64_t> knownSize, bool skipComplete,
                     const std::function<std::string(uint32_t)>& nameOf)
{
    if (first > last || step == 0)
        return {};
    const auto walk = [&](const std::function<void(uint32_t)>& frame) {
        for (uint64_t i = first; i <= last; i += step)
            frame(static_cast<uint32_t>(i));
    };
    return PlanFrames(folder, walk, knownSize, skipComplete, nameOf);
}

SpacePlan PlanOutput(const std::string& folder, const std::vector<uint32_t>& frames,
                     std::optional<uint64_t> knownSize, bool skipComplete,
                     const std::function<std::string(uint32_t)>& nameOf)
{
    const auto walk = [&](const std::function<void(uint32_t)>& frame) {
        for (const uint32_t i : frames)
            frame(i);
    };
    return PlanFrames(folder, walk, knownSize, skipComplete, nameOf);
}

bool CheckRoom(const std::string& folder, const SpacePlan& plan)
{
    struct statvfs fs{};
    if (g_statvfs(folder.c_str(), &fs) != 0)
        return true;
    const uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (plan.bytesNeeded > available) {
        Fail(kExitFailure, "not enough free space in '" + folder + "': the run needs " +
                               Megabytes(plan.bytesNeeded) + " for " + std::to_string(plan.files) +
                               " files, " + Megabytes(available) + " are free");
        return false;
    }
    // File systems without a fixed number of files report 0 slots in all.
    if (fs.f_files != 0 && plan.newFiles > fs.f_favail) {
        Fail(kExitFailure, "no room for " + std::to_string(plan.newFiles) + " more files in '" + folder +
                               "': the file system has " + std::to_string(fs.f_favail) + " left");
        return false;
    }
    return true;
}

bool RoomWatch::Check(uint64_t stillBytes, uint32_t frame)
{
    m_largest = std::max(m_largest, stillBytes);
    struct statvfs fs{};
    if (g_statvfs(m_folder.c_str(), &fs) != 0)
        return true;
    const uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    const uint64_t wanted = RoundUp(m_largest + m_largest / 4, fs.f_bsize ? fs.f_bsize : 4096) * m_inHand;
    if (available >= wanted)
        return true;
    Fail(kExitFailure, "not enough free space in '" + m_folder + "' to go on after frame " + std::to_string(frame) +
                           ": stills of up to " + Megabytes(m_largest) + " are being written, " + Megabytes(available) +
                           " are free; every file written is complete");
    return false;
}

void SetStatvfsHook(StatvfsHook hook)
{
    g_statvfs = hook ? hook : ::statvfs;
}
