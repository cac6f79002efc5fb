#include "OtioWriter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

const QString Schema = QStringLiteral("OTIO_SCHEMA");
const QString MediaKey = QStringLiteral("DEFAULT_MEDIA");

// An NTSC rate is its exact fraction (30000/1001 is 29.97002997002997).
QJsonObject rationalTime(qint64 value, double rate)
{
    return QJsonObject{{Schema, QStringLiteral("RationalTime.1")},
                       {QStringLiteral("rate"), rate},
                       {QStringLiteral("value"), double(value)}};
}

QJsonObject timeRange(qint64 start, qint64 duration, double rate)
{
    return QJsonObject{{Schema, QStringLiteral("TimeRange.1")},
                       {QStringLiteral("start_time"), rationalTime(start, rate)},
                       {QStringLiteral("duration"), rationalTime(duration, rate)}};
}

// The fields every item has.
QJsonObject item(const QString &schema, const QString &name, const QJsonValue &sourceRange)
{
    return QJsonObject{{Schema, schema},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("metadata"), QJsonObject()},
                       {QStringLiteral("source_range"), sourceRange},
                       {QStringLiteral("effects"), QJsonArray()},
                       {QStringLiteral("markers"), QJsonArray()},
                       {QStringLiteral("enabled"), true}};
}

QJsonObject gap(qint64 duration, double rate)
{
    return item(QStringLiteral("Gap.1"), QString(), timeRange(0, duration, rate));
}

// The media of a camera's clips: its recording's file and what it holds, or none.
QJsonObject mediaReference(const TimelineSource &source)
{
    if (!source.recording)
        return QJsonObject{{Schema, QStringLiteral("MissingReference.1")},
                           {QStringLiteral("name"), source.reel},
                           {QStringLiteral("metadata"), QJsonObject()},
                           {QStringLiteral("available_range"), QJsonValue::Null},
                           {QStringLiteral("available_image_bounds"), QJsonValue::Null}};
    return QJsonObject{{Schema, QStringLiteral("ExternalReference.1")},
                       {QStringLiteral("name"), QFileInfo(source.recording->path).fileName()},
                       {QStringLiteral("metadata"), QJsonObject()},
                       {QStringLiteral("available_range"),
                        timeRange(source.availableStart, source.availableDuration, source.rate.fps())},
                       {QStringLiteral("available_image_bounds"), QJsonValue::Null},
                       {QStringLiteral("target_url"), Timeline::fileUrl(source.recording->path)}};
}

QJsonObject clip(const TimelineSource &source, const TimelineClip &clip)
{
    QJsonObject object = item(QStringLiteral("Clip.2"), source.name,
                              timeRange(clip.sourceStart, clip.sourceDuration, source.rate.fps()));
    object.insert(QStringLiteral("metadata"),
                  QJsonObject{{QStringLiteral("cmx_3600"), QJsonObject{{QStringLiteral("reel"), source.reel}}}});
    object.insert(QStringLiteral("media_references"), QJsonObject{{MediaKey, mediaReference(source)}});
    object.insert(QStringLiteral("active_media_reference_key"), MediaKey);
    return object;
}

// A marker's range is in the time of the item that holds it: for a track, from its start.
QJsonObject marker(const TimelineMarker &marker, double rate)
{
    return QJsonObject{{Schema, QStringLiteral("Marker.2")},
                       {QStringLiteral("name"), marker.text},
                       {QStringLiteral("metadata"), QJsonObject()},
                       {QStringLiteral("color"), QStringLiteral("RED")},
                       {QStringLiteral("comment"), QString()},
                       {QStringLiteral("marked_range"), timeRange(marker.frame, 0, rate)}};
}

} // namespace

namespace {

// A text no comment or name can be written as: the characters 1 around it come out as "\u0001",
// and a backslash of a name as "\\".
QString childrenText(qsizetype track)
{
    return QChar(1) + QStringLiteral("track %1 children").arg(track) + QChar(1);
}

QString markersText()
{
    return QChar(1) + QStringLiteral("program markers") + QChar(1);
}

} // namespace

QByteArray OtioWriter::markersStandIn()
{
    QByteArray json = QJsonDocument(QJsonArray{markersText()}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2);
}

QByteArray OtioWriter::childrenStandIn(qsizetype track)
{
    // The text as the JSON writer writes it, quotes included.
    QByteArray json = QJsonDocument(QJsonArray{childrenText(track)}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2);
}

QJsonObject OtioWriter::toJson(const Timeline &timeline)
{
    return toJson(timeline, true);
}

QJsonObject OtioWriter::toJson(const Timeline &timeline, bool withChildren)
{
    QJsonArray tracks;
    for (qsizetype index = 0; index < timeline.tracks.size(); ++index) {
        const TimelineTrack &track = timeline.tracks[index];
        const bool program = index == 0;
        QJsonArray children;
        qint64 at = 0;
        if (!withChildren) {
            children.append(childrenText(index));
        } else {
            timeline.eachClip(index, [&](const TimelineClip &c) {
                if (c.recordStart > at)
                    children.append(gap(c.recordStart - at, timeline.rate.fps()));
                children.append(clip(timeline.source(c.camera), c));
                at = c.recordStart + c.duration;
            });
        }
        QJsonObject object = item(QStringLiteral("Track.1"), track.name, QJsonValue::Null);
        object.insert(QStringLiteral("kind"), QStringLiteral("Video"));
        object.insert(QStringLiteral("enabled"), track.enabled);
        if (program) {
            // Dark to the end, so that every marker lies on the track.
            if (withChildren && timeline.duration > at)
                children.append(gap(timeline.duration - at, timeline.rate.fps()));
            QJsonArray markers;
            if (!withChildren)
                markers.append(markersText());
            for (const TimelineMarker &m : withChildren ? timeline.markers : QList<TimelineMarker>())
                markers.append(marker(m, timeline.rate.fps()));
            object.insert(QStringLiteral("markers"), markers);
        }
        object.insert(QStringLiteral("children"), children);
        tracks.append(object);
    }
    QJsonObject stack = item(QStringLiteral("Stack.1"), QStringLiteral("tracks"), QJsonValue::Null);
    stack.insert(QStringLiteral("children"), tracks);
    return QJsonObject{{Schema, QStringLiteral("Timeline.1")},
                       {QStringLiteral("name"), timeline.name},
                       {QStringLiteral("metadata"), QJsonObject()},
                       {QStringLiteral("global_start_time"), rationalTime(timeline.startFrame, timeline.rate.fps())},
                       {QStringLiteral("tracks"), stack}};
}

namespace {

// Numbers that no timeline has, standing in the JSON of an item for the numbers of each one.
constexpr qint64 FirstNumberStandIn = 987654301;

// Where text has what at the start of a line, after its indent: no text written as a JSON
// string can be there (a line break in it is written "\\n"), whatever it holds.
qsizetype findAtLineStart(const QByteArray &text, const QByteArray &what, qsizetype from = 0)
{
    for (qsizetype at = text.indexOf(what, from); at >= 0; at = text.indexOf(what, at + 1)) {
        qsizetype before = at;
        while (before > 0 && text[before - 1] == ' ')
            --before;
        if (before == 0 || text[before - 1] == '\n')
            return at;
    }
    return -1;
}

// Indented JSON of a value whose layout is that of the whole document's; the numbers given as
// stand-ins are written per item (as the JSON writer writes integral numbers).
class JsonPattern {
public:
    // object as QJsonDocument writes it at indent (the spaces before each of its lines), with the
    // stand-ins FirstNumberStandIn, FirstNumberStandIn + 1, ... in that order in the text.
    // With a name stand-in (a JSON string, quotes included), the item's "name" is written per
    // item too.
    JsonPattern(const QJsonObject &object, const QByteArray &indent, int standIns, const QByteArray &nameStandIn = {})
    {
        QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
        text.chop(1); // the newline after the last line
        QByteArray indented = indent;
        for (char c : std::as_const(text)) {
            indented += c;
            if (c == '\n')
                indented += indent;
        }
        // Where each stand-in is, in the order of the text (a range's duration comes before its
        // start).
        QList<CutPattern::Place> places;
        const QByteArray key = "\"value\": ";
        for (int i = 0; i < standIns; ++i) {
            const QByteArray standIn = QByteArray::number(FirstNumberStandIn + i);
            const qsizetype at = findAtLineStart(indented, key + standIn);
            Q_ASSERT(at >= 0);
            places.append({at + key.size(), i, standIn.size()});
        }
        const QByteArray nameKey = "\"name\": ";
        if (!nameStandIn.isEmpty()) {
            const qsizetype at = findAtLineStart(indented, nameKey + nameStandIn);
            Q_ASSERT(at >= 0);
            places.append({at + nameKey.size(), standIns, nameStandIn.size()});
        }
        m_cut = CutPattern::cut(indented, places);
        m_numbers = standIns;
    }

    // The item with numbers in place of the stand-ins, in the stand-ins' order.
    // name: the JSON string of the name, quotes included.
    void write(EdlText &text, std::initializer_list<qint64> numbers, QByteArrayView name = {}) const
    {
        for (qsizetype part = 0; part < m_cut.order.size(); ++part) {
            text.appendBytes(m_cut.parts[part]);
            if (m_cut.order[part] == m_numbers)
                text.appendBytes(name);
            else
                text.appendNumber(numbers.begin()[m_cut.order[part]]);
        }
        text.appendPart(m_cut.parts.last());
    }

private:
    CutPattern m_cut;
    int m_numbers = 0;
};

// A text as a JSON string, quotes included, as the JSON writer writes it.
QByteArray jsonString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2);
}

// The markers of the program, "[" and "]" aside.
void writeMarkers(const Timeline &timeline, const QByteArray &indent, EdlText &text)
{
    const QString name = QChar(1) + QStringLiteral("marker name") + QChar(1);
    const JsonPattern pattern(marker({FirstNumberStandIn, name}, timeline.rate.fps()), indent, 1, jsonString(name));
    bool first = true;
    for (const TimelineMarker &m : timeline.markers) {
        if (!first)
            text.appendBytes(",\n");
        first = false;
        pattern.write(text, {m.frame}, jsonString(m.text));
    }
    if (!first)
        text.appendPart("\n");
}

// The children of a track, "[" and "]" aside: its items one by one.
void writeChildren(const Timeline &timeline, qsizetype index, const QByteArray &indent, EdlText &text)
{
    const double rate = timeline.rate.fps();
    const JsonPattern gapPattern(gap(FirstNumberStandIn, rate), indent, 1);
    std::array<std::optional<JsonPattern>, CameraTable::CameraCount> clipPatterns;
    for (const TimelineSource &source : timeline.sources) {
        TimelineClip standIn;
        standIn.sourceStart = FirstNumberStandIn;
        standIn.sourceDuration = FirstNumberStandIn + 1;
        clipPatterns[static_cast<size_t>(source.camera - 1)].emplace(clip(source, standIn), indent, 2);
    }
    bool first = true;
    const auto separate = [&] {
        text.appendPart(first ? QByteArrayView() : QByteArrayView(",\n"));
        first = false;
    };
    qint64 at = 0;
    timeline.eachClip(index, [&](const TimelineClip &c) {
        if (c.recordStart > at) {
            separate();
            gapPattern.write(text, {c.recordStart - at});
        }
        separate();
        clipPatterns[static_cast<size_t>(c.camera - 1)]->write(text, {c.sourceStart, c.sourceDuration});
        at = c.recordStart + c.duration;
    });
    // Dark to the end of the program, so that every marker lies on the track.
    if (index == 0 && timeline.duration > at) {
        separate();
        gapPattern.write(text, {timeline.duration - at});
    }
    if (!first)
        text.appendPart("\n");
}

} // namespace

void OtioWriter::write(const Timeline &timeline, EdlText &text)
{
    // The document without the tracks' items, each track's children a stand-in text on a line
    // of its own, where the items are written as they are made.
    QJsonObject document = toJson(timeline, false);
    QByteArray outline = QJsonDocument(document).toJson(QJsonDocument::Indented);
    qsizetype from = 0;
    for (qsizetype index = 0; index < timeline.tracks.size(); ++index) {
        const QByteArray standIn = childrenStandIn(index);
        const qsizetype at = findAtLineStart(outline, standIn, from);
        const qsizetype lineStart = outline.lastIndexOf('\n', at) + 1;
        text.appendPart(QByteArrayView(outline).sliced(from, lineStart - from));
        writeChildren(timeline, index, outline.mid(lineStart, at - lineStart), text);
        from = outline.indexOf('\n', at) + 1;
        if (index == 0) {
            const qsizetype markersAt = findAtLineStart(outline, markersStandIn(), from);
            const qsizetype markersLine = outline.lastIndexOf('\n', markersAt) + 1;
            text.appendPart(QByteArrayView(outline).sliced(from, markersLine - from));
            writeMarkers(timeline, outline.mid(markersLine, markersAt - markersLine), text);
            from = outline.indexOf('\n', markersAt) + 1;
        }
    }
    text.appendPart(QByteArrayView(outline).sliced(from));
    text.finish();
}

QByteArray OtioWriter::write(const Timeline &timeline)
{
    return EdlText::bytesMadeBy([&timeline](EdlText &text) { write(timeline, text); });
}
