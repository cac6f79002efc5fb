#include "Recording.h"

extern "C" {
#include <libavutil/timecode.h>
}


int MediaRate::timebase() const
{
    if (!isValid())
        return 0;
    return static_cast<int>((static_cast<qint64>(numerator) + denominator / 2) / denominator);
}

QString MediaRate::text() const
{
    if (!isValid())
        return QString();
    if (numerator % denominator == 0)
        return QString::number(numerator / denominator);
    const double fps = static_cast<double>(numerator) / denominator;
    // 29.97 and 59.94, but 23.976.
    QString shown = QString::number(fps, 'f', ntsc() && timebase() % 30 == 0 ? 2 : 3);
    return shown;
}

MediaRate MediaRate::of(int timebase, bool ntsc)
{
    return ntsc ? MediaRate{timebase * 1000, 1001} : MediaRate{timebase, 1};
}

namespace RecordingTimecode {

namespace {

AVRational rational(MediaRate rate)
{
    return {rate.numerator, rate.denominator};
}

int twoDigits(QStringView text, qsizetype at)
{
    const QChar tens = text[at];
    const QChar ones = text[at + 1];
    if (!tens.isDigit() || !ones.isDigit() || tens.unicode() > '9' || ones.unicode() > '9')
        return -1;
    return (tens.unicode() - '0') * 10 + (ones.unicode() - '0');
}

} // namespace

std::optional<qint64> frames(QStringView text, MediaRate rate, bool *dropFrame)
{
    const int timebase = rate.timebase();
    if (timebase <= 0 || text.size() != 11 || text[2] != u':' || text[5] != u':')
        return std::nullopt;
    const QChar separator = text[8];
    if (separator != u':' && separator != u';' && separator != u'.')
        return std::nullopt;
    const bool drop = separator != u':';
    const int hours = twoDigits(text, 0);
    const int minutes = twoDigits(text, 3);
    const int seconds = twoDigits(text, 6);
    const int frame = twoDigits(text, 9);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || frame < 0
        || frame >= timebase)
        return std::nullopt;
    if (drop && timebase % 30 != 0)
        return std::nullopt;
    // Frames a drop-frame timecode skips: at the start of each minute but every tenth.
    const int dropped = timebase / 30 * 2;
    if (drop && seconds == 0 && minutes % 10 != 0 && frame < dropped)
        return std::nullopt;
    AVTimecode timecode;
    if (av_timecode_init_from_components(&timecode, rational(rate), drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, hours,
                                         minutes, seconds, frame, nullptr)
        < 0)
        return std::nullopt;
    if (dropFrame)
        *dropFrame = drop;
    return timecode.start;
}

QString text(qint64 frames, MediaRate rate, bool dropFrame)
{
    const int timebase = rate.timebase();
    if (timebase <= 0)
        return QString();
    const bool drop = dropFrame && timebase % 30 == 0;
    // The day's frames; a drop-frame day has fewer.
    const qint64 perDay = drop ? qint64(24) * 6 * (timebase * 600 - 9 * (timebase / 30 * 2)) : qint64(86400) * timebase;
    frames %= perDay;
    if (frames < 0)
        frames += perDay;
    AVTimecode timecode;
    if (av_timecode_init(&timecode, rational(rate), (drop ? AV_TIMECODE_FLAG_DROPFRAME : 0) | AV_TIMECODE_FLAG_24HOURSMAX,
                         0, nullptr)
        < 0)
        return QString();
    char buffer[AV_TIMECODE_STR_SIZE];
    return QString::fromLatin1(av_timecode_make_string(&timecode, buffer, static_cast<int>(frames)));
}

} // namespace RecordingTimecode
