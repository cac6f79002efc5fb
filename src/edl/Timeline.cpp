#include "Timeline.h"

#include "Cmx3600Writer.h"
#include "Errors.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A camera used, its clips' sources at the timeline's rate until a recording says otherwise.
TimelineSource timelineCameraSource(const CameraTable &cameras, const std::array<QString, CameraTable::CameraCount> &reels,
                            int camera, const FrameRate &rate)
{
    TimelineSource source;
    source.camera = camera;
    source.name = Cmx3600Writer::cameraName(cameras, camera);
    source.reel = reels[static_cast<size_t>(camera - 1)];
    source.rate = rate;
    return source;
}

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
                               const FrameRate &rate, const QList<Recording> &recordings)
{
    Timeline timeline = fromShow(EdlEvents::show(list), cameras, name, rate);
    timeline.useRecordings(recordings);
    return timeline;
}

namespace {

// The frames from 00:00:00:00 to a timecode of the show's rate at another rate, by the clock:
// the same seconds, the frames scaled (12 of 30 is 10 of 25), a number drop frame skips taken
// as the next.
qint64 framesAtRate(const EdlTimecode &time, const FrameRate &from, const FrameRate &to)
{
    if (from.timebase() == to.timebase())
        return to.frameCount(time);
    const int scaled = static_cast<int>(qint64(time.frames()) * to.timebase() / from.timebase());
    EdlTimecode at = EdlTimecode::fromFields(time.hours(), time.minutes(), time.seconds(), scaled);
    while (!to.fits(at))
        at = EdlTimecode::fromFields(at.hours(), at.minutes(), at.seconds(), at.frames() + 1);
    return to.frameCount(at);
}

} // namespace

QString Timeline::fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

bool Timeline::hasRecordings() const
{
    return std::any_of(sources.begin(), sources.end(), [](const TimelineSource &s) { return s.recording.has_value(); });
}

void Timeline::useRecordings(const QList<Recording> &recordings)
{
    for (TimelineSource &source : sources) {
        source.recording.reset();
        source.rate = rate;
        for (const Recording &recording : recordings) {
            if (recording.camera == source.camera)
                source.recording = recording;
        }
        if (!source.recording)
            continue;
        const Recording &recording = *source.recording;
        // A recording's own rate wins; one not read is at the timeline's.
        if (recording.probed && recording.rate.isValid()) {
            if (const std::optional<FrameRate> own =
                    FrameRate::fromRational(recording.rate.numerator, recording.rate.denominator, recording.dropFrame))
                source.rate = *own;
        }
        source.availableStart = recording.startFrame;
        source.availableDuration = recording.duration;
    }
    for (TimelineTrack &track : tracks) {
        for (TimelineClip &clip : track.clips)
            placeSource(clip);
    }
    findClipSpans();
    // A recording whose length is not known holds at least what its clips show.
    for (TimelineSource &source : sources) {
        if (source.recording && source.availableDuration <= 0)
            source.availableDuration = std::max<qint64>(0, source.clipsEnd - source.availableStart);
    }
}

void Timeline::placeSource(TimelineClip &clip) const
{
    const TimelineSource &source = this->source(clip.camera);
    if (!source.recording && source.rate == rate)
        return;
    clip.sourceStart = framesAtRate(clip.sourceIn, rate, source.rate);
    clip.sourceDuration =
        source.rate == rate ? clip.duration : qRound64(double(clip.duration) * source.rate.fps() / rate.fps());
    // The recorders' clock passes midnight: a source in more than half a day before the
    // recording's start is on the day after it (less is a recording begun late).
    if (source.recording && source.availableStart - clip.sourceStart > source.rate.framesPerDay() / 2)
        clip.sourceStart += source.rate.framesPerDay();
}

void Timeline::findClipSpans()
{
    for (TimelineSource &source : sources) {
        source.clipsStart = std::numeric_limits<qint64>::max();
        source.clipsEnd = std::numeric_limits<qint64>::min();
    }
    for (qsizetype track = 0; track < tracks.size(); ++track) {
        eachClip(track, [this](const TimelineClip &clip) {
            for (TimelineSource &source : sources) {
                if (source.camera == clip.camera) {
                    source.clipsStart = std::min(source.clipsStart, clip.sourceStart);
                    source.clipsEnd = std::max(source.clipsEnd, clip.sourceStart + clip.sourceDuration);
                }
            }
        });
    }
    for (TimelineSource &source : sources) {
        if (source.clipsStart > source.clipsEnd)
            source.clipsStart = source.clipsEnd = 0;
    }
}

void Timeline::eachEvent(const TimelineTrack &track, const EdlRows::EachEvent &each) const
{
    if (track.camera == 0)
        m_rows->eachProgramEvent({}, each);
    else
        m_rows->eachCameraEvent(track.camera, {}, each);
}

void Timeline::eachClip(qsizetype track, const EachClip &each) const
{
    const TimelineTrack &chosen = tracks[track];
    if (!m_rows) {
        for (const TimelineClip &clip : chosen.clips)
            each(clip);
        return;
    }
    eachEvent(chosen, [&](const EdlEvent &event) {
        TimelineClip clip = clipOf(event);
        placeSource(clip);
        each(clip);
    });
}

TimelineClip Timeline::clipOf(const EdlEvent &event) const
{
    TimelineClip clip;
    clip.camera = event.camera;
    const qint64 recordIn = framesOf(event.recordIn, rate);
    const qint64 recordOut = framesOf(event.recordOut, rate);
    clip.recordStart = recordIn - startFrame;
    clip.sourceStart = framesOf(event.sourceIn, rate);
    clip.sourceIn = event.sourceIn;
    // The record clock places the clip; the source gives its first frame.
    clip.duration = recordOut - recordIn;
    clip.sourceDuration = clip.duration;
    framesOf(event.sourceOut, rate);
    return clip;
}

Timeline Timeline::fromRows(const EdlRows &rows, const QList<EdlComment> &comments, const CameraTable &cameras,
                            const QString &name, const FrameRate &rate, const QList<Recording> &recordings)
{
    Timeline timeline;
    timeline.name = name;
    timeline.rate = rate;
    timeline.m_rows = &rows;

    const auto reels = Cmx3600Writer::reels(cameras);
    std::optional<EdlTimecode> first;
    const auto earliest = [&first](const EdlTimecode &time) {
        if (!first || time < *first)
            first = time;
    };
    TimelineTrack program{ProgramName, true, {}, 0};
    QList<TimelineTrack> cameraTracks;
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        std::optional<EdlTimecode> in;
        rows.eachCameraEvent(camera, {}, [&in](const EdlEvent &event) {
            if (!in)
                in = event.recordIn;
        });
        if (!in)
            continue;
        earliest(*in);
        timeline.sources.append(timelineCameraSource(cameras, reels, camera, rate));
        cameraTracks.append({timeline.sources.last().name, false, {}, camera});
    }
    if (!comments.isEmpty())
        earliest(comments.first().recordTime);
    if (!first)
        return timeline;
    timeline.start = *first;
    timeline.startFrame = framesOf(timeline.start, rate);
    timeline.tracks.append(program);
    timeline.tracks.append(cameraTracks);

    // Every clip made once here: its times checked, the timeline's end found.
    qint64 end = timeline.startFrame;
    for (const TimelineTrack &track : std::as_const(timeline.tracks)) {
        timeline.eachEvent(track, [&](const EdlEvent &event) {
            const TimelineClip clip = timeline.clipOf(event);
            end = std::max(end, timeline.startFrame + clip.recordStart + clip.duration);
        });
    }
    for (const EdlComment &comment : comments) {
        const qint64 frame = framesOf(comment.recordTime, rate);
        timeline.markers.append({frame - timeline.startFrame, comment.text});
        end = std::max(end, frame + 1);
    }
    timeline.duration = end - timeline.startFrame;
    timeline.useRecordings(recordings);
    return timeline;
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
        timeline.sources.append(timelineCameraSource(cameras, reels, camera, rate));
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
        clip.sourceIn = event.sourceIn;
        // The record clock places the clip; the source gives its first frame.
        clip.duration = recordOut - recordIn;
        clip.sourceDuration = clip.duration;
        framesOf(event.sourceOut, rate);
        end = std::max(end, recordOut);
        return clip;
    };

    TimelineTrack program{ProgramName, true, {}, 0};
    for (const EdlEvent &event : show.program)
        program.clips.append(clipOf(event));
    timeline.tracks.append(program);
    for (const QList<EdlEvent> &own : std::as_const(perCamera)) {
        TimelineTrack track{timeline.source(own.first().camera).name, false, {}, own.first().camera};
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
