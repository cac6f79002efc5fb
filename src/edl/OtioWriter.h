#pragma once

#include "EdlText.h"
#include "Timeline.h"

#include <QByteArray>
#include <QJsonObject>

// A timeline as an OpenTimelineIO file (.otio, JSON): a Timeline.1 whose Stack.1 holds the video
// Track.1 items of the timeline, the program first, the cameras' disabled ("enabled": false);
// each track holds Gap.1 and Clip.2 items end to end from the timeline's start, the program's
// to the timeline's end. A clip is named after its camera and keeps the reel under metadata
// "cmx_3600"; its media is the camera's recording (ExternalReference.1: target_url, the file's
// available_range at its rate, source ranges on the recording's clock), or none
// (MissingReference.1) without recordings. The comments are Marker.2 items of the program track,
// at their frames in the track's time. Times are RationalTime.1 at the timeline's rate (an NTSC
// rate as its exact fraction: 30000/1001 is 29.97002997002997), source times as frame counts of
// the source timecode (Timeline).
class OtioWriter {
public:
    static inline const QString Extension = QStringLiteral(".otio");

    static QJsonObject toJson(const Timeline &timeline);
    // Indented JSON, UTF-8.
    static QByteArray write(const Timeline &timeline);
    // The same into text, handed on as it is made: the items of the tracks are written one by
    // one, never all held.
    static void write(const Timeline &timeline, EdlText &text);

private:
    // Without children, each track's children are one string, childrenStandIn as JSON writes it,
    // and so are the program's markers (markersStandIn).
    static QJsonObject toJson(const Timeline &timeline, bool withChildren);
    static QByteArray childrenStandIn(qsizetype track);
    // Without children, the program's markers are one string too.
    static QByteArray markersStandIn();
};
