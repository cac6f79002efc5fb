#pragma once

#include "Recording.h"

#include <QString>

// Reads a recording with FFmpeg's libraries: its start timecode (the "timecode" tag of the video
// stream, else of a timecode (data) stream, else of the file), the video stream's frame rate,
// its duration in frames and its picture size. Any file may be given: a damaged, empty or foreign
// one, or a folder, gives a recording that is not probed, with the reason in its warning; FFmpeg's
// own messages are kept off standard error. Safe to call from any thread.
class MediaProbe {
public:
    static Recording probe(const QString &path);
};
