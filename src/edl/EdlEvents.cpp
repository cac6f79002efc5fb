#include "EdlEvents.h"

#include "CameraTable.h"
#include "CaptureList.h"
#include "Errors.h"
#include "TextViews.h"

#include <optional>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using RowMoment = EdlRows::Row;

QString rowName(int row)
{
    return QStringLiteral("Row %1").arg(row + 1);
}

// Two decimal digits at text[at], or -1.
template <typename View>
int digitPair(View text, qsizetype at)
{
    const char16_t high = TextViews::characterAt(text, at);
    const char16_t low = TextViews::characterAt(text, at + 1);
    if (high < u'0' || high > u'9' || low < u'0' || low > u'9')
        return -1;
    return (high - u'0') * 10 + (low - u'0');
}

// EdlTimecode::parse of a text of the list, read where it lies.
std::optional<EdlTimecode> parseTimecode(QAnyStringView text)
{
    return TextViews::withCharacters(text, [](auto view) -> std::optional<EdlTimecode> {
        if (view.size() != 11 || TextViews::characterAt(view, 2) != u':' || TextViews::characterAt(view, 5) != u':'
            || TextViews::characterAt(view, 8) != u':')
            return std::nullopt;
        const int hours = digitPair(view, 0);
        const int minutes = digitPair(view, 3);
        const int seconds = digitPair(view, 6);
        const int frames = digitPair(view, 9);
        if (hours < 0 || hours >= EdlTimecode::HoursPerDay || minutes < 0 || minutes >= 60 || seconds < 0
            || seconds >= 60 || frames < 0)
            return std::nullopt;
        return EdlTimecode::fromFields(hours, minutes, seconds, frames);
    });
}

EdlTimecode timecodeOf(const CaptureList &list, int row, int column)
{
    const std::optional<EdlTimecode> timecode = parseTimecode(list.textView(row, column));
    if (!timecode)
        throw CorvaneError(
            QStringLiteral("%1: '%2' is not a timecode (hh:mm:ss:ff)").arg(rowName(row), list.text(row, column)));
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

// Events of one track, in record order, as they are made: those of no length left out, one that
// begins where the one before of its camera ended, on both clocks, joined to it. Each event kept
// goes on to done(event, next) once the next one kept (next) or the end (nullptr) is known.
class JoinedEvents {
public:
    using Done = std::function<void(EdlEvent &event, const EdlEvent *next)>;
    explicit JoinedEvents(Done done) : m_done(std::move(done)) {}

    // event: without comments.
    void add(const EdlEvent &event)
    {
        if (event.isEmpty())
            return;
        EdlEvent &last = m_pending;
        if (m_hasPending) {
            if (last.camera == event.camera && last.recordOut == event.recordIn && last.sourceOut == event.sourceIn) {
                last.closeRow = event.closeRow;
                last.recordOut = event.recordOut;
                last.sourceOut = event.sourceOut;
                return;
            }
            m_done(last, &event);
        }
        // Field by field: the comments' list, empty, stays as it is.
        last.camera = event.camera;
        last.openRow = event.openRow;
        last.closeRow = event.closeRow;
        last.sourceIn = event.sourceIn;
        last.sourceOut = event.sourceOut;
        last.recordIn = event.recordIn;
        last.recordOut = event.recordOut;
        m_hasPending = true;
    }
    void finish()
    {
        if (m_hasPending)
            m_done(m_pending, nullptr);
        m_hasPending = false;
    }

private:
    Done m_done;
    EdlEvent m_pending;
    bool m_hasPending = false;
};

} // namespace

EdlRows::EdlRows(const CaptureList &list) : m_list(list), m_rows(static_cast<size_t>(list.count()))
{
    for (int row = 0; row < list.count(); ++row) {
        RowMoment &moment = m_rows[static_cast<size_t>(row)];
        moment.mask = CameraSwitches::stateOf(list, row);
        moment.reader = timecodeOf(list, row, CaptureList::ReaderColumn);
        const EdlTimecode generator = timecodeOf(list, row, CaptureList::GeneratorColumn);
        if (row == 0) {
            moment.generator = generator;
            continue;
        }
        const EdlTimecode previous = m_rows[static_cast<size_t>(row - 1)].generator;
        moment.generator = generator.continuing(previous);
        if (moment.generator < previous)
            throw CorvaneError(QStringLiteral("%1: timecode %2 is earlier than %3 of the row before; the rows must be "
                                              "in time order")
                                   .arg(rowName(row), list.text(row, CaptureList::GeneratorColumn),
                                        list.text(row - 1, CaptureList::GeneratorColumn)));
        if (moment.generator.hours() > EdlTimecode::MaxHours)
            checkWritable(moment.generator, row, list.text(row, CaptureList::GeneratorColumn));
    }
    keepWithinDay(list, m_rows);
}

EdlEvent EdlRows::openEvent(int camera, int row) const
{
    EdlEvent event;
    event.camera = camera;
    event.openRow = row;
    event.sourceIn = m_rows[static_cast<size_t>(row)].reader;
    event.recordIn = m_rows[static_cast<size_t>(row)].generator;
    return event;
}

void EdlRows::closeEvent(EdlEvent &event, int row) const
{
    const RowMoment &moment = m_rows[static_cast<size_t>(row)];
    event.closeRow = row;
    event.recordOut = moment.generator;
    event.sourceOut = moment.reader.continuing(event.sourceIn);
    if (event.sourceOut < event.sourceIn)
        throw CorvaneError(QStringLiteral("%1: reader timecode %2 is earlier than %3 where camera %4 went on")
                               .arg(rowName(row), m_list.text(row, CaptureList::ReaderColumn),
                                    m_list.text(event.openRow, CaptureList::ReaderColumn))
                               .arg(event.camera));
    if (event.sourceOut.hours() > EdlTimecode::MaxHours)
        checkWritable(event.sourceOut, row, m_list.text(row, CaptureList::ReaderColumn));
}

QList<EdlComment> EdlRows::comments() const
{
    QList<EdlComment> comments;
    for (int row = 0; row < count(); ++row) {
        const QAnyStringView text = m_list.textView(row, CaptureList::CommentColumn);
        if (!text.isEmpty()) {
            const RowMoment &moment = m_rows[static_cast<size_t>(row)];
            comments.append({moment.generator, text.toString(), row, moment.mask & CameraSwitches::AllCameras});
        }
    }
    return comments;
}

void EdlRows::eachProgramSwitch(const EachEvent &each) const
{
    // The cameras on, in the order they went on; the last is the program.
    std::array<int, CameraTable::CameraCount> onOrder{};
    int onCount = 0;
    CameraSwitches switches;
    int program = 0;
    EdlEvent current;
    const int rows = count();
    for (int row = 0; row < rows; ++row) {
        switches.next(m_rows[static_cast<size_t>(row)].mask);
        if ((switches.wentOn() | switches.wentOff()) == 0)
            continue;
        if (switches.wentOff() != 0) {
            int kept = 0;
            for (int i = 0; i < onCount; ++i) {
                if (!CameraSwitches::isOn(switches.wentOff(), onOrder[static_cast<size_t>(i)]))
                    onOrder[static_cast<size_t>(kept++)] = onOrder[static_cast<size_t>(i)];
            }
            onCount = kept;
        }
        // Cameras going on together: the lowest number ends last, as the program.
        for (int camera = CameraTable::CameraCount; camera >= 1; --camera) {
            if (CameraSwitches::isOn(switches.wentOn(), camera))
                onOrder[static_cast<size_t>(onCount++)] = camera;
        }

        const int next = onCount == 0 ? 0 : onOrder[static_cast<size_t>(onCount - 1)];
        if (next != program) {
            if (program != 0) {
                closeEvent(current, row);
                each(current);
            }
            if (next != 0)
                current = openEvent(next, row);
            program = next;
        }
    }
    if (program != 0) {
        closeEvent(current, rows - 1);
        each(current);
    }
}

void EdlRows::eachProgramEvent(const QList<EdlComment> &comments, const EachEvent &each) const
{
    // Each event kept takes the comments before the next one's record in (the first also those
    // before it, the last all that are left): the comment's moment on air, or in the dark after.
    qsizetype at = 0;
    JoinedEvents joined([&](EdlEvent &event, const EdlEvent *next) {
        while (at < comments.size() && (!next || comments[at].recordTime < next->recordIn))
            event.comments.append(comments[at++]);
        each(event);
        event.comments.clear();
    });
    eachProgramSwitch([&joined](const EdlEvent &event) { joined.add(event); });
    joined.finish();
}

void EdlRows::eachCameraEvent(int camera, const QList<EdlComment> &comments, const EachEvent &each) const
{
    qsizetype at = 0;
    JoinedEvents joined([&](EdlEvent &event, const EdlEvent *) {
        // Comments of rows with the camera on; one between two of its events is written nowhere.
        for (; at < comments.size(); ++at) {
            const EdlComment &comment = comments[at];
            if (!CameraSwitches::isOn(comment.cameras, camera) || comment.recordTime < event.recordIn)
                continue;
            if (event.recordOut < comment.recordTime)
                break;
            event.comments.append(comment);
        }
        each(event);
        event.comments.clear();
    });
    bool on = false;
    EdlEvent current;
    const int rows = count();
    for (int row = 0; row < rows; ++row) {
        const bool now = CameraSwitches::isOn(m_rows[static_cast<size_t>(row)].mask, camera);
        if (now == on)
            continue;
        if (now) {
            current = openEvent(camera, row);
        } else {
            closeEvent(current, row);
            joined.add(current);
        }
        on = now;
    }
    if (on) {
        closeEvent(current, rows - 1);
        joined.add(current);
    }
    joined.finish();
}

void EdlRows::eachRangeOfEveryCamera(const EachEvent &each) const
{
    std::vector<JoinedEvents> joined;
    joined.reserve(CameraTable::CameraCount);
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera)
        joined.emplace_back([&each](EdlEvent &event, const EdlEvent *) { each(event); });
    std::array<EdlEvent, CameraTable::CameraCount> open;
    const auto close = [&](int row, int camera) {
        EdlEvent &event = open[static_cast<size_t>(camera - 1)];
        closeEvent(event, row);
        joined[static_cast<size_t>(camera - 1)].add(event);
    };
    CameraSwitches::walk(
        count(), [this](int row) { return m_rows[static_cast<size_t>(row)].mask; },
        [&](int row, int camera) { open[static_cast<size_t>(camera - 1)] = openEvent(camera, row); }, close, close);
    for (JoinedEvents &camera : joined)
        camera.finish();
}

namespace {

QList<EdlEvent> rangesOf(const EdlRows &rows)
{
    QList<EdlEvent> events;
    std::array<EdlEvent, CameraTable::CameraCount> open;
    const auto openOf = [&open](int camera) -> EdlEvent & { return open[static_cast<size_t>(camera - 1)]; };
    const auto close = [&](int row, int camera) {
        rows.closeEvent(openOf(camera), row);
        events.append(std::move(openOf(camera)));
    };
    CameraSwitches::walk(
        rows.count(), [&rows](int row) { return rows[row].mask; },
        [&](int row, int camera) { openOf(camera) = rows.openEvent(camera, row); }, close,
        // Still on at the last row: the event ends there, as at the EDL's closing row.
        close);
    std::stable_sort(events.begin(), events.end(), [](const EdlEvent &a, const EdlEvent &b) {
        return a.openRow != b.openRow ? a.openRow < b.openRow : a.camera < b.camera;
    });
    return events;
}

QList<EdlEvent> programOf(const EdlRows &rows)
{
    QList<EdlEvent> events;
    rows.eachProgramSwitch([&events](const EdlEvent &event) { events.append(event); });
    return events;
}

} // namespace

quint32 CameraSwitches::stateOf(const CaptureList &list, int row)
{
    return CaptureList::parseCameraState(list.textView(row, CaptureList::CameraColumn));
}

QList<EdlEvent> EdlEvents::cameraRanges(const CaptureList &list)
{
    return rangesOf(EdlRows(list));
}

QList<EdlEvent> EdlEvents::programCut(const CaptureList &list)
{
    return programOf(EdlRows(list));
}

QList<EdlEvent> EdlEvents::program(const CaptureList &list)
{
    const EdlRows rows(list);
    QList<EdlEvent> events;
    rows.eachProgramEvent(rows.comments(), [&events](const EdlEvent &event) { events.append(event); });
    return events;
}

QList<EdlComment> EdlEvents::comments(const CaptureList &list)
{
    return EdlRows(list).comments();
}

EdlEvents::Show EdlEvents::show(const CaptureList &list)
{
    const EdlRows rows(list);
    Show show{{}, rangesOf(rows), rows.comments()};
    rows.eachProgramEvent(show.comments, [&show](const EdlEvent &event) { show.program.append(event); });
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
