#include "media/picture_stages.h"

#include "media/decode/engine_fetch.h"
#include "media/deinterlaced_fetch.h"
#include "media/picture/codec_traits.h"

namespace media {

namespace {

bool DeinterlaceWanted(const PictureOptions& options) { return options.deinterlace != Deinterlace::Off; }

std::unique_ptr<decode::PictureFetch> MakeDeinterlacer(const PictureOptions& options, const StageContext& context,
                                                       std::unique_ptr<decode::PictureFetch> below)
{
    picture::DeinterlaceSettings settings;
    settings.frames = options.deinterlace == Deinterlace::All ? picture::DeinterlaceFrames::All
                                                               : picture::DeinterlaceFrames::Interlaced;
    settings.order = options.fieldOrder == FieldOrder::Top      ? picture::FieldOrderChoice::Top
                     : options.fieldOrder == FieldOrder::Bottom ? picture::FieldOrderChoice::Bottom
                                                                : picture::FieldOrderChoice::Stream;
    settings.codecFlagsPictures = picture::CodecFlagsInterlacing(context.codec);
    return std::make_unique<DeinterlacedFetch>(settings, std::move(below));
}

const PictureStage kStages[] = {
    {"deinterlace", DeinterlaceWanted, MakeDeinterlacer},
};

}  // namespace

std::span<const PictureStage> PictureStages() { return kStages; }

decode::PictureFetchMaker StageFetchMaker(const PictureOptions& options, const StageContext& context)
{
    bool any = false;
    for (const PictureStage& stage : kStages)
        any = any || stage.wanted(options);
    if (!any)
        return {};
    return [options, context] {
        std::unique_ptr<decode::PictureFetch> fetch = std::make_unique<decode::EngineFetch>();
        for (const PictureStage& stage : kStages)
            if (stage.wanted(options))
                fetch = stage.make(options, context, std::move(fetch));
        return fetch;
    };
}

}  // namespace media
