#include "media/avi/avi_video.h"

#include "media/avi/avi_container.h"
#include "media/ffmpeg/first_picture.h"

#include <cstring>

namespace media::avi {

namespace {

CountSource CountFrom(FrameCountSource source)
{
    switch (source) {
    case FrameCountSource::Header: return CountSource::Header;
    case FrameCountSource::Index: return CountSource::Index;
    case FrameCountSource::Movi: return CountSource::Movi;
    }
    return CountSource::Header;
}

class AviVideo final : public OpenedVideo {
public:
    explicit AviVideo(std::unique_ptr<AviContainer> container) : m_container(std::move(container))
    {
        const AviStreamInfo& info = m_container->Info();
        m_facts.storedWidth = static_cast<uint32_t>(info.right) - static_cast<uint32_t>(info.left);
        m_facts.storedHeight = static_cast<uint32_t>(info.bottom) - static_cast<uint32_t>(info.top);
        m_facts.frames = info.dwLength;
        m_facts.framesFrom = CountFrom(info.lengthSource);
        m_facts.rate = Fraction{info.dwRate, info.dwScale};
        if (info.sarNum > 0 && info.sarDen > 0) {
            m_facts.sampleAspect = Fraction{info.sarNum, info.sarDen};
            m_facts.sampleAspectFrom = info.sarFromContainer ? AspectSource::Container : AspectSource::CodecHeaders;
        }
        m_facts.codecName = info.codec;
        m_facts.codecTag = info.fourcc;
    }

    // An AVI file states no colour of its own: what the codec's headers state, and the side
    // data of high dynamic range its bitstream carries, come from the first picture. Pictures
    // stored as they are (uncompressed RGB) have none to state.
    void TakeFirstPicture()
    {
        std::string ignored;  // a file that cannot be read again says nothing more
        const std::unique_ptr<PacketSource> source = m_container->OpenPackets(ignored);
        if (!source || source->StoredFormat() != AV_PIX_FMT_NONE ||
            !FirstPictureMayTell(m_facts, source->Parameters().codec_id))
            return;
        TakeFirstPictureFacts(*source, m_facts);
    }

    const VideoFacts& Facts() const override { return m_facts; }
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const override
    {
        return m_container->OpenPackets(error);
    }

private:
    std::unique_ptr<AviContainer> m_container;
    VideoFacts m_facts;
};

}  // namespace

bool LooksLikeAvi(std::span<const uint8_t> head)
{
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "AVI", 3) == 0;
}

std::unique_ptr<OpenedVideo> OpenAviVideo(const std::string& path, const OpenControl& control, std::string& error)
{
    auto container = AviContainer::Open(path, error, control);
    if (!container)
        return nullptr;
    auto video = std::make_unique<AviVideo>(std::move(container));
    video->TakeFirstPicture();
    return video;
}

}  // namespace media::avi
