// The beep: a sink records the calls; without a sound device a beep returns at once and
// prints nothing; through ALSA's file plugin (first checked to record what ALSA plays) the
// tone itself is recorded and checked.
#include "platform/sound/sound.h"

#include "support/fixtures.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Points ALSA at a configuration of the test's own for the length of a test.
class AlsaConfig {
public:
    explicit AlsaConfig(const std::string& extra)
    {
        if (const char* old = std::getenv("ALSA_CONFIG_PATH"))
            m_old = old;
        m_hadOld = std::getenv("ALSA_CONFIG_PATH") != nullptr;
        const std::string path = fixtures::ScratchDir() + "/asound.conf";
        fixtures::WriteFile(path, extra);
        const std::string list = "/usr/share/alsa/alsa.conf:" + path;
        ::setenv("ALSA_CONFIG_PATH", list.c_str(), 1);
    }
    ~AlsaConfig()
    {
        if (m_hadOld)
            ::setenv("ALSA_CONFIG_PATH", m_old.c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

// A configuration that puts ALSA's file plugin in front of the null device as the default
// output: what is played lands in `raw` as bare samples.
std::string FilePluginConfig(const std::string& raw)
{
    return "pcm.!default { type file slave.pcm \"null\" file \"" + raw + "\" format \"raw\" }\n";
}

// Plays `samples` (48 kHz mono 16-bit) on the default output through ALSA itself, not through
// Beep; "" when they were played, else what failed.
std::string PlayThroughAlsa(const std::vector<int16_t>& samples)
{
    snd_pcm_t* pcm = nullptr;
    if (const int e = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); e < 0)
        return std::string("snd_pcm_open: ") + snd_strerror(e);
    std::string failed;
    if (const int e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                         48000, 0, 100000);
        e < 0) {
        failed = std::string("snd_pcm_set_params: ") + snd_strerror(e);
    } else if (const snd_pcm_sframes_t put = snd_pcm_writei(pcm, samples.data(), samples.size());
               put != static_cast<snd_pcm_sframes_t>(samples.size())) {
        failed = "snd_pcm_writei: " + (put < 0 ? std::string(snd_strerror(static_cast<int>(put)))
                                               : std::to_string(put) + " frames taken");
    } else if (const int d = snd_pcm_drain(pcm); d < 0) {
        failed = std::string("snd_pcm_drain: ") + snd_strerror(d);
    }
    snd_pcm_close(pcm);
    return failed;
}

// Whether ALSA's file plugin, the recorder of the tone test, works here: what ALSA itself plays
// through it lands in `raw` sample for sample. The plugin is part of libasound2 and its
// configuration of libasound2-data, both installed with libasound2-dev by scripts/setup.sh.
testing::AssertionResult FilePluginRecords(const std::string& raw)
{
    AlsaConfig config(FilePluginConfig(raw));
    std::vector<int16_t> samples(4800);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 65536) - 32768);
    if (const std::string failed = PlayThroughAlsa(samples); !failed.empty())
        return testing::AssertionFailure() << "ALSA's file plugin does not play: " << failed;
    const std::string bytes = fixtures::ReadFile(raw);
    if (bytes.size() != samples.size() * 2 || std::memcmp(bytes.data(), samples.data(), bytes.size()) != 0)
        return testing::AssertionFailure() << "ALSA's file plugin recorded " << bytes.size()
                                           << " bytes, not the " << samples.size() * 2 << " played";
    return testing::AssertionSuccess();
}

TEST(Beep, ASinkReceivesTheCallsInOrderFromAnyThread)
{
    std::mutex mutex;
    std::vector<std::pair<unsigned, unsigned>> calls;
    platform::SetBeepSink([&](unsigned f, unsigned ms) {
        std::lock_guard lock(mutex);
        calls.emplace_back(f, ms);
    });
    std::thread worker([] {
        for (unsigned f : {440u, 480u, 520u, 540u})
            platform::Beep(f, 10);
    });
    worker.join();
    platform::SetBeepSink({});
    const std::vector<std::pair<unsigned, unsigned>> expected{{440, 10}, {480, 10}, {520, 10}, {540, 10}};
    EXPECT_EQ(calls, expected);
    platform::Beep(440, 1);  // the sink is gone: nothing more is recorded
    EXPECT_EQ(calls.size(), 4u);
}

// An output that does not exist: the beep returns promptly and ALSA's own complaints do not
// reach standard error.
TEST(Beep, WithoutASoundDeviceReturnsPromptlyAndSilently)
{
    AlsaConfig config("pcm.!default { type hw card 57 }\n");
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    for (unsigned f : {440u, 480u, 520u, 540u})
        platform::Beep(f, 10);
    const auto took = Clock::now() - start;
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(printed, "");
}

// ALSA's file plugin in front of the null device records what a beep plays: 48 kHz mono
// 16-bit, as many samples as the duration asks for, a tone whose zero crossings give its
// frequency.
TEST(Beep, PlaysASineToneOfTheAskedFrequencyAndLength)
{
    const std::string dir = fixtures::ScratchDir();
    ASSERT_TRUE(FilePluginRecords(dir + "/probe.raw"));
    const std::string raw = dir + "/tone.raw";
    AlsaConfig config(FilePluginConfig(raw));
    platform::Beep(500, 200);
    const std::string bytes = fixtures::ReadFile(raw);
    ASSERT_FALSE(bytes.empty()) << "the beep recorded nothing through ALSA's file plugin";
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    EXPECT_NEAR(static_cast<double>(samples.size()), 48000 * 0.2, 48.0);
    int crossings = 0;
    int16_t peak = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[i])));
    }
    EXPECT_NEAR(crossings, 2 * 500 * 0.2, 4);  // two crossings a period
    EXPECT_GT(peak, 5000);
}

}  // namespace
