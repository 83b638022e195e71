// The benchmarks' fixtures: files (AVI unless said) made with the ffmpeg command line from its
// testsrc2 pattern, kept in the work folder and reused by later runs.
#pragma once

#include <string>

namespace bench {

struct Fixture {
    const char* name;
    const char* size;    // "WIDTHxHEIGHT"
    const char* encode;  // ffmpeg options after the lavfi source
    const char* container = "avi";  // the file's extension, which tells ffmpeg the muxer
};

// The options the benchmarks share: --work DIR, --rounds N, --only NAME, --random N (the
// number of random fetches, where a benchmark makes them). Defaults as given.
struct Options {
    std::string work;
    int rounds = 3;
    int random = 40;
    std::string only;
};
Options ParseOptions(int argc, char** argv, Options defaults);

// Makes `frames` frames of `f` at 25 fps into `path` unless a non-empty file is there
// already; written under a temporary name and renamed, so a cut-off run leaves no fixture
// that looks whole. False when ffmpeg fails.
bool MakeFixture(const Fixture& f, const std::string& path, int frames);

}  // namespace bench
