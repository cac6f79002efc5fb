#pragma once

#include "EdlEvents.h"
#include "EdlText.h"
#include "FrameRate.h"

#include <QList>
#include <QString>

// The comments of a capture as the marker EDL that DaVinci Resolve reads onto a timeline's ruler
// (and writes from it): a "TITLE:" and an "FCM:" line, an empty line, then for every comment a
// one-frame event at the moment of its row on the record clock, on reel 001, the marker's colour,
// name and length on the line after it, and an empty line:
//
//   001  001      V     C        10:00:05:00 10:00:05:01 10:00:05:00 10:00:05:01
//    |C:ResolveColorBlue |M:Crane over the crowd |D:1
//
// (the event line ends in two blanks). The comment is written in ASCII (Cmx3600Writer::ascii),
// its '|' as '/' since '|' opens the next field. At a drop-frame rate the "FCM:" line says so and
// the timecodes have ';' before their frames, as in Cmx3600Writer.
class MarkersEdlWriter {
public:
    static inline const QString Colour = QStringLiteral("ResolveColorBlue");

    // The whole EDL into text, a marker at a time, in the order given. Throws CorvaneError for
    // a moment that does not fit the rate (FrameRate::misfit).
    static void write(const QString &title, const QList<EdlComment> &comments, const FrameRate &rate, EdlText &text);
};
