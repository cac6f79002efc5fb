#pragma once

#include "CameraTable.h"
#include "EdlEvents.h"
#include "FrameRate.h"
#include "Recording.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CaptureList;

// What a camera's clips show: the camera as the editor knows it and, when recordings are given,
// its recording, shared by every clip of the camera.
struct TimelineSource {
    int camera = 0; // 1 to 16
    QString name;   // Cmx3600Writer::cameraName
    QString reel;   // the camera's EDL reel (Cmx3600Writer::reels)
    // The camera's recording; without one the clips' sources are frame counts of the source
    // timecode at the timeline's rate and reference no file.
    std::optional<Recording> recording;
    // The rate of the clips' source times: the recording's when it was read and is one FrameRate
    // knows, else the timeline's.
    FrameRate rate;
    // What the recording holds, at rate: from its start timecode (frames from 00:00:00:00) for
    // its duration; one whose duration is not known (missing, unreadable) holds what its clips
    // show.
    qint64 availableStart = 0;
    qint64 availableDuration = 0;
    // What the camera's clips show of it, on every track: from the earliest source in to the
    // latest source out (frames at rate).
    qint64 clipsStart = 0;
    qint64 clipsEnd = 0;
};

// A comment at its moment: frames from the timeline's start.
struct TimelineMarker {
    qint64 frame = 0;
    QString text;
};

// A range of one camera on a track, in frames.
struct TimelineClip {
    int camera = 0;         // its source
    qint64 recordStart = 0; // from the timeline's start
    // The source in as a frame count from 00:00:00:00 at the source's rate; with a recording, on
    // the recording's own clock (a day more when the show passed midnight after it began).
    qint64 sourceStart = 0;
    qint64 duration = 0;       // at the timeline's rate
    qint64 sourceDuration = 0; // at the source's rate
    EdlTimecode sourceIn;      // as the rows give it
};

// Clips in record order, without overlaps; what lies between them is dark.
struct TimelineTrack {
    QString name;
    bool enabled = true;
    QList<TimelineClip> clips; // none when the timeline's clips are made as they are walked
    int camera = 0;            // the camera of a camera's track, 0 for the program
};

// A capture as a timeline for editors that import whole timelines, with frame counts at one
// rate (at an NTSC rate counted on the timebase, or with drop-frame numbering). Its first track, "Program", plays the program cut (EdlEvents::program): the camera on
// air at every moment, dark where none is. Then one track per camera used, disabled, with every
// range in which that camera is on, for cutting again. Ranges of no length are left out. Every
// commented row is one marker of the program track at its row's moment; the timeline begins at
// the first clip or marker and lasts to the end of the last clip or the frame of the last marker.
class Timeline {
public:
    static inline const QString ProgramName = QStringLiteral("Program");

    QString name;
    FrameRate rate;
    EdlTimecode start;     // record time of the first clip or marker
    qint64 startFrame = 0; // start as a frame count at rate
    qint64 duration = 0;
    QList<TimelineSource> sources; // the cameras used, by number
    QList<TimelineTrack> tracks;   // the program first, then the cameras by number
    QList<TimelineMarker> markers; // on the program track, in row order

    // The source of a camera used.
    const TimelineSource &source(int camera) const;

    // The clips of tracks[track] in record order: those kept, or, for a timeline made by
    // fromRows, made again from the rows as they are walked (none kept, so that a timeline of
    // any length takes little memory; the rows must outlive the timeline).
    using EachClip = std::function<void(const TimelineClip &clip)>;
    void eachClip(qsizetype track, const EachClip &each) const;

    // The timeline fromCapture gives, its clips not kept but made from the rows when walked
    // (eachClip); every time is checked here, so walking them throws nothing.
    static Timeline fromRows(const EdlRows &rows, const QList<EdlComment> &comments, const CameraTable &cameras,
                             const QString &name, const FrameRate &rate, const QList<Recording> &recordings = {});

    // Throws CorvaneError for rows EdlEvents refuses and for a timecode that does not fit the
    // rate (FrameRate::misfit); with a whole rate, also for one outside EdlTimecode's range.
    static Timeline fromCapture(const CaptureList &list, const CameraTable &cameras, const QString &name,
                                const FrameRate &rate, const QList<Recording> &recordings = {});
    static Timeline fromCapture(const CaptureList &list, const CameraTable &cameras, const QString &name, int rate);
    static Timeline fromShow(const EdlEvents::Show &show, const CameraTable &cameras, const QString &name,
                             const FrameRate &rate);

    // Gives each camera used its recording (by camera number; a camera without one keeps none),
    // so that its clips' sources are on the recording's clock at its rate.
    void useRecordings(const QList<Recording> &recordings);
    bool hasRecordings() const;
    // The file:// URL of a recording's path, made absolute.
    static QString fileUrl(const QString &path);

private:
    TimelineClip clipOf(const EdlEvent &event) const;
    // The clip's source on its source's clock (useRecordings).
    void placeSource(TimelineClip &clip) const;
    // Each event of track's clips, from the rows.
    void eachEvent(const TimelineTrack &track, const EdlRows::EachEvent &each) const;
    void findClipSpans();

    const EdlRows *m_rows = nullptr;
};
