#pragma once

#include "EdlTimecode.h"

#include <QString>
#include <QStringView>

#include <optional>

// The frame rate of an EDL or timeline: a whole timebase (the frames a timecode counts in a
// second), whether the picture runs at 1000/1001 of it (NTSC: 23.976, 29.97, 59.94), and whether
// its timecodes drop frame numbers to keep to the clock (29.97 and 59.94 only: the first two, or
// four, frame numbers of every minute but each tenth). A non-drop rate counts timecodes at the
// timebase, so 29.97 non-drop counts 30 numbers a second and runs slow against the clock.
class FrameRate {
public:
    // 25 fps: the rate of a timecode text that names none.
    FrameRate() = default;
    // A whole rate (EdlTimecode::MinRate to MaxRate), not NTSC, not drop frame.
    static std::optional<FrameRate> whole(int fps);
    // "23.976" (or "23.98"), "24", "25", "29.97", "30", "50", "59.94", "60", or any whole number
    // from EdlTimecode::MinRate to MaxRate; "DF" after 29.97 or 59.94 ("29.97DF", "29.97 df")
    // asks for drop frame, "NDF" says non-drop. Nothing else.
    static std::optional<FrameRate> parse(QStringView text);
    // What parse takes, for messages: "23.976, 24, 25, 29.97, 30, 50, 59.94, 60 or a whole number
    // from 1 to 100; 29.97DF or 59.94DF for drop frame".
    static QString accepted();
    // The rate a setting names as parse takes it; throws CorvaneError naming the setting (key)
    // and what it holds when it names none.
    static FrameRate ofSetting(const QString &key, const QString &text);
    // The rate of an NTSC or whole picture rate num/den (30000/1001, 25/1), with drop frame where
    // asked and the rate allows it; nullopt for any other rate.
    static std::optional<FrameRate> fromRational(int num, int den, bool dropFrame);

    int timebase() const { return m_timebase; }
    bool ntsc() const { return m_ntsc; }
    bool dropFrame() const { return m_dropFrame; }
    // The picture rate as a fraction: timebase * 1000 / 1001 for NTSC, else timebase / 1.
    int numerator() const { return m_ntsc ? m_timebase * 1000 : m_timebase; }
    int denominator() const { return m_ntsc ? 1001 : 1; }
    double fps() const { return double(numerator()) / denominator(); }
    // "25", "29.97", "29.97 DF", "23.976", "59.94 DF": as parse takes it.
    QString name() const;

    // The frames field is below the timebase, and a drop-frame timecode is not one of the numbers
    // dropped.
    bool fits(const EdlTimecode &timecode) const;
    // Why a timecode does not fit ("Timecode 10:00:00:27 has more frames than 25 a second"), or
    // nothing when it fits.
    QString misfit(const EdlTimecode &timecode) const;
    // Frames since 00:00:00:00 (which the timecode must fit).
    qint64 frameCount(const EdlTimecode &timecode) const;
    // The timecode frames frames after 00:00:00:00; hours of 24 and more past a day.
    EdlTimecode timecode(qint64 frames) const;
    // "hh:mm:ss:ff", or "hh:mm:ss;ff" for drop frame.
    QString text(const EdlTimecode &timecode) const;
    // Frames in a day of timecode (24 hours of numbers).
    qint64 framesPerDay() const;

    friend bool operator==(const FrameRate &, const FrameRate &) = default;

private:
    FrameRate(int timebase, bool ntsc, bool dropFrame) : m_timebase(timebase), m_ntsc(ntsc), m_dropFrame(dropFrame) {}
    // Frame numbers dropped at each minute not divisible by ten: 2 at 29.97, 4 at 59.94.
    int dropped() const { return m_dropFrame ? m_timebase / 15 : 0; }

    int m_timebase = 25;
    bool m_ntsc = false;
    bool m_dropFrame = false;
};
