#include "MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

QString errorText(int error)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> buffer{};
    av_strerror(error, buffer.data(), buffer.size());
    return QString::fromUtf8(buffer.data());
}

// Rates that are within a thousandth of a frame of an NTSC rate are that rate (a file may store
// 2997/100 or a rounded time base).
MediaRate rateOf(AVRational rational)
{
    av_reduce(&rational.num, &rational.den, rational.num, rational.den, 1 << 30);
    MediaRate rate{rational.num, rational.den};
    const double fps = av_q2d(rational);
    for (const int timebase : {24, 30, 48, 60, 120}) {
        const MediaRate ntsc = MediaRate::of(timebase, true);
        if (std::abs(fps - static_cast<double>(ntsc.numerator) / ntsc.denominator) < 0.001)
            return ntsc;
    }
    return rate;
}

const char *timecodeTag(const AVFormatContext &context, const AVStream &video)
{
    if (const AVDictionaryEntry *entry = av_dict_get(video.metadata, "timecode", nullptr, 0))
        return entry->value;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream &stream = *context.streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_DATA)
            continue;
        if (const AVDictionaryEntry *entry = av_dict_get(stream.metadata, "timecode", nullptr, 0))
            return entry->value;
    }
    if (const AVDictionaryEntry *entry = av_dict_get(context.metadata, "timecode", nullptr, 0))
        return entry->value;
    return nullptr;
}

qint64 durationOf(const AVFormatContext &context, const AVStream &video, AVRational rate)
{
    if (video.nb_frames > 0)
        return video.nb_frames;
    const AVRational frame = av_inv_q(rate);
    if (video.duration != AV_NOPTS_VALUE && video.duration > 0)
        return av_rescale_q(video.duration, video.time_base, frame);
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return av_rescale_q(context.duration, AVRational{1, AV_TIME_BASE}, frame);
    return 0;
}

struct ContextCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

} // namespace

Recording MediaProbe::probe(const QString &path)
{
    // FFmpeg tells a damaged file's troubles on standard error; the warning says what matters.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    Recording recording;
    recording.path = path;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        recording.warning = QStringLiteral("%1 not found").arg(shown);
        return recording;
    }
    if (!info.isFile()) {
        recording.warning = QStringLiteral("%1 is not a file").arg(shown);
        return recording;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        recording.warning = QStringLiteral("%1 cannot be read (%2)").arg(shown, file.errorString());
        return recording;
    }
    file.close();
    recording.found = true;
    const auto unreadable = [&](const QString &why) {
        recording.warning = QStringLiteral("%1 cannot be read as a recording (%2)").arg(shown, why);
        return recording;
    };
    if (info.size() == 0)
        return unreadable(QStringLiteral("the file is empty"));

    AVFormatContext *opened = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int error = avformat_open_input(&opened, name.constData(), nullptr, nullptr);
    if (error < 0)
        return unreadable(errorText(error));
    const std::unique_ptr<AVFormatContext, ContextCloser> context(opened);
    error = avformat_find_stream_info(context.get(), nullptr);
    if (error < 0)
        return unreadable(errorText(error));
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return unreadable(QStringLiteral("it has no video"));
    const AVStream &video = *context->streams[index];
    AVRational rational = video.r_frame_rate;
    if (rational.num <= 0 || rational.den <= 0)
        rational = video.avg_frame_rate;
    if (rational.num <= 0 || rational.den <= 0)
        return unreadable(QStringLiteral("its video has no frame rate"));

    recording.probed = true;
    recording.rate = rateOf(rational);
    recording.width = video.codecpar->width;
    recording.height = video.codecpar->height;
    recording.duration = durationOf(*context, video, AVRational{recording.rate.numerator, recording.rate.denominator});

    const char *tag = timecodeTag(*context, video);
    const QString timecode = tag ? QString::fromUtf8(tag).trimmed() : QString();
    bool dropFrame = false;
    const std::optional<qint64> start = RecordingTimecode::frames(timecode, recording.rate, &dropFrame);
    if (start) {
        recording.startFrame = *start;
        recording.startText = timecode;
        recording.dropFrame = dropFrame;
    } else if (timecode.isEmpty()) {
        recording.warning = QStringLiteral("%1 has no timecode: taken to start at %2").arg(shown, recording.startText);
    } else {
        recording.warning = QStringLiteral("%1 has a timecode %2 that does not fit %3 fps: taken to start at %4")
                                .arg(shown, timecode, recording.rate.text(), recording.startText);
    }
    return recording;
}
