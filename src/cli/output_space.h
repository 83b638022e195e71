// What a run will write into its output folder, against the room the file system has left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct statvfs;

struct SpacePlan {
    uint64_t files = 0;        // files the run will write
    uint64_t newFiles = 0;     // of them, files that do not exist yet
    uint64_t bytesNeeded = 0;  // their blocks, less those of the files they replace, plus one
                               // still (a new still is whole beside the one it replaces)
    bool anyToWrite = false;
    uint32_t firstToWrite = 0;  // the first frame whose file will be written
};

// Walks frames first, first + step, ... up to last: nameOf(i) is frame i's file in `folder`;
// with skipComplete a complete file is kept and needs nothing.
SpacePlan PlanOutput(const std::string& folder, uint32_t first, uint32_t last, uint32_t step, uint64_t fileSize,
                     bool skipComplete, const std::function<std::string(uint32_t)>& nameOf);

// Checks the plan against the free space and free file slots of the file system holding
// `folder`; on a refusal prints the one-line message and returns false. A file system that
// cannot be asked passes.
bool CheckRoom(const std::string& folder, const SpacePlan& plan);

// Test hook for statvfs(2), the one call through which PlanOutput and CheckRoom ask a file
// system for its block size and room, so that a test can stand for a file system of any size;
// null restores statvfs(2). Set while no check runs.
using StatvfsHook = int (*)(const char* path, struct statvfs* fs);
void SetStatvfsHook(StatvfsHook hook);
