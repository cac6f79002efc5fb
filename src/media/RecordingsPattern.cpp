#include "RecordingsPattern.h"

#include "Errors.h"
#include "MediaProbe.h"

#include <QDir>
#include <QFileInfo>

QString RecordingsPattern::problem(const QString &pattern)
{
    if (pattern.trimmed().isEmpty())
        return QStringLiteral("The recordings pattern is empty");
    bool field = false;
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        const QChar c = pattern[at];
        if (c == u'}')
            return QStringLiteral("The recordings pattern %1 has a \"}\" that closes nothing").arg(pattern);
        if (c != u'{')
            continue;
        const QStringView rest = QStringView(pattern).mid(at);
        if (rest.startsWith(ReelField) || rest.startsWith(CameraField)) {
            field = true;
            at += (rest.startsWith(ReelField) ? ReelField.size() : CameraField.size()) - 1;
            continue;
        }
        const qsizetype close = pattern.indexOf(u'}', at);
        const QString unknown = close < 0 ? pattern.mid(at) : pattern.mid(at, close - at + 1);
        return QStringLiteral("The recordings pattern %1 has %2: only %3 and %4 are replaced")
            .arg(pattern, unknown, ReelField, CameraField);
    }
    if (!field)
        return QStringLiteral("The recordings pattern %1 has neither %2 nor %3: every camera would have the same file")
            .arg(pattern, ReelField, CameraField);
    return QString();
}

QString RecordingsPattern::pathOf(const QString &pattern, const Camera &camera)
{
    QString path = pattern;
    path.replace(ReelField, camera.reel);
    path.replace(CameraField, QString::number(camera.number));
    return path;
}

QList<Recording> RecordingsPattern::resolve(const QString &pattern, const QList<Camera> &cameras, qint64 showStart,
                                            MediaRate rate, bool dropFrame)
{
    const QString why = problem(pattern);
    if (!why.isEmpty())
        throw CorvaneError(why);
    const bool drop = dropFrame && rate.timebase() % 30 == 0;
    QList<Recording> recordings;
    recordings.reserve(cameras.size());
    for (const Camera &camera : cameras) {
        Recording recording = MediaProbe::probe(pathOf(pattern, camera));
        recording.camera = camera.number;
        if (!recording.probed) {
            const QString shown = QDir::toNativeSeparators(recording.path);
            recording.rate = rate;
            recording.dropFrame = drop;
            recording.startFrame = showStart;
            recording.startText = RecordingTimecode::text(showStart, rate, drop);
            recording.duration = 0;
            recording.width = 0;
            recording.height = 0;
            const QString what = QFileInfo::exists(recording.path)
                                     ? recording.warning
                                     : QStringLiteral("recording %1 missing").arg(shown);
            recording.warning = QStringLiteral("Camera %1 (%2): %3: referenced with the show's start %4 at %5 fps")
                                    .arg(camera.number)
                                    .arg(camera.reel, what, recording.startText, rate.text());
        } else if (!recording.warning.isEmpty()) {
            recording.warning = QStringLiteral("Camera %1 (%2): %3").arg(camera.number).arg(camera.reel, recording.warning);
        }
        recordings.append(recording);
    }
    return recordings;
}
