// The sample table read from the container's index (an MP4's boxes, a Matroska file's block
// headers) equals the one the demuxer's pass over every packet reads, in every field of every
// sample, for each kind of file the ffmpeg command line writes; where the index cannot be
// followed (a file cut short) the pass reads it; and opening a file reads its index, not its
// pictures.
#include "avi_test_util.h"
#include "media/lavf/demuxer.h"
#include "media/lavf/index_table.h"
#include "media/lavf/ebml_elements.h"
#include "media/lavf/lavf_container.h"
#include "media/lavf/mkv_tracks.h"
#include "media/lavf/mp4_boxes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/other_containers.h"

namespace {

using media::lavf::Demuxer;
using media::lavf::Family;
using media::lavf::LavfContainer;
using media::lavf::Sample;
using media::lavf::SampleTable;

// Made from the test pattern at 160 x 120, 25 frames a second.
std::string Encoded(const std::string& name, const std::string& args)
{
    return fixtures::Video(name, "-f lavfi -i testsrc2=size=160x120:rate=25 " + args);
}


std::string Copy(const std::string& name, const std::string& source, const std::string& args)
{
    return fixtures::Video(name, "-i '" + source + "' -c copy " + args);
}

// Written to a pipe: the muxer cannot go back to write cues or sizes.
std::string ThroughPipe(const std::string& name, const std::string& source, const std::string& format)
{
    const std::string path = fixtures::ScratchDir() + "/" + name;
    const std::string command = "ffmpeg -nostdin -v error -i '" + source + "' -c copy -f " + format + " -";
    EXPECT_EQ(fixtures::Run(command + " > '" + path + "'"), 0);
    return path;
}

std::string CutAt(const std::string& source, double fraction, const std::string& name)
{
    const std::string whole = fixtures::ReadFile(source);
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, whole.substr(0, static_cast<size_t>(whole.size() * fraction))));
    return path;
}

// A copy of the single-track MP4 `source` whose edit list's entries (as many as it has) are
// replaced by `edits`: {duration in the movie's time scale, media time in the track's}.
std::string WithEdits(const std::string& source, const std::string& name,
                      const std::vector<std::pair<uint32_t, int32_t>>& edits)
{
    std::string bytes = fixtures::ReadFile(source);
    const size_t elst = bytes.find("elst");
    EXPECT_NE(elst, std::string::npos);
    const auto put = [&bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    EXPECT_EQ(bytes[elst + 4], 0) << "version 0";
    EXPECT_EQ(static_cast<uint8_t>(bytes[elst + 11]), edits.size()) << "entries";
    for (size_t i = 0; i < edits.size(); ++i) {
        put(elst + 12 + 12 * i, edits[i].first);
        put(elst + 16 + 12 * i, static_cast<uint32_t>(edits[i].second));
    }
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

// A copy of the Matroska file `source` whose Clusters all state an unknown size (each ends where
// the Segment's next element begins), as a live recording writes them.
std::string WithClustersOfUnknownSize(const std::string& source, const std::string& name)
{
    std::string bytes = fixtures::ReadFile(source);
    const media::lavf::MemoryBytes file(bytes);
    media::lavf::mkv::SegmentHead head;
    EXPECT_TRUE(media::lavf::mkv::ReadSegmentHead(file, head));
    std::vector<media::lavf::ebml::Element> clusters;
    media::lavf::ebml::Element e;
    for (uint64_t at = head.firstCluster; at < head.end && media::lavf::ebml::ReadElement(file, at, e); at = e.End())
        if (e.id == 0x1F43B675)
            clusters.push_back(e);
    EXPECT_GT(clusters.size(), 1u);
    for (const auto& c : clusters) {
        const size_t from = static_cast<size_t>(c.at + 4), length = static_cast<size_t>(c.data - c.at - 4);
        bytes[from] = static_cast<char>(0xFF >> (length - 1));
        for (size_t i = 1; i < length; ++i)
            bytes[from + i] = static_cast<char>(0xFF);
    }
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

struct Kind {
    const char* name;
    std::string path;
};

std::vector<Kind> Kinds()
{
    const std::string h264 = fixtures::H264Mp4();
    const std::string hevc = Encoded("index_hevc.mp4", "-frames:v 60 -c:v libx265 -pix_fmt yuv420p "
                                                       "-x265-params keyint=20:bframes=3:log-level=error");
    const std::string withAudio = Encoded("index_h264_audio.mp4", "-f lavfi -i sine=r=48000 -frames:v 90 -c:v libx264 "
                                                                  "-g 25 -bf 3 -pix_fmt yuv420p -c:a aac -shortest");
    // 25 frames a second in 1/12800 s, the first presented at 1024; the movie counts 1/1000 s.
    const std::string delayed = fixtures::Video("index_h264_delayed.mp4", "-itsoffset 1 -i '" + h264 + "' -c copy");
    return {
        {"h264 b-pyramid mp4", h264},
        {"h264 mp4 with an edit list", fixtures::H264Mp4WithEditList()},
        {"h264 mp4 with an empty edit", delayed},
        // The demuxer's index starts at the keyframe of the second GOP.
        {"h264 mp4, an edit from 1.3 s", WithEdits(h264, "edit_late.mp4", {{2000, 1024 + 12800 * 13 / 10}})},
        // Two edits, 2 s to 3 s then 0 s to 2 s: the index holds samples twice, with new times.
        {"h264 mp4, two edits", WithEdits(delayed, "two_edits.mp4", {{1000, 1024 + 12800 * 2}, {2000, 1024}})},
        {"h264 mp4, faststart", Copy("index_faststart.mp4", h264, "-movflags +faststart")},
        {"h264 mp4, negative composition offsets",
         Copy("index_negative_cts.mp4", h264, "-movflags +negative_cts_offsets")},
        {"h264 mp4 with audio", withAudio},
        {"fragmented mp4, empty moov", Copy("index_fragmented.mp4", h264, "-movflags frag_keyframe+empty_moov")},
        {"fragmented mp4, first fragment in the moov",
         Copy("index_fragmented_moov.mp4", h264, "-movflags frag_keyframe")},
        {"fragmented mp4 with audio",
         Copy("index_fragmented_audio.mp4", withAudio, "-movflags frag_keyframe+empty_moov")},
        {"fragmented mp4, negative composition offsets",
         Copy("index_fragmented_negative.mp4", h264, "-movflags frag_keyframe+empty_moov+negative_cts_offsets")},
        {"hevc mp4", hevc},
        {"hevc mp4 with an edit list", fixtures::Video("index_hevc_edit.mp4", "-ss 0.37 -i '" + hevc + "' -c copy")},
        {"h264 mov", Copy("index_h264.mov", h264, "")},
        {"mjpeg mov", Encoded("index_mjpeg.mov", "-frames:v 20 -c:v mjpeg")},
        {"variable rate mp4", fixtures::VariableRateMp4()},
        {"h264 mkv with cues", Copy("index_h264.mkv", h264, "")},
        {"h264 mkv without cues", ThroughPipe("no_cues.mkv", h264, "matroska")},
        {"h264 mkv with audio", Copy("index_h264_audio.mkv", withAudio, "")},
        {"h264 mkv, live (Segment of unknown size)", Copy("index_live.mkv", h264, "-live 1 -f matroska")},
        {"h264 mkv, Clusters of unknown size",
         WithClustersOfUnknownSize(Copy("index_h264.mkv", h264, ""), "unknown.mkv")},
        {"hevc mkv", Copy("index_hevc.mkv", hevc, "")},
        {"vp9 webm", Encoded("index_vp9.webm", "-frames:v 50 -c:v libvpx-vp9 -g 12 -deadline realtime -cpu-used 8")},
        // Alpha goes in BlockAdditions: every frame a BlockGroup, ReferenceBlock on the others.
        {"vp9 webm with alpha (BlockGroups)",
         Encoded("index_vp9_alpha.webm",
                 "-frames:v 30 -c:v libvpx-vp9 -pix_fmt yuva420p -g 10 -deadline realtime -cpu-used 8")},
    };
}

std::string Describe(const Sample& s)
{
    std::ostringstream out;
    out << "pts " << s.pts << " dts " << s.dts << " pos " << s.pos << " duration " << s.duration << " key " << s.key
        << " hidden " << s.hidden << " partial " << s.partial;
    return out.str();
}

// The table from the index, if the index gives one, and the table from the pass.
bool ReadBoth(const std::string& path, SampleTable& fromIndex, SampleTable& fromPass)
{
    std::string error;
    auto indexed = Demuxer::Open(path, avitest::FamilyOf(path), error);
    auto passed = Demuxer::Open(path, avitest::FamilyOf(path), error);
    EXPECT_TRUE(indexed && passed) << error;
    if (!indexed || !passed)
        return false;
    EXPECT_TRUE(passed->ReadTable(fromPass, {}, error)) << error;
    return media::lavf::ReadIndexTable(path, indexed->Kind(), *indexed->Stream(), fromIndex);
}

// One kind of file: the two tables sample by sample (a failure ends this kind, not the test).
void ExpectSameTables(const Kind& kind)
{
    SCOPED_TRACE(kind.name);
    SampleTable fromIndex, fromPass;
    ASSERT_TRUE(ReadBoth(kind.path, fromIndex, fromPass)) << "the index was not followed";
    ASSERT_GT(fromPass.Size(), 0);
    ASSERT_EQ(fromIndex.Size(), fromPass.Size());
    for (int64_t i = 0; i < fromPass.Size(); ++i) {
        const Sample& a = fromIndex.Samples()[static_cast<size_t>(i)];
        const Sample& b = fromPass.Samples()[static_cast<size_t>(i)];
        ASSERT_EQ(Describe(a), Describe(b)) << "sample " << i;
    }
    EXPECT_EQ(fromIndex.Keyframes(), fromPass.Keyframes());
    EXPECT_EQ(fromIndex.LeadingHidden(), fromPass.LeadingHidden());
}

TEST(IndexTable, EqualsTheDemuxerPassInEveryFieldOfEverySample)
{
    for (const Kind& kind : Kinds())
        ExpectSameTables(kind);
}

// Files the index cannot be sure of: the pass reads them, and opening them works as before.
// An MP4 whose moov (written first) lists samples the file no longer holds, as a recording that
// stopped leaves it: the samples it holds whole and the one it cuts, from the index alone.
TEST(IndexTable, AnMp4CutShortIsReadFromItsIndexUpToTheCut)
{
    const std::string faststart = Copy("index_faststart.mp4", fixtures::H264Mp4(), "-movflags +faststart");
    for (const double at : {0.25, 0.5, 0.6, 0.75, 0.95}) {
        const std::string name = "cut_" + std::to_string(static_cast<int>(at * 100)) + ".mp4";
        ExpectSameTables({name.c_str(), CutAt(faststart, at, name)});
    }
}

TEST(IndexTable, LeavesWhatItCannotFollowToThePass)
{
    const std::string h264 = fixtures::H264Mp4();
    const std::string mkv = Copy("index_h264.mkv", h264, "");
    const std::string mkvWithTail = fixtures::ScratchDir() + "/tail.mkv";
    ASSERT_TRUE(fixtures::WriteFile(mkvWithTail, fixtures::ReadFile(mkv) + std::string(64, '\0')));
    const Kind cases[] = {
        {"fragmented mp4 cut short",
         CutAt(Copy("index_fragmented.mp4", h264, "-movflags frag_keyframe+empty_moov"), 0.6, "cut_fragmented.mp4")},
        {"mkv cut short", CutAt(mkv, 0.6, "cut.mkv")},
        {"mkv with bytes after its Segment", mkvWithTail},
        // A sidx that covers the file: the demuxer reads the fragments only as it comes to
        // them, so its index at the open holds the first alone.
        {"fragmented mp4 with a sidx", Copy("index_sidx.mp4", h264, "-movflags frag_keyframe+empty_moov+global_sidx")},
    };
    for (const Kind& c : cases) {
        SCOPED_TRACE(c.name);
        SampleTable fromIndex, fromPass;
        EXPECT_FALSE(ReadBoth(c.path, fromIndex, fromPass));
        EXPECT_EQ(fromIndex.Size(), 0);
        std::string error;
        auto container = LavfContainer::Open(c.path, avitest::FamilyOf(c.path), error);
        ASSERT_TRUE(container) << error;
        EXPECT_EQ(container->Table().Size(), fromPass.Size());
    }
}

// The bytes this process has read from files so far (Linux counts them per process).
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

TEST(IndexTable, OpeningReadsTheIndexNotThePictures)
{
    // Lossless pictures: a few megabytes of them behind an index of a few kilobytes.
    const std::string big = fixtures::Video("index_big.mp4", "-f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 100 "
                                                             "-c:v libx264 -qp 0 -g 25 -bf 3 -pix_fmt yuv444p");
    const Kind cases[] = {
        {"mp4, moov at the end", big},
        {"fragmented mp4", Copy("index_big_fragmented.mp4", big, "-movflags frag_keyframe+empty_moov")},
        {"mkv", Copy("index_big.mkv", big, "")},
    };
    ASSERT_NE(BytesRead(), 0u) << "/proc/self/io counts no reads";
    for (const Kind& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t size = fixtures::ReadFile(c.path).size();
        ASSERT_GT(size, 2'000'000u);
        const uint64_t before = BytesRead();
        std::string error;
        auto container = LavfContainer::Open(c.path, avitest::FamilyOf(c.path), error);
        const uint64_t read = BytesRead() - before;
        ASSERT_TRUE(container) << error;
        EXPECT_EQ(container->Frames(), 100);
        EXPECT_LT(read, size / 10) << read << " of " << size << " bytes read";
    }
}

// The box reader's sizes: 32-bit, 64-bit, "to the end of the parent"; a box that states less
// than its header or more than its parent holds is malformed.
TEST(IndexTable, BoxSizesAreCheckedAgainstTheirParent)
{
    using media::lavf::mp4::Box;
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        uint64_t payload, end;
    } cases[] = {
        {"32-bit size", std::string("\0\0\0\x0c" "free" "abcd", 12), true, 8, 12},
        {"64-bit size", std::string("\0\0\0\x01" "free" "\0\0\0\0\0\0\0\x14" "abcd", 20), true, 16, 20},
        {"to the end", std::string("\0\0\0\0" "mdat" "abcdef", 14), true, 8, 14},
        {"less than its header", std::string("\0\0\0\x07" "free" "abcd", 12), false, 0, 0},
        {"64-bit size below its header", std::string("\0\0\0\x01" "free" "\0\0\0\0\0\0\0\x0f" "abcd", 20), false, 0, 0},
        {"past its parent", std::string("\0\0\0\x0d" "free" "abcd", 12), false, 0, 0},
        {"header cut off", std::string("\0\0\0\x0c" "fre", 7), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const media::lavf::MemoryBytes bytes(c.bytes);
        Box box;
        ASSERT_EQ(media::lavf::mp4::ReadBox(bytes, 0, c.bytes.size(), box), c.ok);
        if (c.ok) {
            EXPECT_EQ(box.payload, c.payload);
            EXPECT_EQ(box.end, c.end);
        }
    }
}

}  // namespace
