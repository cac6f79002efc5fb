#include "EdlRecordings.h"

#include "CaptureList.h"
#include "Cmx3600Writer.h"
#include "EdlEvents.h"
#include "EdlTimecode.h"
#include "Errors.h"
#include "MediaProbe.h"

#include <QDir>

EdlRecordings::Show EdlRecordings::showOf(const CaptureList &list, const CameraTable &cameras, const FrameRate &rate)
{
    Show show;
    quint32 used = 0;
    int firstRow = -1;
    for (int row = 0; row < list.count(); ++row) {
        const quint32 state = CameraSwitches::stateOf(list, row) & CameraSwitches::AllCameras;
        if (state != 0 && firstRow < 0)
            firstRow = row;
        used |= state;
    }
    if (firstRow >= 0) {
        const QString reader = list.text(firstRow, CaptureList::ReaderColumn);
        const std::optional<EdlTimecode> start = EdlTimecode::parse(reader);
        if (!start)
            throw CorvaneError(
                QStringLiteral("Row %1: '%2' is not a timecode (hh:mm:ss:ff)").arg(firstRow + 1).arg(reader));
        const QString misfit = rate.misfit(*start);
        if (!misfit.isEmpty())
            throw CorvaneError(misfit);
        show.startFrame = rate.frameCount(*start);
    }
    const auto reels = Cmx3600Writer::reels(cameras);
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        if (CameraSwitches::isOn(used, camera))
            show.cameras.append({camera, reels[static_cast<size_t>(camera - 1)]});
    }
    return show;
}

QStringList EdlRecordings::check(const QString &pattern, const Show &show)
{
    const QString problem = RecordingsPattern::problem(pattern);
    if (!problem.isEmpty())
        return {problem};
    QStringList lines;
    for (const RecordingsPattern::Camera &camera : show.cameras) {
        const Recording recording = MediaProbe::probe(RecordingsPattern::pathOf(pattern, camera));
        const QString state = recording.probed  ? QStringLiteral("found")
                              : recording.found ? QStringLiteral("unreadable")
                                                : QStringLiteral("missing");
        lines << QStringLiteral("Camera %1 (%2): %3: %4")
                     .arg(camera.number)
                     .arg(camera.reel, QDir::toNativeSeparators(recording.path), state);
    }
    return lines;
}

QList<Recording> EdlRecordings::resolve(const QString &pattern, const CaptureList &list, const CameraTable &cameras,
                                        const FrameRate &rate)
{
    const QString problem = RecordingsPattern::problem(pattern);
    if (!problem.isEmpty())
        throw CorvaneError(problem);
    const Show show = showOf(list, cameras, rate);
    return RecordingsPattern::resolve(pattern, show.cameras, show.startFrame, mediaRate(rate), rate.dropFrame());
}
