#pragma once

#include "CameraTable.h"
#include "FrameRate.h"
#include "Recording.h"
#include "RecordingsPattern.h"

#include <QList>
#include <QString>
#include <QStringList>

class CaptureList;

// The camera recordings of a capture: a recording per camera used, named by the recordings
// pattern with the camera's EDL reel (Cmx3600Writer::reels). This is what the EDL and timeline
// writers take (EdlOptions::recordings) to reference each camera's file.
class EdlRecordings {
public:
    // The cameras of a capture and where its show starts on the recorders' clock.
    struct Show {
        QList<RecordingsPattern::Camera> cameras; // the cameras on at any row, by number, with their reels
        qint64 startFrame = 0; // the reader timecode of the first row with a camera on, in frames at the rate
    };

    // Throws CorvaneError for a camera state that is not hexadecimal, and for a reader timecode of
    // that first row that is not one or does not fit the rate (FrameRate::misfit).
    static Show showOf(const CaptureList &list, const CameraTable &cameras, const FrameRate &rate);

    // The recordings of the show's cameras (RecordingsPattern::resolve at the show's start and
    // rate). Throws CorvaneError as showOf does and for a pattern with a problem.
    static QList<Recording> resolve(const QString &pattern, const CaptureList &list, const CameraTable &cameras,
                                    const FrameRate &rate);

    // A frame rate as the recordings give theirs.
    static MediaRate mediaRate(const FrameRate &rate) { return MediaRate{rate.numerator(), rate.denominator()}; }

    // What the operator reads of a pattern before an export: its problem, or a line per camera
    // of the show, "Camera <n> (<reel>): <path>: found" or ": missing" or ": unreadable" (a
    // file FFmpeg cannot read). Only probes files, so it may run on any thread.
    static QStringList check(const QString &pattern, const Show &show);
};
