#include "EdlBuilder.h"

#include "CaptureList.h"
#include "EdlEvents.h"
#include "TextViews.h"

namespace {

constexpr int EditTypeFieldWidth = 10;

} // namespace

// The event line and comment line of a closed event.
class EdlBuilder::LineWriter {
public:
    explicit LineWriter(const CameraTable &cameras)
    {
        for (int camera = 0; camera < CameraTable::CameraCount; ++camera) {
            m_reelNames[static_cast<size_t>(camera)] = cameras.reelName(camera + 1);
            m_editTypes[static_cast<size_t>(camera)] = cameras.editType(camera + 1);
        }
    }

    QString eventLine(int camera, const TCameraEvent &event) const
    {
        return EdlBuilder::eventLine(event, m_reelNames[static_cast<size_t>(camera)],
                                     m_editTypes[static_cast<size_t>(camera)]);
    }

    void write(EdlText &text, int camera, const TCameraEvent &event) const
    {
        const QLatin1String gap("  ");
        const QString &editType = m_editTypes[static_cast<size_t>(camera)];
        text.append(event.ItemText);
        text.append(gap);
        text.append(m_reelNames[static_cast<size_t>(camera)]);
        text.append(gap);
        text.append(editType);
        text.appendSpaces(EditTypeFieldWidth - editType.size());
        text.append(QLatin1String("C  "));
        text.append(event.ReaderIn);
        text.append(gap);
        text.append(event.ReaderOut);
        text.append(gap);
        text.append(event.GeneratorIn);
        text.append(gap);
        text.append(event.GeneratorOut);
        text.endLine();
        if (!event.EventComment.isEmpty()) {
            text.append(QLatin1String("* "));
            text.append(event.EventComment);
            text.endLine();
        }
    }

private:
    std::array<QString, CameraTable::CameraCount> m_reelNames;
    std::array<QString, CameraTable::CameraCount> m_editTypes;
};

void EdlBuilder::BuildEdl(const CaptureList &list, const CameraTable &cameras, const QString &title,
                          const QString &dateText, const QString &timeText, QStringList &lines)
{
    lines.clear();
    lines.append(titleLine(title, dateText, timeText));
    lines.append(FormatLine);
    const LineWriter writer(cameras);
    build(list, [&](int camera, const TCameraEvent &event) {
        lines.append(writer.eventLine(camera, event));
        if (!event.EventComment.isEmpty())
            lines.append(QLatin1String("* ") + event.EventComment);
    });
}

void EdlBuilder::BuildEdl(const CaptureList &list, const CameraTable &cameras, const QString &title,
                          const QString &dateText, const QString &timeText, EdlText &text,
                          const ProgressFn &progress)
{
    text.addLine(titleLine(title, dateText, timeText));
    text.addLine(FormatLine);
    const LineWriter writer(cameras);
    build(list, [&](int camera, const TCameraEvent &event) { writer.write(text, camera, event); }, progress);
    text.finish();
}

void EdlBuilder::BuildEdlPerCamera(const CaptureList &list, const CameraTable &cameras, CameraLines &lines)
{
    for (QStringList &own : lines)
        own.clear();
    const LineWriter writer(cameras);
    build(list, [&](int camera, const TCameraEvent &event) {
        QStringList &own = lines[static_cast<size_t>(camera)];
        own.append(writer.eventLine(camera, event));
        if (!event.EventComment.isEmpty())
            own.append(QLatin1String("* ") + event.EventComment);
    });
}

void EdlBuilder::BuildEdlPerCamera(const CaptureList &list, const CameraTable &cameras, CameraTexts &texts,
                                   const ProgressFn &progress)
{
    const LineWriter writer(cameras);
    build(list, [&](int camera, const TCameraEvent &event) { writer.write(texts[static_cast<size_t>(camera)], camera, event); },
          progress);
}

bool EdlBuilder::needsClosingRow(const CaptureList &list, int rows)
{
    return rows > 0 && CameraSwitches::stateOf(list, rows - 1) != 0;
}

// The rows are read as every format reads them (CameraSwitches); what is the layout's own is kept
// here: the texts are taken as they stand, cut to their fields, with no timecode read; an event
// is written as soon as it closes (by closing row, then camera number), so that events overlap
// in the order they end; the comments of the opening and closing rows are one text.
template <typename Put>
void EdlBuilder::build(const CaptureList &list, Put put, const ProgressFn &progress)
{
    // Every complete build leaves all records idle. A build stopped by a bad camera state leaves
    // some open; carrying them into this build would give its first events the in points of the
    // stopped one, so start from idle records.
    for (TCameraEvent &event : m_events)
        event.HasIn = event.HasOut = false;

    // Rows appended while the build runs (device events let in while a progress bar shows) are
    // not part of this EDL. A bad camera state in the last row is told before any event is made.
    const int rows = list.count();
    needsClosingRow(list, rows);
    ProgressSteps steps(progress, rows);
    const auto putClosed = [&](int camera) {
        TCameraEvent &event = m_events[static_cast<size_t>(camera)];
        event.HasIn = event.HasOut = false;
        put(camera, std::as_const(event));
    };
    CameraSwitches::walk(
        rows,
        [&](int row) {
            steps.at(row);
            return CameraSwitches::stateOf(list, row);
        },
        [&](int row, int camera) { open(list, row, camera - 1); },
        [&](int row, int camera) {
            close(list, row, camera - 1, true);
            putClosed(camera - 1);
        },
        // The events still on at the last row close at the EDL's own closing row, which has the
        // last row's timecodes and no comment.
        [&](int lastRow, int camera) {
            close(list, lastRow, camera - 1, false);
            putClosed(camera - 1);
        });
    if (progress)
        progress(rows, rows);
}

void EdlBuilder::UpdateCameraEvent(const CaptureList &list, int row, int camera)
{
    if (camera < 0 || camera >= CameraTable::CameraCount || row < 0 || row >= list.count())
        return;
    const bool on = CameraSwitches::isOn(CameraSwitches::stateOf(list, row), camera + 1);
    // Rows in the middle of an event leave no trace.
    const TCameraEvent &event = m_events[static_cast<size_t>(camera)];
    if (on && !event.HasIn)
        open(list, row, camera);
    else if (!on && event.HasIn)
        close(list, row, camera, true);
}

void EdlBuilder::open(const CaptureList &list, int row, int camera)
{
    using TextViews::assignLeft;

    TCameraEvent &event = m_events[static_cast<size_t>(camera)];
    event.HasIn = true;
    assignLeft(event.ItemText, list.textView(row, CaptureList::ItemColumn), TCameraEvent::ItemTextWidth);
    assignLeft(event.ReaderIn, list.textView(row, CaptureList::ReaderColumn), TCameraEvent::TimecodeWidth);
    assignLeft(event.GeneratorIn, list.textView(row, CaptureList::GeneratorColumn), TCameraEvent::TimecodeWidth);
    assignLeft(event.EventComment, list.textView(row, CaptureList::CommentColumn), TCameraEvent::CommentWidth);
}

void EdlBuilder::close(const CaptureList &list, int row, int camera, bool withComment)
{
    using TextViews::appendLeft;
    using TextViews::assignLeft;

    TCameraEvent &event = m_events[static_cast<size_t>(camera)];
    event.HasOut = true;
    assignLeft(event.ReaderOut, list.textView(row, CaptureList::ReaderColumn), TCameraEvent::TimecodeWidth);
    assignLeft(event.GeneratorOut, list.textView(row, CaptureList::GeneratorColumn), TCameraEvent::TimecodeWidth);
    if (withComment)
        appendLeft(event.EventComment, list.textView(row, CaptureList::CommentColumn), TCameraEvent::CommentWidth);
}

QString EdlBuilder::titleLine(const QString &title, const QString &dateText, const QString &timeText)
{
    return QLatin1String("TITLE:   ") + title + QLatin1String("  ") + dateText + QLatin1String("  ") + timeText;
}

QString EdlBuilder::eventLine(const TCameraEvent &event, const QString &reelName, const QString &editType)
{
    const QLatin1String gap("  ");
    const qsizetype padding = std::max<qsizetype>(0, EditTypeFieldWidth - editType.size());
    QString line;
    line.reserve(event.ItemText.size() + reelName.size() + editType.size() + padding + event.ReaderIn.size()
                 + event.ReaderOut.size() + event.GeneratorIn.size() + event.GeneratorOut.size() + 13);
    line += event.ItemText;
    line += gap;
    line += reelName;
    line += gap;
    line += editType;
    line.resize(line.size() + padding, QLatin1Char(' '));
    line += QLatin1String("C  ");
    line += event.ReaderIn;
    line += gap;
    line += event.ReaderOut;
    line += gap;
    line += event.GeneratorIn;
    line += gap;
    line += event.GeneratorOut;
    return line;
}

QString EdlBuilder::dateText(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment.date(), QLocale::ShortFormat);
}

QString EdlBuilder::timeText(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment, locale.timeFormat(QLocale::LongFormat));
}
