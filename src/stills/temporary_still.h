// Stills are written under a temporary name beside their final name and renamed onto it once
// complete, so that no file under a frame's name is ever half-written, even when the process
// dies: the names of those temporary files, and the removal of the ones a killed run left.
// Plain C++ and POSIX.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);

// A temporary name in `folder` for a still this process writes: ".stillcutter-PID-N.part",
// N counting up from `attempt`.
std::string TemporaryStillName(const std::string& folder, uint64_t attempt);

// The process id in a file name of that pattern, or nothing when the name is not one of ours.
std::optional<long> TemporaryStillOwner(const std::string& fileName);

// Removes from `folder` (not below it) the regular files of our temporary pattern whose
// process no longer runs (another run writing into the same folder at the same time keeps its
// own). Returns how many it removed.
int RemoveLeftoverStills(const std::string& folder);

// RemoveLeftoverStills the first time this process writes into `folder`, and never again for
// it; safe from any thread.
void RemoveLeftoverStillsOnce(const std::string& folder);
