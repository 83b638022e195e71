// What a run will write into its output folder, against the room the file system has left.
#pragma once

#include "media/frame_source.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct statvfs;

struct SpacePlan {
    uint64_t files = 0;        // files the run will write
    uint64_t newFiles = 0;     // of them, files that do not exist yet
    uint64_t bytesNeeded = 0;  // their blocks, less those of the files they replace, plus one
                               // still (a new still is whole beside the one it replaces)
    bool anyToWrite = false;
    uint32_t firstToWrite = 0;  // the first frame whose file will be written
};

// Walks the frames of `run` (every step-th of a range, or a list), those the run will write:
// nameOf(i) is frame i's file in `folder`;
// with skipComplete a complete file is kept and needs nothing. `fileSize` is a still's size
// when it is known before writing: a complete file is one of that size, and the bytes needed
// are counted. Without it any file under a still's name is complete (only ever renamed there
// whole), and only the files are counted: RoomWatch follows the run instead.
SpacePlan PlanOutput(const std::string& folder, const media::FrameRun& run, std::optional<uint64_t> fileSize,
                     bool skipComplete,
                     const std::function<std::string(uint32_t)>& nameOf);

// The same for the frames `frames`, in order (the keyframes of a range).
SpacePlan PlanOutput(const std::string& folder, const std::vector<uint32_t>& frames,
                     std::optional<uint64_t> fileSize, bool skipComplete,
                     const std::function<std::string(uint32_t)>& nameOf);

// Checks the plan against the free space and free file slots of the file system holding
// `folder`; on a refusal prints the one-line message and returns false. A file system that
// cannot be asked passes.
bool CheckRoom(const std::string& folder, const SpacePlan& plan);

// Follows a run whose stills' sizes are known only once written: after each still, the room
// left must hold the stills that may be in hand at once, each as large as the largest so far
// and a quarter more. Otherwise Check prints why and returns false, so that the run stops
// cleanly before the disk is full.
class RoomWatch {
public:
    RoomWatch(std::string folder, uint64_t stillsInHand) : m_folder(std::move(folder)), m_inHand(stillsInHand) {}
    bool Check(uint64_t stillBytes, uint32_t frame);

private:
    std::string m_folder;
    uint64_t m_inHand;
    uint64_t m_largest = 0;
};

// Test hook for statvfs(2), the one call through which PlanOutput and CheckRoom ask a file
// system for its block size and room, so that a test can stand for a file system of any size;
// null restores statvfs(2). Set while no check runs.
using StatvfsHook = int (*)(const char* path, struct statvfs* fs);
void SetStatvfsHook(StatvfsHook hook);
