#pragma once

#include "EdlText.h"
#include "Timeline.h"

#include <QByteArray>

// A timeline as Final Cut Pro 7 XML (xmeml version 5): one sequence whose video holds the
// timeline's tracks, the program first (V1; tracks have no names in this format), then the
// cameras' with <enabled>FALSE</enabled>. Each clip is a clipitem placed by start and end (frames
// from the sequence's start) that shows in to out of its camera's file. With recordings a
// camera's file is its recording: <pathurl>, the recording's start <timecode>, <duration> and
// <rate>, its picture size under <samplecharacteristics>. Without, the file has no media of its
// own (offline, to be relinked by reel and timecode): it begins at the camera's earliest source
// in. Its timecode carries the reel. Comments are sequence markers, after the
// media. Every <rate> is the timebase with <ntsc> TRUE for 23.976, 29.97 and 59.94; at a
// drop-frame rate a <timecode> has <displayformat>DF</displayformat> and ';' before its frames.
class Fcp7XmlWriter {
public:
    static inline const QString Extension = QStringLiteral(".xml");

    // UTF-8, indented.
    static QByteArray write(const Timeline &timeline);
    // The same into text, handed on as it is made.
    static void write(const Timeline &timeline, EdlText &text);
};
