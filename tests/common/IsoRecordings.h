#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Camera recordings for tests, made with the ffmpeg program, and the reading of their frames
// back, with nothing of Corvane's own code: what a test finds in a recording is what ffmpeg
// wrote and decoded.
//
// A recording has one camera's colour over its upper part (CameraColours) and, under it, the
// frame's index from the recording's first frame burnt in as IndexBits blocks, black for 0 and
// white for 1, the highest bit first. Its codec is lossless (QuickTime Animation in .mov, FFV1
// in .mkv), so the colour and the blocks read back exactly. A timecode track (.mov) or tag (.mkv)
// gives the recording's start.
namespace IsoRecordings {

constexpr int Width = 64;
constexpr int Height = 48;
constexpr int ColourRows = 32; // the camera's colour; the blocks below
constexpr int IndexBits = 16;
constexpr int BlockWidth = Width / IndexBits;
constexpr int FrameBytes = Width * Height * 3;

struct Colour {
    int red;
    int green;
    int blue;
};

// Camera n's colour is CameraColours[n - 1]: channels of 0, 128 or 255, no two alike.
inline constexpr std::array<Colour, 16> CameraColours = {{
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},   {255, 0, 255},  {0, 255, 255},
    {255, 128, 0},   {128, 0, 255},   {0, 128, 255},   {128, 255, 0},   {255, 0, 128},  {0, 255, 128},
    {128, 128, 128}, {128, 0, 0},     {0, 128, 0},     {0, 0, 128},
}};

// One recording to make.
struct Plan {
    int camera = 1;
    QString rate = QStringLiteral("25");             // as ffmpeg takes it: "25", "30000/1001"
    QString timecode = QStringLiteral("09:59:50:00"); // ";" before the frames: drop frame; empty: none
    int frames = 50;
    QString extension = QStringLiteral("mov"); // "mov" (QuickTime Animation) or "mkv" (FFV1)
};

// What a frame shows: its camera (0 when its colour is none of CameraColours) and burnt index.
struct Frame {
    int camera = 0;
    int index = -1;
    friend bool operator==(const Frame &, const Frame &) = default;
};

inline QString ffmpegProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

inline QString ffprobeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

// Runs a program to its end; its standard output, or nothing with the reason in error.
inline std::optional<QByteArray> run(const QString &program, const QStringList &arguments, const QByteArray &input,
                                     QString *error)
{
    if (program.isEmpty()) {
        *error = QStringLiteral("ffmpeg and ffprobe are needed (Debian package ffmpeg)");
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        *error = program + QStringLiteral(": ") + process.errorString();
        return std::nullopt;
    }
    // Written in parts while reading, so that neither side's pipe fills.
    qsizetype written = 0;
    while (written < input.size()) {
        const qint64 step = process.write(input.constData() + written, std::min<qsizetype>(input.size() - written, 1 << 16));
        if (step < 0)
            break;
        written += step;
        process.waitForBytesWritten(-1);
    }
    process.closeWriteChannel();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(-1);
        output += process.readAllStandardOutput();
    }
    process.waitForFinished(-1);
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(program, arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return output;
}

// The pixels of frame index of camera's recording, as rgb24.
inline QByteArray framePixels(int camera, int index)
{
    QByteArray pixels(FrameBytes, '\0');
    const Colour colour = CameraColours[static_cast<size_t>(camera - 1)];
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            char *pixel = pixels.data() + (y * Width + x) * 3;
            if (y < ColourRows) {
                pixel[0] = static_cast<char>(colour.red);
                pixel[1] = static_cast<char>(colour.green);
                pixel[2] = static_cast<char>(colour.blue);
            } else {
                const bool one = (index >> (IndexBits - 1 - x / BlockWidth)) & 1;
                pixel[0] = pixel[1] = pixel[2] = static_cast<char>(one ? 255 : 0);
            }
        }
    }
    return pixels;
}

// Makes the recording at path. False, with the reason in error, when ffmpeg could not.
inline bool make(const QString &path, const Plan &plan, QString *error)
{
    QByteArray frames;
    frames.reserve(qsizetype(FrameBytes) * plan.frames);
    for (int index = 0; index < plan.frames; ++index)
        frames += framePixels(plan.camera, index);
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("rgb24"), QStringLiteral("-s"),
                             QStringLiteral("%1x%2").arg(Width).arg(Height), QStringLiteral("-r"), plan.rate,
                             QStringLiteral("-i"), QStringLiteral("-")};
    if (plan.extension == QLatin1String("mkv"))
        arguments << QStringLiteral("-c:v") << QStringLiteral("ffv1");
    else
        arguments << QStringLiteral("-c:v") << QStringLiteral("qtrle");
    if (!plan.timecode.isEmpty())
        arguments << QStringLiteral("-timecode") << plan.timecode;
    arguments << path;
    return run(ffmpegProgram(), arguments, frames, error).has_value();
}

// The camera and index one frame's pixels show.
inline Frame frameOf(const char *pixels)
{
    const auto at = [pixels](int x, int y) { return reinterpret_cast<const unsigned char *>(pixels) + (y * Width + x) * 3; };
    Frame frame;
    const unsigned char *middle = at(Width / 2, ColourRows / 2);
    for (size_t camera = 0; camera < CameraColours.size(); ++camera) {
        const Colour colour = CameraColours[camera];
        if (middle[0] == colour.red && middle[1] == colour.green && middle[2] == colour.blue)
            frame.camera = static_cast<int>(camera) + 1;
    }
    frame.index = 0;
    for (int bit = 0; bit < IndexBits; ++bit) {
        const unsigned char *block = at(bit * BlockWidth + BlockWidth / 2, (ColourRows + Height) / 2);
        frame.index = frame.index * 2 + (block[0] > 127 ? 1 : 0);
    }
    return frame;
}

// Every frame of a recording made by make, decoded, in order.
inline std::optional<QList<Frame>> frames(const QString &path, QString *error)
{
    const std::optional<QByteArray> raw =
        run(ffmpegProgram(),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
             QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")},
            QByteArray(), error);
    if (!raw)
        return std::nullopt;
    if (raw->size() % FrameBytes != 0) {
        *error = QStringLiteral("%1: %2 bytes decoded, not whole frames of %3x%4").arg(path).arg(raw->size()).arg(Width).arg(Height);
        return std::nullopt;
    }
    QList<Frame> all;
    for (qsizetype at = 0; at < raw->size(); at += FrameBytes)
        all.append(frameOf(raw->constData() + at));
    return all;
}

// Frames from 00:00:00:00 to a timecode "hh:mm:ss:ff", or "hh:mm:ss;ff" drop frame (frames 0 and
// 1 left out of every minute but each tenth; at a timebase of 60, frames 0 to 3), at timebase
// frames a second. Nothing for a text of another shape.
inline std::optional<qint64> timecodeFrames(const QString &text, int timebase)
{
    const QStringList fields = QString(text).replace(u';', u':').split(u':');
    if (fields.size() != 4 || text.size() != 11)
        return std::nullopt;
    const qint64 hours = fields[0].toInt();
    const qint64 minutes = fields[1].toInt();
    const qint64 seconds = fields[2].toInt();
    const qint64 frame = fields[3].toInt();
    qint64 count = ((hours * 60 + minutes) * 60 + seconds) * timebase + frame;
    if (text[8] == u';') {
        const qint64 totalMinutes = hours * 60 + minutes;
        count -= timebase / 30 * 2 * (totalMinutes - totalMinutes / 10);
    }
    return count;
}

// The start timecode and the timebase (whole frames a second) of a recording, as ffprobe reads
// them.
struct Start {
    QString timecode;
    int timebase = 0;
};

inline std::optional<Start> start(const QString &path, QString *error)
{
    const std::optional<QByteArray> out = run(
        ffprobeProgram(),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
         QStringLiteral("-show_entries"), QStringLiteral("stream=r_frame_rate:stream_tags=timecode:format_tags=timecode"),
         QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path},
        QByteArray(), error);
    if (!out)
        return std::nullopt;
    Start found;
    for (const QByteArray &line : out->split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals).toLower();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "r_frame_rate") {
            const QStringList parts = value.split(u'/');
            const double fps = parts.value(0).toDouble() / (parts.size() == 2 ? parts[1].toDouble() : 1.0);
            found.timebase = static_cast<int>(fps + 0.5);
        } else if (key.endsWith("timecode") && found.timecode.isEmpty()) {
            found.timecode = value;
        }
    }
    if (found.timecode.isEmpty() || found.timebase <= 0) {
        *error = QStringLiteral("%1: no timecode or frame rate").arg(path);
        return std::nullopt;
    }
    return found;
}

// The frame of a recording that shows the source timecode: its index from the recording's start
// (nothing when the timecode is before the start), taken from the recording's own timecode.
inline std::optional<qint64> indexAt(const Start &recordingStart, const QString &sourceTimecode)
{
    const std::optional<qint64> from = timecodeFrames(recordingStart.timecode, recordingStart.timebase);
    const std::optional<qint64> to = timecodeFrames(sourceTimecode, recordingStart.timebase);
    if (!from || !to || *to < *from)
        return std::nullopt;
    return *to - *from;
}

// The frame a recording shows at a source timecode; nothing (with the reason) when it has none
// there.
inline std::optional<Frame> frameAt(const QString &path, const QString &sourceTimecode, QString *error)
{
    const std::optional<Start> recordingStart = start(path, error);
    if (!recordingStart)
        return std::nullopt;
    const std::optional<qint64> index = indexAt(*recordingStart, sourceTimecode);
    const std::optional<QList<Frame>> all = frames(path, error);
    if (!all)
        return std::nullopt;
    if (!index || *index >= all->size()) {
        *error = QStringLiteral("%1 (from %2, %3 frames) has no frame at %4")
                     .arg(path, recordingStart->timecode)
                     .arg(all->size())
                     .arg(sourceTimecode);
        return std::nullopt;
    }
    return all->at(*index);
}

} // namespace IsoRecordings
