/*
 * Decodes every frame of a clip through the frame engine, in index order, failing the test when
 * the clip cannot be opened or a frame fetched.
 */
#include "analysis_clips.h"

#include "avi_test_util.h"

#include <gtest/gtest.h>

namespace analysisclips {

void DecodeFrames(const std::string& path, const std::function<void(uint32_t index, const AVFrame& picture)>& frame)
{
    auto engine = avitest::OpenEngine(path, true);
    // An ASSERT in a void helper returns only from this helper, so the calling test keeps running.
    ASSERT_TRUE(engine) << path;
    for (uint32_t i = 0; i < engine->Length(); ++i) {
        const AVFrame* picture = nullptr;
        ASSERT_TRUE(engine->Fetch(i, picture)) << path << " frame " << i << ": " << engine->LastError();
        frame(i, *picture);
    }
}

}  // namespace analysisclips
