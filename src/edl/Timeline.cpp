#include "Timeline.h"

#include "Cmx3600Writer.h"
#include "Errors.h"

#include <algorithm>
#include <optional>

namespace {

qint64 framesOf(const EdlTimecode &time, const FrameRate &rate)
{
    const QString misfit = rate.misfit(time);
    if (!misfit.isEmpty())
        throw CorvaneError(misfit);
    return rate.frameCount(time);
}

} // namespace

const TimelineSource &Timeline::source(int camera) const
{
    for (const TimelineSource &source : sources) {
        if (source.camera == camera)
            return source;
    }
    throw CorvaneError(QStringLiteral("Camera %1 has no clip on the timeline").arg(camera));
}

Timeline Timeline::fromCapture(const CaptureList &list, const CameraTable &cameras, const QString &name, int rate)
{
    const std::optional<FrameRate> whole = FrameRate::whole(rate);
    if (!whole)
        throw CorvaneError(QStringLiteral("The frame rate %1 is not a whole number from %2 to %3")
                               .arg(rate)
                               .arg(EdlTimecode::MinRate)
                               .arg(EdlTimecode::MaxRate));
    return fromCapture(list, cameras, name, *whole);
}

Timeline Timeline::fromCapture(const CaptureList &list, const CameraTable &cameras, const QString &name,
                               const FrameRate &rate)
{
    return fromShow(EdlEvents::show(list), cameras, name, rate);
}

Timeline Timeline::fromShow(const EdlEvents::Show &show, const CameraTable &cameras, const QString &name,
                            const FrameRate &rate)
{
    Timeline timeline;
    timeline.name = name;
    timeline.rate = rate;

    const auto reels = Cmx3600Writer::reels(cameras);
    QList<QList<EdlEvent>> perCamera;
    std::optional<EdlTimecode> first;
    const auto earliest = [&first](const EdlTimecode &time) {
        if (!first || time < *first)
            first = time;
    };
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        const QList<EdlEvent> own = EdlEvents::withoutEmpty(EdlEvents::ofCamera(show.ranges, camera));
        if (own.isEmpty())
            continue;
        perCamera.append(own);
        earliest(own.first().recordIn);
        timeline.sources.append({camera, Cmx3600Writer::cameraName(cameras, camera),
                                 reels[static_cast<size_t>(camera - 1)]});
    }
    if (!show.comments.isEmpty())
        earliest(show.comments.first().recordTime);
    if (!first)
        return timeline;
    timeline.start = *first;
    timeline.startFrame = framesOf(timeline.start, rate);

    qint64 end = timeline.startFrame;
    const auto clipOf = [&](const EdlEvent &event) {
        TimelineClip clip;
        clip.camera = event.camera;
        const qint64 recordIn = framesOf(event.recordIn, rate);
        const qint64 recordOut = framesOf(event.recordOut, rate);
        clip.recordStart = recordIn - timeline.startFrame;
        clip.sourceStart = framesOf(event.sourceIn, rate);
        // The record clock places the clip; the source gives its first frame.
        clip.duration = recordOut - recordIn;
        framesOf(event.sourceOut, rate);
        end = std::max(end, recordOut);
        return clip;
    };

    TimelineTrack program{ProgramName, true, {}};
    for (const EdlEvent &event : show.program)
        program.clips.append(clipOf(event));
    timeline.tracks.append(program);
    for (const QList<EdlEvent> &own : std::as_const(perCamera)) {
        TimelineTrack track{timeline.source(own.first().camera).name, false, {}};
        for (const EdlEvent &event : own)
            track.clips.append(clipOf(event));
        timeline.tracks.append(track);
    }
    for (const EdlComment &comment : show.comments) {
        const qint64 frame = framesOf(comment.recordTime, rate);
        timeline.markers.append({frame - timeline.startFrame, comment.text});
        end = std::max(end, frame + 1);
    }
    timeline.duration = end - timeline.startFrame;
    return timeline;
}
