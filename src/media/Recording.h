#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A frame rate as a fraction of whole numbers: 25/1, 30000/1001 (29.97), 24000/1001 (23.976).
struct MediaRate {
    int numerator = 25;
    int denominator = 1;

    // The whole frames a second that timecodes count: 30 for 30000/1001.
    int timebase() const;
    // A rate of the NTSC family (a denominator of 1001).
    bool ntsc() const { return denominator == 1001; }
    bool isValid() const { return numerator > 0 && denominator > 0; }
    // "25", "29.97", "23.976"; a rate that is not a whole number or an NTSC rate: to three
    // decimals.
    QString text() const;

    // The NTSC rate of a timebase (30 gives 30000/1001) or the whole rate.
    static MediaRate of(int timebase, bool ntsc);

    friend bool operator==(const MediaRate &, const MediaRate &) = default;
};

// Timecodes of recordings as frame counts from 00:00:00:00, non-drop ("hh:mm:ss:ff") or drop
// frame ("hh:mm:ss;ff": frames 0 and 1, at 60 frames 0 to 3, are left out of each minute but
// every tenth), at a rate's timebase.
namespace RecordingTimecode {
// The frames from 00:00:00:00 to text at rate. A ";" or "." before the frames makes it drop frame
// (dropFrame, when given, tells which), which only a timebase that is a multiple of 30 has.
// Nothing for anything else, or for fields out of their ranges.
std::optional<qint64> frames(QStringView text, MediaRate rate, bool *dropFrame = nullptr);
// The timecode frames after 00:00:00:00 at rate, wrapping at midnight; drop frame only for a
// timebase that is a multiple of 30.
QString text(qint64 frames, MediaRate rate, bool dropFrame);
} // namespace RecordingTimecode

// One camera's recording as a timeline references it. A file that is found and that FFmpeg reads
// gives its own start, rate, duration and size (probed); otherwise the recording is still
// referenced, its start and rate being the show's (RecordingsPattern::resolve) and warning saying
// so.
struct Recording {
    int camera = 0;   // 1 to 16; 0 when probed on its own
    QString path;
    bool found = false;  // the path is a file that can be read
    bool probed = false; // FFmpeg read it
    qint64 startFrame = 0;                       // the start timecode as frames from 00:00:00:00
    QString startText = QStringLiteral("00:00:00:00"); // the start timecode as the recording writes it
    MediaRate rate;
    bool dropFrame = false; // its timecode is drop frame (";")
    qint64 duration = 0;    // in frames; 0 when not known
    int width = 0;
    int height = 0;
    // Why the recording is not (wholly) read; empty when it is.
    QString warning;

    int timebase() const { return rate.timebase(); }
    bool ntsc() const { return rate.ntsc(); }
};
