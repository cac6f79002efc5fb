#include "EdlEvents.h"

#include "CameraTable.h"
#include "CaptureList.h"
#include "Errors.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// What the events need of one row.
struct RowMoment {
    quint32 mask = 0;
    EdlTimecode reader;    // as read
    EdlTimecode generator; // on the record clock
};

QString rowName(int row)
{
    return QStringLiteral("Row %1").arg(row + 1);
}

EdlTimecode timecodeOf(const CaptureList &list, int row, int column)
{
    const QString text = list.text(row, column);
    const std::optional<EdlTimecode> timecode = EdlTimecode::parse(text);
    if (!timecode)
        throw CorvaneError(QStringLiteral("%1: '%2' is not a timecode (hh:mm:ss:ff)").arg(rowName(row), text));
    return *timecode;
}

// Throws when a time runs past what two hour digits can write.
void checkWritable(const EdlTimecode &time, int row, const QString &text)
{
    if (time.hours() > EdlTimecode::MaxHours)
        throw CorvaneError(QStringLiteral("%1: timecode %2 lies more than %3 hours after the first row")
                               .arg(rowName(row), text)
                               .arg(EdlTimecode::MaxHours));
}

// Record timecodes stay below 24:00:00:00. A show whose clock passes midnight is moved back by
// the fewest whole hours that bring its last row below 24:00:00:00, so that minutes, seconds and
// frames still match the clock; one that would then begin before 00:00:00:00 is refused.
void keepWithinDay(const CaptureList &list, std::vector<RowMoment> &rows)
{
    if (rows.empty())
        return;
    const EdlTimecode last = rows.back().generator;
    if (last.hours() < EdlTimecode::HoursPerDay)
        return;
    const int hours = last.hours() - (EdlTimecode::HoursPerDay - 1);
    if (rows.front().generator.hours() < hours) {
        const int lastRow = static_cast<int>(rows.size()) - 1;
        throw CorvaneError(QStringLiteral("%1: the show runs from %2 to %3 the next day, longer than record timecodes "
                                          "from 00:00:00:00 to 23:59:59 can hold")
                               .arg(rowName(lastRow), list.text(0, CaptureList::GeneratorColumn),
                                    list.text(lastRow, CaptureList::GeneratorColumn)));
    }
    for (RowMoment &moment : rows)
        moment.generator = moment.generator.hoursEarlier(hours);
}

std::vector<RowMoment> readRows(const CaptureList &list)
{
    std::vector<RowMoment> rows(static_cast<size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row) {
        RowMoment &moment = rows[static_cast<size_t>(row)];
        moment.mask = CameraSwitches::stateOf(list, row);
        moment.reader = timecodeOf(list, row, CaptureList::ReaderColumn);
        const EdlTimecode generator = timecodeOf(list, row, CaptureList::GeneratorColumn);
        if (row == 0) {
            moment.generator = generator;
            continue;
        }
        const EdlTimecode previous = rows[static_cast<size_t>(row - 1)].generator;
        moment.generator = generator.continuing(previous);
        if (moment.generator < previous)
            throw CorvaneError(QStringLiteral("%1: timecode %2 is earlier than %3 of the row before; the rows must be "
                                              "in time order")
                                   .arg(rowName(row), list.text(row, CaptureList::GeneratorColumn),
                                        list.text(row - 1, CaptureList::GeneratorColumn)));
        checkWritable(moment.generator, row, list.text(row, CaptureList::GeneratorColumn));
    }
    keepWithinDay(list, rows);
    return rows;
}

EdlEvent openEvent(const std::vector<RowMoment> &rows, int camera, int row)
{
    EdlEvent event;
    event.camera = camera;
    event.openRow = row;
    event.sourceIn = rows[static_cast<size_t>(row)].reader;
    event.recordIn = rows[static_cast<size_t>(row)].generator;
    return event;
}

void closeEvent(const CaptureList &list, const std::vector<RowMoment> &rows, EdlEvent &event, int row)
{
    const RowMoment &moment = rows[static_cast<size_t>(row)];
    event.closeRow = row;
    event.recordOut = moment.generator;
    event.sourceOut = moment.reader.continuing(event.sourceIn);
    if (event.sourceOut < event.sourceIn)
        throw CorvaneError(QStringLiteral("%1: reader timecode %2 is earlier than %3 where camera %4 went on")
                               .arg(rowName(row), list.text(row, CaptureList::ReaderColumn),
                                    list.text(event.openRow, CaptureList::ReaderColumn))
                               .arg(event.camera));
    checkWritable(event.sourceOut, row, list.text(row, CaptureList::ReaderColumn));
}

QList<EdlEvent> rangesOf(const CaptureList &list, const std::vector<RowMoment> &rows)
{
    QList<EdlEvent> events;
    std::array<EdlEvent, CameraTable::CameraCount> open;
    const auto openOf = [&open](int camera) -> EdlEvent & { return open[static_cast<size_t>(camera - 1)]; };
    const auto close = [&](int row, int camera) {
        closeEvent(list, rows, openOf(camera), row);
        events.append(std::move(openOf(camera)));
    };
    CameraSwitches::walk(
        static_cast<int>(rows.size()), [&rows](int row) { return rows[static_cast<size_t>(row)].mask; },
        [&](int row, int camera) { openOf(camera) = openEvent(rows, camera, row); }, close,
        // Still on at the last row: the event ends there, as at the EDL's closing row.
        close);
    std::stable_sort(events.begin(), events.end(), [](const EdlEvent &a, const EdlEvent &b) {
        return a.openRow != b.openRow ? a.openRow < b.openRow : a.camera < b.camera;
    });
    return events;
}

QList<EdlEvent> programOf(const CaptureList &list, const std::vector<RowMoment> &rows)
{
    QList<EdlEvent> events;
    QList<int> onOrder; // the cameras on, in the order they went on; the last is the program
    CameraSwitches switches;
    int program = 0;
    EdlEvent current;
    const int count = static_cast<int>(rows.size());
    for (int row = 0; row < count; ++row) {
        switches.next(rows[static_cast<size_t>(row)].mask);
        onOrder.removeIf([&switches](int camera) { return CameraSwitches::isOn(switches.wentOff(), camera); });
        // Cameras going on together: the lowest number ends last, as the program.
        for (int camera = CameraTable::CameraCount; camera >= 1; --camera) {
            if (CameraSwitches::isOn(switches.wentOn(), camera))
                onOrder.append(camera);
        }

        const int next = onOrder.isEmpty() ? 0 : onOrder.last();
        if (next != program) {
            if (program != 0) {
                closeEvent(list, rows, current, row);
                events.append(std::move(current));
            }
            if (next != 0)
                current = openEvent(rows, next, row);
            program = next;
        }
    }
    if (program != 0) {
        closeEvent(list, rows, current, count - 1);
        events.append(std::move(current));
    }
    return events;
}

QList<EdlComment> commentsOf(const CaptureList &list, const std::vector<RowMoment> &rows)
{
    QList<EdlComment> comments;
    for (int row = 0; row < list.count(); ++row) {
        const QString text = list.text(row, CaptureList::CommentColumn);
        if (!text.isEmpty()) {
            const RowMoment &moment = rows[static_cast<size_t>(row)];
            comments.append({moment.generator, text, row, moment.mask & CameraSwitches::AllCameras});
        }
    }
    return comments;
}

} // namespace

quint32 CameraSwitches::stateOf(const CaptureList &list, int row)
{
    return CaptureList::parseCameraState(list.textView(row, CaptureList::CameraColumn));
}

QList<EdlEvent> EdlEvents::cameraRanges(const CaptureList &list)
{
    return rangesOf(list, readRows(list));
}

QList<EdlEvent> EdlEvents::programCut(const CaptureList &list)
{
    return programOf(list, readRows(list));
}

QList<EdlEvent> EdlEvents::program(const CaptureList &list)
{
    const std::vector<RowMoment> rows = readRows(list);
    QList<EdlEvent> events = withoutEmpty(programOf(list, rows));
    placeOnAir(events, commentsOf(list, rows));
    return events;
}

QList<EdlComment> EdlEvents::comments(const CaptureList &list)
{
    return commentsOf(list, readRows(list));
}

EdlEvents::Show EdlEvents::show(const CaptureList &list)
{
    const std::vector<RowMoment> rows = readRows(list);
    Show show{withoutEmpty(programOf(list, rows)), rangesOf(list, rows), commentsOf(list, rows)};
    placeOnAir(show.program, show.comments);
    return show;
}

QList<EdlEvent> EdlEvents::ofCamera(const QList<EdlEvent> &events, int camera)
{
    QList<EdlEvent> chosen;
    for (const EdlEvent &event : events) {
        if (event.camera == camera)
            chosen.append(event);
    }
    return chosen;
}

QList<EdlEvent> EdlEvents::withoutEmpty(const QList<EdlEvent> &events)
{
    QList<EdlEvent> kept;
    for (const EdlEvent &event : events) {
        if (event.isEmpty())
            continue;
        // A camera that goes on where it went off, on both clocks, runs on: no cut.
        if (!kept.isEmpty()) {
            EdlEvent &last = kept.last();
            if (last.camera == event.camera && last.recordOut == event.recordIn && last.sourceOut == event.sourceIn) {
                last.closeRow = event.closeRow;
                last.recordOut = event.recordOut;
                last.sourceOut = event.sourceOut;
                continue;
            }
        }
        kept.append(event);
    }
    return kept;
}

void EdlEvents::placeOnAir(QList<EdlEvent> &events, const QList<EdlComment> &comments)
{
    for (EdlEvent &event : events)
        event.comments.clear();
    if (events.isEmpty())
        return;
    // The rows' moments never go back, so both walk forward together.
    qsizetype at = 0;
    for (const EdlComment &comment : comments) {
        while (at + 1 < events.size() && events[at + 1].recordIn <= comment.recordTime)
            ++at;
        events[at].comments.append(comment);
    }
}

void EdlEvents::placeInside(QList<EdlEvent> &events, int camera, const QList<EdlComment> &comments)
{
    for (EdlEvent &event : events)
        event.comments.clear();
    qsizetype at = 0;
    for (const EdlComment &comment : comments) {
        if (!CameraSwitches::isOn(comment.cameras, camera))
            continue;
        while (at < events.size() && events[at].recordOut < comment.recordTime)
            ++at;
        if (at < events.size() && events[at].recordIn <= comment.recordTime)
            events[at].comments.append(comment);
    }
}
