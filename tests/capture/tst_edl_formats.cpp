// The EDL layouts editors read (CMX 3600, one EDL per camera) and the timeline exports
// (OpenTimelineIO, Final Cut Pro 7 XML): golden files made from the sample capture and from a
// night capture, the CMX 3600 rules checked column by column, the timelines read back as JSON and
// XML.
//
// The night capture (data/night.gpo, cameras in data/night.ini) has 1,200 rows from 23:58 to
// 00:58: cameras overlapping, ranges across midnight, an unnamed camera (2), a long and spaced
// reel name (3: "STEADICAM LEFT WING") and one that shares its first eight characters (5), a
// Latin-1 reel name (4: "Grúa Norte"), a 10-character edit type (3: "DISSOLVE10"), a lower-case
// one (4: "a2/v"), Latin-1 comments, a camera on and off at one frame (row 17-18), camera 16, and
// a last row with a camera on (so the EDL ends with its closing row).
//
// Golden files live in tests/capture/golden/; CORVANE_UPDATE_GOLDEN=1 rewrites those that differ
// from the program's output, and the run fails naming them (read what changed before committing).

#include "CaptureFile.h"
#include "CaptureFixtures.h"
#include "CaptureList.h"
#include "Cmx3600Writer.h"
#include "EdlBuilder.h"
#include "EdlEvents.h"
#include "EdlFile.h"
#include "EdlMaker.h"
#include "Errors.h"
#include "EdlRecordings.h"
#include "Fcp7XmlWriter.h"
#include "FrameRate.h"
#include "IniStore.h"
#include "IsoRecordings.h"
#include "Latin1Text.h"
#include "OtioWriter.h"
#include "TestFiles.h"
#include "Timeline.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QXmlStreamReader>

using namespace CaptureFixtures;

namespace {

const QString DateText = QStringLiteral("23/11/08");
const QString TimeText = QStringLiteral("14:30:05");

QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR");
}

QString goldenPath(const QString &relative)
{
    return sourceDir() + QStringLiteral("/tests/capture/golden/") + relative;
}

// Empty when bytes are the golden file's (relative to golden/), else where they part.
QString goldenDifference(const QString &relative, const QByteArray &bytes)
{
    return TestFiles::goldenDifference(goldenPath(relative), bytes);
}

// A capture as the tests use it: its rows, cameras, title and the name of its files.
struct Capture {
    QString name;
    QString title;
    CameraTable cameras;
    QString gpo;
};

Capture sampleCapture()
{
    // The sample beside the program, with the factory cameras and file-name details.
    return {QStringLiteral("edlf_8b23"), QStringLiteral("show"), standardCameras(),
            sourceDir() + QStringLiteral("/resources/beside/edlf_8b23.gpo")};
}

Capture nightCapture()
{
    const QString data = sourceDir() + QStringLiteral("/tests/capture/data/");
    const IniFile ini(data + QStringLiteral("night.ini"));
    const auto read = [&ini](const QString &key) { return ini.readString(QStringLiteral("Current"), key, QString()); };
    return {QStringLiteral("night"), read(QStringLiteral("filename")), CameraTable::read(read),
            data + QStringLiteral("night.gpo")};
}

Capture captureNamed(const QString &name)
{
    return name == QLatin1String("night") ? nightCapture() : sampleCapture();
}

bool load(const Capture &capture, CaptureList &list)
{
    return CaptureFile::LoadGpoFile(list, capture.gpo) && list.count() > 0;
}

QList<EdlDocument> make(const Capture &capture, const EdlOptions &options, CaptureList &list)
{
    EdlBuilder builder;
    QList<EdlDocument> documents;
    EdlMaker::make(builder, list, capture.cameras, options, capture.title, DateText, TimeText, documents);
    return documents;
}

// --- The CMX 3600 rules, read by columns -------------------------------------------------------

struct CmxEvent {
    int number = 0;
    QString reel;
    QString channel;
    EdlTimecode sourceIn, sourceOut, recordIn, recordOut;
    QStringList notes; // the "* " lines after it, without "* "
};

struct CmxFile {
    QString title;
    bool dropFrame = false;
    QList<CmxEvent> events;
};

// A timecode of a day (hours below 24), with separator before its frames (':', or ';' for drop
// frame).
std::optional<EdlTimecode> cmxTimecode(const QString &text, QChar separator)
{
    static const QRegularExpression shape(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d):([0-5]\\d)(.)(\\d\\d)$"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch() || m.captured(4) != separator)
        return std::nullopt;
    return EdlTimecode::fromFields(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                   m.captured(5).toInt());
}

// Ticks (seconds * 100 + frames) from in to out of a recorder's clock, which passes midnight to
// 00:00:00:00: the way to the next out, never back.
qint64 forwardTicks(const EdlTimecode &in, const EdlTimecode &out)
{
    const qint64 day = qint64(24) * 3600 * 100;
    return (EdlTimecode::framesBetween(in, out, 100) + day) % day;
}

// Reads a CMX 3600 file the way a strict column-based reader does: every field at its column,
// never by splitting on blanks. Adds what breaks a rule to problems.
CmxFile readCmx3600(const QByteArray &bytes, QStringList &problems)
{
    CmxFile file;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = static_cast<uchar>(bytes[i]);
        if (c >= 0x80 || (c < 0x20 && c != '\r' && c != '\n') || c == 0x7F) {
            problems << QStringLiteral("byte %1 at %2 is not printable ASCII").arg(c).arg(i);
            return file;
        }
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            problems << QStringLiteral("LF without CR at %1").arg(i);
        if (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            problems << QStringLiteral("CR without LF at %1").arg(i);
    }
    if (!bytes.endsWith("\r\n"))
        problems << QStringLiteral("the last line has no CR LF");
    const QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (lines.size() < 3 || !lines[0].startsWith(QLatin1String("TITLE: "))
        || (lines[1] != QLatin1String("FCM: NON-DROP FRAME") && lines[1] != QLatin1String("FCM: DROP FRAME"))) {
        problems << QStringLiteral("header is not TITLE: and FCM: NON-DROP FRAME or DROP FRAME");
        return file;
    }
    file.title = lines[0].mid(7);
    file.dropFrame = lines[1] == QLatin1String("FCM: DROP FRAME");
    const QChar separator = file.dropFrame ? QLatin1Char(';') : QLatin1Char(':');
    for (qsizetype l = 2; l < lines.size() - 1; ++l) {
        const QString &line = lines[l];
        const QString where = QStringLiteral("line %1: ").arg(l + 1);
        if (line.startsWith(QLatin1String("* "))) {
            if (file.events.isEmpty())
                problems << where + QStringLiteral("comment before the first event");
            else
                file.events.last().notes << line.mid(2);
            continue;
        }
        const int expected = static_cast<int>(file.events.size()) + 1;
        const int w = std::max(3, static_cast<int>(QString::number(expected).size()));
        const auto at = [&line](int from, int to) { return line.mid(from, to - from); };
        if (line.size() != w + 73) {
            problems << where + QStringLiteral("%1 characters, not %2: %3").arg(line.size()).arg(w + 73).arg(line);
            continue;
        }
        CmxEvent event;
        bool ok = false;
        event.number = at(0, w).toInt(&ok);
        if (!ok || event.number != expected || at(0, w) != QStringLiteral("%1").arg(expected, 3, 10, QLatin1Char('0')))
            problems << where + QStringLiteral("event number %1, not %2").arg(at(0, w)).arg(expected);
        static const QRegularExpression reelField(QStringLiteral("^[A-Z0-9_]{1,8} *$"));
        const QString reel = at(w + 2, w + 10);
        if (!reelField.match(reel).hasMatch())
            problems << where + QStringLiteral("reel field '%1'").arg(reel);
        event.reel = reel.trimmed();
        event.channel = at(w + 11, w + 15).trimmed();
        if (!Cmx3600Writer::Channels.contains(event.channel) || at(w + 11, w + 15).startsWith(QLatin1Char(' ')))
            problems << where + QStringLiteral("channel field '%1'").arg(at(w + 11, w + 15));
        if (at(w, w + 2) != QLatin1String("  ") || line[w + 10] != QLatin1Char(' ') || at(w + 15, w + 17) != QLatin1String("  ")
            || at(w + 17, w + 21) != QLatin1String("C   ") || at(w + 21, w + 26) != QLatin1String("     ")
            || line[w + 37] != QLatin1Char(' ') || line[w + 49] != QLatin1Char(' ') || line[w + 61] != QLatin1Char(' '))
            problems << where + QStringLiteral("separators or transition off their columns: ") + line;
        const std::optional<EdlTimecode> times[4] = {
            cmxTimecode(at(w + 26, w + 37), separator), cmxTimecode(at(w + 38, w + 49), separator),
            cmxTimecode(at(w + 50, w + 61), separator), cmxTimecode(at(w + 62, w + 73), separator)};
        if (!times[0] || !times[1] || !times[2] || !times[3]) {
            problems << where + QStringLiteral("timecode field: ") + line;
            continue;
        }
        event.sourceIn = *times[0];
        event.sourceOut = *times[1];
        event.recordIn = *times[2];
        event.recordOut = *times[3];
        // The record clock runs within one day; a source may pass midnight.
        if (forwardTicks(event.sourceIn, event.sourceOut) == 0 || !(event.recordIn < event.recordOut))
            problems << where + QStringLiteral("no positive duration: ") + line;
        // Cuts only: the source runs as long as the record.
        if (forwardTicks(event.sourceIn, event.sourceOut) != EdlTimecode::framesBetween(event.recordIn, event.recordOut, 100))
            problems << where + QStringLiteral("source and record durations differ: ") + line;
        // One track: each record begins where the one before ended or later.
        if (!file.events.isEmpty() && event.recordIn < file.events.last().recordOut)
            problems << where + QStringLiteral("record overlaps the event before: ") + line;
        file.events.append(event);
    }
    if (!lines.last().isEmpty())
        problems << QStringLiteral("text after the last line end");
    return file;
}

// Every reel stands for one camera name, and every name has one reel.
void checkReelsUnique(const CmxFile &file, QStringList &problems)
{
    QHash<QString, QString> nameOfReel;
    QHash<QString, QString> reelOfName;
    for (const CmxEvent &event : file.events) {
        QString name;
        for (const QString &note : event.notes)
            if (note.startsWith(QLatin1String("FROM CLIP NAME: ")))
                name = note.mid(16);
        if (nameOfReel.contains(event.reel) && nameOfReel[event.reel] != name)
            problems << QStringLiteral("reel %1 stands for %2 and %3").arg(event.reel, nameOfReel[event.reel], name);
        if (!name.isEmpty() && reelOfName.contains(name) && reelOfName[name] != event.reel)
            problems << QStringLiteral("%1 has reels %2 and %3").arg(name, reelOfName[name], event.reel);
        nameOfReel[event.reel] = name;
        if (!name.isEmpty())
            reelOfName[name] = event.reel;
    }
}

QByteArray bytesOf(const EdlDocument &document)
{
    return document.text;
}

// --- Small captures for the rules of the program cut ------------------------------------------

// Compact events: "camera sourceIn sourceOut recordIn recordOut", then the comments.
QStringList describe(const QList<EdlEvent> &events)
{
    QStringList lines;
    for (const EdlEvent &e : events) {
        QString line = QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(e.camera)
                           .arg(e.sourceIn.text(), e.sourceOut.text(), e.recordIn.text(), e.recordOut.text());
        for (const EdlComment &c : e.comments)
            line += QStringLiteral(" [%1]").arg(c.text);
        lines << line;
    }
    return lines;
}

const QJsonObject &member(const QJsonObject &object, const char *key, QJsonObject &holder)
{
    holder = object.value(QLatin1String(key)).toObject();
    return holder;
}

qint64 frames(const QJsonObject &rationalTime)
{
    return static_cast<qint64>(rationalTime.value(QLatin1String("value")).toDouble());
}


// --- A show read back frame by frame, by readers of the test's own -----------------------------

// A show with overlaps, cameras going on together, a camera on and off within one frame, rows
// that change nothing, dark stretches and comments before, inside and after the cut. The reader
// clock runs an hour behind the generator; camera 5 has no name.
Rows walkedShow()
{
    const auto row = [](const char *item, const char *cameras, const char *generator, const char *comment = "") {
        QString reader = QLatin1String(generator);
        reader.replace(0, 2, QStringLiteral("09"));
        return Row{QLatin1String(item), QLatin1String(cameras), reader, QLatin1String(generator), QLatin1String(comment)};
    };
    return {row("0001", "0000", "10:00:00:00", "doors open"), row("0002", "0001", "10:00:01:00", "wide"),
            row("0003", "0006", "10:00:03:00", "two at once"), row("0004", "0005", "10:00:04:10", "drums"),
            row("0005", "0005", "10:00:05:00", "still drums"), row("0006", "0001", "10:00:06:00"),
            row("0007", "0009", "10:00:06:00", "flash"), row("0008", "0001", "10:00:06:00", "gone"),
            row("0009", "0000", "10:00:07:12", "black"), row("0010", "0000", "10:00:08:00", "in the dark"),
            row("0011", "0010", "10:00:09:00"), row("0012", "0030", "10:00:10:00", "crane"),
            row("0013", "0010", "10:00:11:00"), row("0014", "0000", "10:00:12:00", "end"),
            row("0015", "0000", "10:00:13:00", "after the end")};
}

CameraTable walkedCameras()
{
    CameraTable cameras = standardCameras();
    cameras.setReelName(5, QString());
    return cameras;
}

QString walkedName(int camera)
{
    return camera == 5 ? QStringLiteral("Camera 5") : QStringLiteral("CAM%1").arg(camera);
}

// "hh:mm:ss:ff" as frames at rate, read here rather than by the program's timecode.
qint64 framesAt(const QString &text, int rate)
{
    const QStringList f = text.split(QLatin1Char(':'));
    return ((f[0].toLongLong() * 60 + f[1].toLongLong()) * 60 + f[2].toLongLong()) * rate + f[3].toLongLong();
}

// What the rows say is on air at each frame from start to end: the camera that went on last
// among those on after the last row at or before the frame (of cameras going on at one row, the
// lowest number), 0 for none; after the last row nothing is.
QList<int> onAirFromRows(const Rows &rows, int rate, qint64 start, qint64 end)
{
    QList<int> onAir;
    for (qint64 frame = start; frame < end; ++frame) {
        int last = -1;
        for (int r = 0; r < rows.size(); ++r) {
            if (framesAt(rows[r].generator, rate) <= frame)
                last = r;
        }
        int chosen = 0;
        int chosenSince = -1;
        if (last >= 0 && last < rows.size() - 1) {
            const int state = rows[last].camera.toInt(nullptr, 16);
            for (int camera = 1; camera <= 16; ++camera) {
                if (!(state & (1 << (camera - 1))))
                    continue;
                int since = last; // the row it went on at
                while (since > 0 && (rows[since - 1].camera.toInt(nullptr, 16) & (1 << (camera - 1))))
                    --since;
                if (since > chosenSince) {
                    chosen = camera;
                    chosenSince = since;
                }
            }
        }
        onAir.append(chosen);
    }
    return onAir;
}

// A program track as read back: per frame from the timeline's start, the clip name shown (empty
// in the dark) and the source frame shown; and the markers.
struct ReadProgram {
    qint64 start = 0;
    QStringList names;
    QList<qint64> sources;
    QStringList files; // per frame, the local path of the file referenced (empty: none)
    // Per frame, the frame of that file from its first (FCP 7: a clipitem's in counts them),
    // -1 where the format says none.
    QList<qint64> indexes;
    QList<QPair<qint64, QString>> markers;
    QStringList problems;
};

ReadProgram readOtioProgram(const QByteArray &bytes)
{
    ReadProgram read;
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(bytes, &error).object();
    if (error.error != QJsonParseError::NoError) {
        read.problems << error.errorString();
        return read;
    }
    const auto value = [](const QJsonValue &time) { return static_cast<qint64>(time.toObject().value(QLatin1String("value")).toDouble()); };
    read.start = value(root.value(QLatin1String("global_start_time")));
    const QJsonArray tracks = root.value(QLatin1String("tracks")).toObject().value(QLatin1String("children")).toArray();
    for (int t = 0; t < tracks.size(); ++t) {
        const QJsonObject track = tracks[t].toObject();
        const bool first = t == 0;
        if (track.value(QLatin1String("enabled")).toBool() != first)
            read.problems << QStringLiteral("track %1 enabled: %2").arg(t).arg(track.value(QLatin1String("enabled")).toBool());
        if (first && track.value(QLatin1String("name")).toString() != QLatin1String("Program"))
            read.problems << QStringLiteral("first track named %1").arg(track.value(QLatin1String("name")).toString());
        for (const QJsonValue &m : track.value(QLatin1String("markers")).toArray()) {
            const QJsonObject marker = m.toObject();
            if (!first)
                read.problems << QStringLiteral("marker on track %1").arg(t);
            const QJsonObject range = marker.value(QLatin1String("marked_range")).toObject();
            read.markers.append({value(range.value(QLatin1String("start_time"))), marker.value(QLatin1String("name")).toString()});
        }
        for (const QJsonValue &i : track.value(QLatin1String("children")).toArray()) {
            const QJsonObject item = i.toObject();
            if (!item.value(QLatin1String("markers")).toArray().isEmpty())
                read.problems << QStringLiteral("marker on a clip of track %1").arg(t);
            if (!first)
                continue;
            const QJsonObject range = item.value(QLatin1String("source_range")).toObject();
            const qint64 duration = value(range.value(QLatin1String("duration")));
            const qint64 source = value(range.value(QLatin1String("start_time")));
            const bool clip = item.value(QLatin1String("OTIO_SCHEMA")).toString() == QLatin1String("Clip.2");
            const QString url = item.value(QLatin1String("media_references"))
                                    .toObject()
                                    .value(QLatin1String("DEFAULT_MEDIA"))
                                    .toObject()
                                    .value(QLatin1String("target_url"))
                                    .toString();
            for (qint64 f = 0; f < duration; ++f) {
                read.names.append(clip ? item.value(QLatin1String("name")).toString() : QString());
                read.sources.append(clip ? source + f : -1);
                read.files.append(clip && !url.isEmpty() ? QUrl(url).toLocalFile() : QString());
                read.indexes.append(-1);
            }
        }
    }
    return read;
}

ReadProgram readFcp7Program(const QByteArray &bytes)
{
    ReadProgram read;
    struct Item {
        QString name, file;
        qint64 start = 0, end = 0, in = 0;
        int track = 0;
    };
    QList<Item> items;
    QHash<QString, qint64> fileStart; // file id: the frame of its timecode
    QHash<QString, QString> filePath; // file id: the local path of its pathurl
    QList<bool> enabled;
    QStringList path;
    QString fileId;
    QXmlStreamReader xml(bytes);
    QPair<qint64, QString> marker;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            const QString here = path.join(QLatin1Char('/'));
            if (here == QLatin1String("xmeml/sequence/media/video/track"))
                enabled.append(false);
            else if (here.endsWith(QLatin1String("/track/clipitem")))
                items.append(Item{{}, {}, 0, 0, 0, static_cast<int>(enabled.size())});
            else if (here.endsWith(QLatin1String("/clipitem/file"))) {
                fileId = xml.attributes().value(QLatin1String("id")).toString();
                items.last().file = fileId;
            }
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            const QString here = path.join(QLatin1Char('/'));
            const QString text = xml.text().toString();
            if (here == QLatin1String("xmeml/sequence/timecode/frame"))
                read.start = text.toLongLong();
            else if (here == QLatin1String("xmeml/sequence/media/video/track/enabled"))
                enabled.last() = text == QLatin1String("TRUE");
            else if (here.endsWith(QLatin1String("/track/clipitem/name")))
                items.last().name = text;
            else if (here.endsWith(QLatin1String("/track/clipitem/start")))
                items.last().start = text.toLongLong();
            else if (here.endsWith(QLatin1String("/track/clipitem/end")))
                items.last().end = text.toLongLong();
            else if (here.endsWith(QLatin1String("/track/clipitem/in")))
                items.last().in = text.toLongLong();
            else if (here.endsWith(QLatin1String("/clipitem/file/timecode/frame")))
                fileStart[fileId] = text.toLongLong();
            else if (here.endsWith(QLatin1String("/clipitem/file/pathurl")))
                filePath[fileId] = QUrl(text).toLocalFile();
            else if (here.endsWith(QLatin1String("/clipitem/marker/name")))
                read.problems << QStringLiteral("marker on a clip");
            else if (here == QLatin1String("xmeml/sequence/marker/name"))
                marker.second = text;
            else if (here == QLatin1String("xmeml/sequence/marker/in"))
                marker.first = text.toLongLong();
        } else if (xml.isEndElement()) {
            if (path.join(QLatin1Char('/')) == QLatin1String("xmeml/sequence/marker"))
                read.markers.append(std::exchange(marker, {}));
            path.removeLast();
        }
    }
    if (xml.hasError())
        read.problems << xml.errorString();
    for (int t = 0; t < enabled.size(); ++t) {
        if (enabled[t] != (t == 0))
            read.problems << QStringLiteral("track %1 enabled: %2").arg(t + 1).arg(enabled[t]);
    }
    for (const Item &item : std::as_const(items)) {
        if (item.track != 1)
            continue;
        if (!fileStart.contains(item.file))
            read.problems << QStringLiteral("file %1 never described").arg(item.file);
        while (read.names.size() < item.start) {
            read.names.append(QString());
            read.sources.append(-1);
            read.files.append(QString());
            read.indexes.append(-1);
        }
        if (read.names.size() != item.start)
            read.problems << QStringLiteral("clipitem at %1 overlaps").arg(item.start);
        for (qint64 f = 0; f < item.end - item.start; ++f) {
            read.names.append(item.name);
            read.sources.append(fileStart.value(item.file) + item.in + f);
            read.files.append(filePath.value(item.file));
            read.indexes.append(item.in + f);
        }
    }
    return read;
}

} // namespace

class TestEdlFormats : public QObject {
    Q_OBJECT

    QTemporaryDir m_recordings; // camera recordings made once for the tests that look into them
    QHash<QString, QList<IsoRecordings::Frame>> m_decoded; // their frames, by path
    QHash<QString, qint64> m_startOf;                      // their start timecodes in frames

private slots:
    void initTestCase()
    {
        QVERIFY2(!sourceDir().isEmpty(), "CORVANE_SOURCE_DIR is not set");
    }

    // --- Golden files ----------------------------------------------------------------------------

    void goldenEdl_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("perCamera");
        QTest::addColumn<QString>("golden"); // file, or folder of per-camera files
        QTest::addColumn<QString>("rate");
        for (const char *capture : {"edlf_8b23", "night"}) {
            const QString name = QLatin1String(capture);
            QTest::addRow("%s corvane", capture) << name << int(EdlLayout::Corvane) << false << name + "/corvane.edl" << "25";
            QTest::addRow("%s corvane per camera", capture) << name << int(EdlLayout::Corvane) << true << name + "/corvane-per-camera" << "25";
            QTest::addRow("%s cmx3600", capture) << name << int(EdlLayout::Cmx3600) << false << name + "/cmx3600.edl" << "25";
            QTest::addRow("%s cmx3600 per camera", capture) << name << int(EdlLayout::Cmx3600) << true << name + "/cmx3600-per-camera" << "25";
        }
        // Drop frame: its FCM line and ';' before the frames; the program's own layout as ever.
        QTest::newRow("edlf_8b23 cmx3600 29.97 DF") << "edlf_8b23" << int(EdlLayout::Cmx3600) << false << "edlf_8b23/cmx3600-2997df.edl" << "29.97DF";
        QTest::newRow("edlf_8b23 cmx3600 per camera 29.97 DF") << "edlf_8b23" << int(EdlLayout::Cmx3600) << true << "edlf_8b23/cmx3600-per-camera-2997df" << "29.97DF";
        QTest::newRow("edlf_8b23 corvane 29.97 DF") << "edlf_8b23" << int(EdlLayout::Corvane) << false << "edlf_8b23/corvane.edl" << "29.97DF";
    }

    void goldenEdl()
    {
        QFETCH(QString, capture);
        QFETCH(int, layout);
        QFETCH(bool, perCamera);
        QFETCH(QString, golden);
        QFETCH(QString, rate);
        const Capture c = captureNamed(capture);
        CaptureList list;
        QVERIFY(load(c, list));
        const QList<EdlDocument> documents = make(c, {EdlLayout(layout), perCamera, *FrameRate::parse(rate)}, list);
        if (!perCamera) {
            QCOMPARE(documents.size(), 1);
            QCOMPARE(documents[0].camera, 0);
            const QString difference = goldenDifference(golden, bytesOf(documents[0]));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            return;
        }
        // One file per camera used, named as Save names them; no other file in the folder. Every
        // file is compared before the test fails, so that one update run rewrites all that differ.
        QStringList made;
        QStringList differences;
        for (const EdlDocument &document : documents) {
            const QString file = QFileInfo(EdlFile::perCameraPath(c.name + QStringLiteral(".edl"), document.reel)).fileName();
            made << file;
            differences << goldenDifference(golden + QLatin1Char('/') + file, bytesOf(document));
        }
        differences.removeAll(QString());
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
        const QStringList there = QDir(goldenPath(golden)).entryList({QStringLiteral("*.edl")}, QDir::Files, QDir::Name);
        made.sort();
        QCOMPARE(made, there);
    }

    void goldenMarkers_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("golden");
        QTest::newRow("edlf_8b23 25 fps") << "edlf_8b23" << "25" << "edlf_8b23/markers.edl";
        QTest::newRow("edlf_8b23 30 fps") << "edlf_8b23" << "30" << "edlf_8b23/markers-30fps.edl";
        QTest::newRow("edlf_8b23 29.97 DF") << "edlf_8b23" << "29.97DF" << "edlf_8b23/markers-2997df.edl";
        QTest::newRow("night 25 fps") << "night" << "25" << "night/markers.edl";
    }

    // The marker EDL, made as Make makes it (one file, split per camera or not).
    void goldenMarkers()
    {
        QFETCH(QString, capture);
        QFETCH(QString, rate);
        QFETCH(QString, golden);
        const Capture c = captureNamed(capture);
        for (const bool perCamera : {false, true}) {
            CaptureList list;
            QVERIFY(load(c, list));
            const QList<EdlDocument> documents = make(c, {EdlLayout::Markers, perCamera, *FrameRate::parse(rate)}, list);
            QCOMPARE(documents.size(), 1);
            QCOMPARE(documents[0].camera, 0);
            const QString difference = goldenDifference(golden, bytesOf(documents[0]));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    void goldenTimeline_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("otio");
        QTest::addColumn<QString>("xml");
        QTest::newRow("edlf_8b23 25 fps") << "edlf_8b23" << "25" << "edlf_8b23/timeline.otio" << "edlf_8b23/timeline.xml";
        QTest::newRow("edlf_8b23 30 fps") << "edlf_8b23" << "30" << "edlf_8b23/timeline-30fps.otio" << "edlf_8b23/timeline-30fps.xml";
        // NTSC: the exact fraction in OTIO, <ntsc>TRUE in FCP 7; frames counted on the timebase
        // without drop frame, with drop-frame numbering with it.
        QTest::newRow("edlf_8b23 29.97") << "edlf_8b23" << "29.97" << "edlf_8b23/timeline-2997.otio" << "edlf_8b23/timeline-2997.xml";
        QTest::newRow("edlf_8b23 29.97 DF") << "edlf_8b23" << "29.97DF" << "edlf_8b23/timeline-2997df.otio" << "edlf_8b23/timeline-2997df.xml";
        QTest::newRow("night 25 fps") << "night" << "25" << "night/timeline.otio.qz" << "night/timeline.xml.qz";
    }

    void goldenTimeline()
    {
        QFETCH(QString, capture);
        QFETCH(QString, rate);
        QFETCH(QString, otio);
        QFETCH(QString, xml);
        const Capture c = captureNamed(capture);
        CaptureList list;
        QVERIFY(load(c, list));
        const int rows = list.count();
        const Timeline timeline = Timeline::fromCapture(list, c.cameras, c.title, *FrameRate::parse(rate));
        QCOMPARE(list.count(), rows); // an export adds no closing row
        // The same, its clips made from the rows as they are written (corvane-cli).
        const EdlRows read(list);
        const Timeline streamed = Timeline::fromRows(read, read.comments(), c.cameras, c.title, *FrameRate::parse(rate));
        QStringList differences{goldenDifference(otio, OtioWriter::write(timeline)),
                                goldenDifference(xml, Fcp7XmlWriter::write(timeline)),
                                goldenDifference(otio, OtioWriter::write(streamed)),
                                goldenDifference(xml, Fcp7XmlWriter::write(streamed))};
        differences.removeAll(QString());
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    // The sample with its cameras' recordings as the probe gives them: camera 1's read at the
    // show's rate, camera 2's at 29.97 drop frame (its own rate wins for its clips), the others
    // missing (at the show's start and rate). CMX 3600 names the files; the timelines reference
    // them with what they hold.
    void goldenWithRecordings()
    {
        const Capture c = sampleCapture();
        CaptureList list;
        QVERIFY(load(c, list));
        const auto recording = [](int camera, bool probed, int numerator, int denominator, bool dropFrame,
                                  qint64 startFrame, qint64 duration) {
            Recording r;
            r.camera = camera;
            r.path = QStringLiteral("/shows/gala/iso/CAM%1.mov").arg(camera);
            r.found = r.probed = probed;
            r.rate = MediaRate{numerator, denominator};
            r.dropFrame = dropFrame;
            r.startFrame = startFrame;
            r.duration = duration;
            r.width = probed ? 1920 : 0;
            r.height = probed ? 1080 : 0;
            return r;
        };
        const qint64 showStart = qint64(10 * 3600) * 25;
        const QList<Recording> recordings{
            recording(1, true, 25, 1, false, showStart - 250, 9000),
            // 09:59:50;00 at 29.97 drop frame.
            recording(2, true, 30000, 1001, true, FrameRate::parse(u"29.97DF")->frameCount(EdlTimecode::fromFields(9, 59, 50, 0)), 10800),
            recording(3, false, 25, 1, false, showStart, 0), recording(4, false, 25, 1, false, showStart, 0),
            recording(5, false, 25, 1, false, showStart, 0)};
        const Timeline timeline = Timeline::fromCapture(list, c.cameras, c.title, FrameRate(), recordings);
        const EdlRows read(list);
        const Timeline streamed = Timeline::fromRows(read, read.comments(), c.cameras, c.title, FrameRate(), recordings);
        EdlBuilder builder;
        QList<EdlDocument> documents;
        EdlMaker::make(builder, list, c.cameras, {EdlLayout::Cmx3600, false, FrameRate(), recordings}, c.title, DateText,
                       TimeText, documents);
        QStringList differences{goldenDifference(QStringLiteral("edlf_8b23/recordings.otio"), OtioWriter::write(timeline)),
                                goldenDifference(QStringLiteral("edlf_8b23/recordings.xml"), Fcp7XmlWriter::write(timeline)),
                                goldenDifference(QStringLiteral("edlf_8b23/cmx3600-recordings.edl"), documents.value(0).text),
                                goldenDifference(QStringLiteral("edlf_8b23/recordings.otio"), OtioWriter::write(streamed)),
                                goldenDifference(QStringLiteral("edlf_8b23/recordings.xml"), Fcp7XmlWriter::write(streamed))};
        differences.removeAll(QString());
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    // The default layout made through the layout choice is BuildEdl's, line for line.
    void defaultLayoutIsBuildEdl_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::newRow("sample") << "edlf_8b23";
        QTest::newRow("night") << "night";
    }

    void defaultLayoutIsBuildEdl()
    {
        QFETCH(QString, capture);
        const Capture c = captureNamed(capture);
        CaptureList direct, chosen;
        QVERIFY(load(c, direct));
        QVERIFY(load(c, chosen));
        QStringList lines;
        EdlBuilder builder;
        builder.BuildEdl(direct, c.cameras, c.title, DateText, TimeText, lines);
        const QList<EdlDocument> documents = make(c, EdlOptions(), chosen);
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents[0].lines(), lines);
        CaptureList loaded;
        QVERIFY(load(c, loaded));
        // Neither adds a row to the list.
        QCOMPARE(rowsOf(direct), rowsOf(loaded));
        QCOMPARE(rowsOf(chosen), rowsOf(loaded));
    }

    // One Corvane-layout EDL per camera holds exactly that camera's lines of the whole EDL.
    void perCameraCorvaneSplitsTheWholeEdl()
    {
        const Capture c = nightCapture();
        CaptureList whole, split;
        QVERIFY(load(c, whole));
        QVERIFY(load(c, split));
        const QStringList all = make(c, EdlOptions(), whole)[0].lines();
        const QList<EdlDocument> documents = make(c, {EdlLayout::Corvane, true}, split);
        QStringList events;
        qsizetype total = 0;
        for (const EdlDocument &document : documents) {
            QCOMPARE(document.lines().mid(0, 2), all.mid(0, 2));
            const QString reelName = c.cameras.reelName(document.camera);
            for (const QString &line : document.lines().mid(2)) {
                QVERIFY2(line.startsWith(QLatin1String("* ")) || line.mid(6).startsWith(reelName + QLatin1String("  ")),
                         qPrintable(line));
                QVERIFY(all.contains(line));
            }
            total += document.lines().size() - 2;
        }
        QCOMPARE(total, all.size() - 2);
        QCOMPARE(rowsOf(split), rowsOf(whole));
    }

    // --- CMX 3600 read by columns ----------------------------------------------------------------

    void cmx3600ByColumns_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<bool>("perCamera");
        QTest::addColumn<QString>("rate");
        QTest::newRow("sample") << "edlf_8b23" << false << "25";
        QTest::newRow("sample per camera") << "edlf_8b23" << true << "25";
        QTest::newRow("sample at 29.97 DF") << "edlf_8b23" << false << "29.97DF";
        QTest::newRow("sample per camera at 29.97 DF") << "edlf_8b23" << true << "29.97DF";
        QTest::newRow("night") << "night" << false << "25";
        QTest::newRow("night per camera") << "night" << true << "25";
    }

    void cmx3600ByColumns()
    {
        QFETCH(QString, capture);
        QFETCH(bool, perCamera);
        QFETCH(QString, rate);
        const Capture c = captureNamed(capture);
        CaptureList list;
        QVERIFY(load(c, list));
        const FrameRate frameRate = *FrameRate::parse(rate);
        const QList<EdlDocument> documents = make(c, {EdlLayout::Cmx3600, perCamera, frameRate}, list);
        QVERIFY(!documents.isEmpty());
        int events = 0;
        for (const EdlDocument &document : documents) {
            QStringList problems;
            const CmxFile file = readCmx3600(bytesOf(document), problems);
            checkReelsUnique(file, problems);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join(QLatin1Char('\n'))));
            QCOMPARE(file.title, Cmx3600Writer::ascii(c.title));
            QCOMPARE(file.dropFrame, frameRate.dropFrame());
            for (const CmxEvent &event : file.events) {
                if (perCamera)
                    QCOMPARE(event.reel, document.reel);
                // Every event says which camera it is, named or not.
                QVERIFY(!event.notes.isEmpty() && event.notes[0].startsWith(QLatin1String("FROM CLIP NAME: ")));
            }
            events += static_cast<int>(file.events.size());
        }
        if (capture == QLatin1String("night") && !perCamera)
            QVERIFY2(events > 999, "the night's program cut reaches four-digit event numbers");
    }

    // What the night's CMX 3600 program cut says at the places that matter.
    void nightProgramCut()
    {
        const Capture c = nightCapture();
        CaptureList list;
        QVERIFY(load(c, list));
        const QStringList lines = make(c, {EdlLayout::Cmx3600, false}, list)[0].lines();
        QCOMPARE(lines.mid(0, 10),
                 QStringList({
                     "TITLE: Nuit d'ete",
                     "FCM: NON-DROP FRAME",
                     // The show passes midnight: its record clock an hour earlier, within the day.
                     "001  WIDE     V     C        23:58:00:00 23:58:04:10 22:58:00:00 22:58:04:10",
                     "* FROM CLIP NAME: Wide",
                     "* Ouverture, plan large",
                     // Camera 2 has no name: reel CAM2, clip name "Camera 2".
                     "002  CAM2     V     C        23:58:04:10 23:58:09:00 22:58:04:10 22:58:09:00",
                     "* FROM CLIP NAME: Camera 2",
                     // Camera 1 is still on when camera 2 goes off: a new event from that frame.
                     "003  WIDE     V     C        23:58:09:00 23:58:12:05 22:58:09:00 22:58:12:05",
                     "* FROM CLIP NAME: Wide",
                     "* Retour au large",
                 }));
        // Camera 4 (Grúa Norte, edit type a2/v), then camera 6 across midnight: its source as the
        // recorder shows it, 00:00:08:00.
        QVERIFY(lines.contains("007  GRUA_NOR A2/V  C        23:58:30:00 23:59:50:00 22:58:30:00 22:59:50:00"));
        QVERIFY(lines.contains("008  JIB      AA/V  C        23:59:50:00 00:00:08:00 22:59:50:00 23:00:08:00"));
        // The long names: cut to eight characters, the second one made unique.
        QVERIFY(lines.contains("* FROM CLIP NAME: STEADICAM LEFT WING"));
        QVERIFY(lines.contains("* FROM CLIP NAME: Grua Norte"));
        QVERIFY(lines.contains("* Grua sobre el publico"));
        const QString last = lines.last().startsWith(QLatin1String("*")) ? lines[lines.size() - 2] : lines.last();
        QVERIFY2(last.startsWith(QLatin1String("1")) && last.size() == 77, qPrintable(last));
    }

    // --- The program cut and its events ----------------------------------------------------------

    void programCut_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("events");

        QTest::newRow("overlap: the camera on last, then back to the one still on")
            << Rows{eventRow("0001", "0001", "10:00:00:00", "wide"), eventRow("0002", "0003", "10:00:04:00", "close"),
                    eventRow("0003", "0001", "10:00:06:00"), eventRow("0004", "0000", "10:00:09:00", "end")}
            << QStringList{"1 10:00:00:00 10:00:04:00 10:00:00:00 10:00:04:00 [wide]",
                           "2 10:00:04:00 10:00:06:00 10:00:04:00 10:00:06:00 [close]",
                           "1 10:00:06:00 10:00:09:00 10:00:06:00 10:00:09:00 [end]"};
        QTest::newRow("three on: the latest still on takes over")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0003", "10:00:01:00"),
                    eventRow("0003", "0007", "10:00:02:00"), eventRow("0004", "0005", "10:00:03:00"),
                    eventRow("0005", "0001", "10:00:04:00"), eventRow("0006", "0000", "10:00:05:00")}
            << QStringList{"1 10:00:00:00 10:00:01:00 10:00:00:00 10:00:01:00", "2 10:00:01:00 10:00:02:00 10:00:01:00 10:00:02:00",
                           "3 10:00:02:00 10:00:04:00 10:00:02:00 10:00:04:00", "1 10:00:04:00 10:00:05:00 10:00:04:00 10:00:05:00"};
        QTest::newRow("a camera going off that is not the program cuts nothing")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0003", "10:00:01:00"),
                    eventRow("0003", "0002", "10:00:02:00", "drums"), eventRow("0004", "0000", "10:00:03:00")}
            << QStringList{"1 10:00:00:00 10:00:01:00 10:00:00:00 10:00:01:00",
                           "2 10:00:01:00 10:00:03:00 10:00:01:00 10:00:03:00 [drums]"};
        QTest::newRow("on together: the lowest number")
            << Rows{eventRow("0001", "0006", "10:00:00:00"), eventRow("0002", "0004", "10:00:02:00"),
                    eventRow("0003", "0000", "10:00:03:00")}
            << QStringList{"2 10:00:00:00 10:00:02:00 10:00:00:00 10:00:02:00", "3 10:00:02:00 10:00:03:00 10:00:02:00 10:00:03:00"};
        QTest::newRow("dark between: the comments of the dark rows go with the event before")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0000", "10:00:02:00", "black"),
                    eventRow("0003", "0000", "10:00:03:00", "in the dark"), eventRow("0004", "0002", "10:00:04:00"),
                    eventRow("0005", "0000", "10:00:05:00")}
            << QStringList{"1 10:00:00:00 10:00:02:00 10:00:00:00 10:00:02:00 [black] [in the dark]",
                           "2 10:00:04:00 10:00:05:00 10:00:04:00 10:00:05:00"};
        QTest::newRow("dark before the first event: the comment goes with the first")
            << Rows{eventRow("0001", "0000", "10:00:00:00", "doors open"), eventRow("0002", "0002", "10:00:01:00", "go"),
                    eventRow("0003", "0000", "10:00:02:00")}
            << QStringList{"2 10:00:01:00 10:00:02:00 10:00:01:00 10:00:02:00 [doors open] [go]"};
        QTest::newRow("cameras unchanged: the comment stays at its moment, not the next cut")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0001", "10:00:01:00", "still wide"),
                    eventRow("0003", "0002", "10:00:03:00", "close"), eventRow("0004", "0000", "10:00:04:00")}
            << QStringList{"1 10:00:00:00 10:00:03:00 10:00:00:00 10:00:03:00 [still wide]",
                           "2 10:00:03:00 10:00:04:00 10:00:03:00 10:00:04:00 [close]"};
        // The record clock moved back an hour to stay within the day; the source runs on.
        QTest::newRow("across midnight")
            << Rows{eventRow("0001", "0001", "23:59:50:00"), eventRow("0002", "0002", "00:00:02:00"),
                    eventRow("0003", "0000", "00:00:04:00")}
            << QStringList{"1 23:59:50:00 24:00:02:00 22:59:50:00 23:00:02:00",
                           "2 00:00:02:00 00:00:04:00 23:00:02:00 23:00:04:00"};
        QTest::newRow("ending at midnight: an hour back, so that it ends at 23:00:00:00")
            << Rows{eventRow("0001", "0001", "23:59:58:00"), eventRow("0002", "0000", "00:00:00:00")}
            << QStringList{"1 23:59:58:00 24:00:00:00 22:59:58:00 23:00:00:00"};
        QTest::newRow("ending just before midnight: as it is")
            << Rows{eventRow("0001", "0001", "23:59:58:00"), eventRow("0002", "0000", "23:59:59:24")}
            << QStringList{"1 23:59:58:00 23:59:59:24 23:59:58:00 23:59:59:24"};
        QTest::newRow("no length: left out, its comment goes on")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0002", "10:00:01:00", "flash"),
                    eventRow("0003", "0004", "10:00:01:00", "crane"), eventRow("0004", "0000", "10:00:02:00")}
            << QStringList{"1 10:00:00:00 10:00:01:00 10:00:00:00 10:00:01:00",
                           "3 10:00:01:00 10:00:02:00 10:00:01:00 10:00:02:00 [flash] [crane]"};
        QTest::newRow("on and off at one frame between: no cut")
            << Rows{eventRow("0001", "0001", "10:00:00:00", "a"), eventRow("0002", "0003", "10:00:01:00", "b"),
                    eventRow("0003", "0001", "10:00:01:00", "c"), eventRow("0004", "0000", "10:00:02:00")}
            << QStringList{"1 10:00:00:00 10:00:02:00 10:00:00:00 10:00:02:00 [a] [b] [c]"};
        QTest::newRow("no length at the end: its comment goes back")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0002", "10:00:01:00", "last"),
                    eventRow("0003", "0000", "10:00:01:00")}
            << QStringList{"1 10:00:00:00 10:00:01:00 10:00:00:00 10:00:01:00 [last]"};
        QTest::newRow("still on at the last row: ends there")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0001", "10:00:03:00", "on")}
            << QStringList{"1 10:00:00:00 10:00:03:00 10:00:00:00 10:00:03:00 [on]"};
        QTest::newRow("reader and generator apart")
            << Rows{{"0001", "0001", "01:00:00:00", "10:00:00:00", ""}, {"0002", "0000", "01:00:05:00", "10:00:05:00", ""}}
            << QStringList{"1 01:00:00:00 01:00:05:00 10:00:00:00 10:00:05:00"};
        QTest::newRow("nothing on") << Rows{eventRow("0001", "0000", "10:00:00:00")} << QStringList{};
    }

    void programCut()
    {
        QFETCH(Rows, rows);
        QFETCH(QStringList, events);
        CaptureList list;
        fill(list, rows);
        QCOMPARE(describe(EdlEvents::program(list)), events);
    }

    void cameraRanges()
    {
        CaptureList list;
        fill(list, {eventRow("0001", "0001", "23:59:58:00", "in"), eventRow("0002", "0003", "00:00:01:00", "mid"),
                    eventRow("0003", "0002", "00:00:02:00", "out"), eventRow("0004", "0002", "00:00:03:00", "last")});
        // By the row they begin at; camera 2 is still on at the last row and ends there. The
        // ranges carry no comments: those are placed afterwards (placeOnAir, placeInside).
        QCOMPARE(describe(EdlEvents::cameraRanges(list)),
                 QStringList({"1 23:59:58:00 24:00:02:00 22:59:58:00 23:00:02:00",
                              "2 00:00:01:00 00:00:03:00 23:00:01:00 23:00:03:00"}));
    }

    void rowsTheLayoutsRefuse_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("camera state") << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "zz", "10:00:01:00")}
                                      << "'$zz' is not a valid integer value";
        QTest::newRow("timecode") << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0000", "1A:00:01:00")}
                                  << "Row 2: '1A:00:01:00' is not a timecode (hh:mm:ss:ff)";
        QTest::newRow("empty timecode") << Rows{eventRow("0001", "0001", "")} << "Row 1: '' is not a timecode (hh:mm:ss:ff)";
        QTest::newRow("generator goes back")
            << Rows{eventRow("0001", "0001", "10:00:05:00"), eventRow("0002", "0000", "10:00:04:00")}
            << "Row 2: timecode 10:00:04:00 is earlier than 10:00:05:00 of the row before; the rows must be in time order";
        QTest::newRow("reader goes back")
            << Rows{{"0001", "0001", "10:00:05:00", "10:00:00:00", ""}, {"0002", "0000", "10:00:04:00", "10:00:01:00", ""}}
            << "Row 2: reader timecode 10:00:04:00 is earlier than 10:00:05:00 where camera 1 went on";
        // 10:00 to 11:00 the next day: moved back 12 hours it would begin before 00:00:00:00.
        QTest::newRow("longer than a day of record timecode")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0002", "21:00:00:00"),
                    eventRow("0003", "0000", "08:00:00:00"), eventRow("0004", "0000", "11:00:00:00")}
            << "Row 4: the show runs from 10:00:00:00 to 11:00:00:00 the next day, longer than record timecodes from "
               "00:00:00:00 to 23:59:59 can hold";
        QTest::newRow("drop frame: a number it skips")
            << Rows{eventRow("0001", "0001", "10:00:59:29"), eventRow("0002", "0000", "10:01:00:01")}
            << "Row 2: Timecode 10:01:00:01 is not a 29.97 DF timecode: drop frame skips frames 00 to 01 at each minute but "
               "every tenth";
        // Both: the row the events refuse is told, though the rate's misfit comes first.
        QTest::newRow("reader goes back after a number drop frame skips")
            << Rows{eventRow("0001", "0001", "10:00:59:29"), eventRow("0002", "0000", "10:01:00:01"),
                    eventRow("0003", "0004", "10:01:01:00"), eventRow("0004", "0000", "10:01:02:00"),
                    {"0005", "0002", "10:00:05:00", "10:01:03:00", ""}, {"0006", "0000", "10:00:04:00", "10:01:04:00", ""}}
            << "Row 6: reader timecode 10:00:04:00 is earlier than 10:00:05:00 where camera 2 went on";
    }

    // Make in the CMX 3600 layout stops with the reason; the list keeps its rows.
    void rowsTheLayoutsRefuse()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, message);
        for (bool perCamera : {false, true}) {
            CaptureList list;
            fill(list, rows);
            EdlBuilder builder;
            QList<EdlDocument> documents;
            try {
                EdlMaker::make(builder, list, standardCameras(), {EdlLayout::Cmx3600, perCamera, *FrameRate::parse(u"29.97DF")},
                               QStringLiteral("t"), DateText, TimeText, documents);
                QFAIL("no error");
            } catch (const CorvaneError &e) {
                QCOMPARE(e.message(), message);
            }
            QVERIFY(documents.isEmpty());
        }
    }

    void timecodeThatDoesNotFitTheRate()
    {
        CaptureList list;
        fill(list, {eventRow("0001", "0001", "10:00:00:27"), eventRow("0002", "0000", "10:00:01:00")});
        QVERIFY_THROWS_EXCEPTION(CorvaneError, Timeline::fromCapture(list, standardCameras(), QString(), 25));
        try {
            Timeline::fromCapture(list, standardCameras(), QString(), 25);
        } catch (const CorvaneError &e) {
            QCOMPARE(e.message(), QStringLiteral("Timecode 10:00:00:27 has more frames than 25 a second"));
        }
        QCOMPARE(Timeline::fromCapture(list, standardCameras(), QString(), 30).tracks.size(), 2); // program, camera 1
        QVERIFY_THROWS_EXCEPTION(CorvaneError, Timeline::fromCapture(list, standardCameras(), QString(), 0));
        QVERIFY_THROWS_EXCEPTION(CorvaneError, Timeline::fromCapture(list, standardCameras(), QString(), 101));
    }

    // --- Reels, channels, ASCII --------------------------------------------------------------------

    void reels_data()
    {
        QTest::addColumn<QStringList>("names"); // cameras 1, 2, ... (the rest CAM<n>)
        QTest::addColumn<QStringList>("reels");
        QTest::newRow("plain names") << QStringList{"CAM1", "Wide"} << QStringList{"CAM1", "WIDE"};
        QTest::newRow("unnamed and blank") << QStringList{"", "   "} << QStringList{"CAM1", "CAM2"};
        QTest::newRow("unnamed beside a camera named like it") << QStringList{"", "cam1", "", "CAM3"}
                                                               << QStringList{"CAM1", "CAM1_2", "CAM3", "CAM3_4"};
        QTest::newRow("long and spaced") << QStringList{"STEADICAM LEFT WING", "Cam 2 Left"} << QStringList{"STEADICA", "CAM_2_LE"};
        QTest::newRow("the same first eight characters")
            << QStringList{"STEADICAM LEFT", "STEADICAM RIGHT", "steadicam"} << QStringList{"STEADICA", "STEADI_2", "STEADI_3"};
        QTest::newRow("the same name twice") << QStringList{"Cam", "Cam"} << QStringList{"CAM", "CAM_2"};
        QTest::newRow("a suffix already taken") << QStringList{"AB", "AB_3", "AB"} << QStringList{"AB", "AB_3", "AB_19"};
        QTest::newRow("Latin-1 and signs") << QStringList{"Grúa Norte", "A/B-1.2", "Ærø"} << QStringList{"GRUA_NOR", "A_B_1_2", "AERO"};
        QTest::newRow("no ASCII form") << QStringList{QString::fromUtf8("日本")} << QStringList{"__"};
    }

    void reels()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, reels);
        CameraTable table = standardCameras();
        for (int i = 0; i < names.size(); ++i)
            table.setReelName(i + 1, names[i]);
        const auto made = Cmx3600Writer::reels(table);
        for (int i = 0; i < reels.size(); ++i)
            QCOMPARE(made[static_cast<size_t>(i)], reels[i]);
        // All sixteen differ, and each fits the reel field.
        const QSet<QString> distinct(made.begin(), made.end());
        QCOMPARE(distinct.size(), CameraTable::CameraCount);
        for (const QString &reel : made)
            QVERIFY(QRegularExpression(QStringLiteral("^[A-Z0-9_]{1,8}$")).match(reel).hasMatch());
    }

    void channels_data()
    {
        QTest::addColumn<QString>("editType");
        QTest::addColumn<QString>("channel");
        for (const char *known : {"V", "A", "A2", "AA", "B", "AA/V", "A2/V", "NONE"})
            QTest::addRow("%s", known) << known << known;
        QTest::newRow("lower case") << "a2/v" << "A2/V";
        QTest::newRow("blanks around") << " AA " << "AA";
        QTest::newRow("10 characters") << "DISSOLVE10" << "V";
        QTest::newRow("empty") << "" << "V";
        QTest::newRow("unknown") << "W001" << "V";
    }

    void channels()
    {
        QFETCH(QString, editType);
        QFETCH(QString, channel);
        QCOMPARE(Cmx3600Writer::channel(editType), channel);
    }

    void ascii_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("plain") << "Wide, slow (2)" << "Wide, slow (2)";
        QTest::newRow("accents") << "Entrée, naïve, Señor, Ça" << "Entree, naive, Senor, Ca";
        QTest::newRow("letters of their own") << "Ærø Straße Þór" << "AEro Strasse THor";
        QTest::newRow("controls") << "a\tb\x01" << "a b ";
        QTest::newRow("no-break space") << QString::fromUtf8("a\u00A0b") << "a b";
        QTest::newRow("quotes") << QString::fromUtf8("«a» “b”") << "\"a\" \"b\"";
        QTest::newRow("no ASCII form") << QString::fromUtf8("5 € ½ 日") << "5 ? ? ?";
        QTest::newRow("outside the basic plane") << QString::fromUtf8("a\U0001F3AC") << "a?";
    }

    void ascii()
    {
        QFETCH(QString, text);
        QFETCH(QString, ascii);
        QCOMPARE(Cmx3600Writer::ascii(text), ascii);
    }

    void eventLineColumns()
    {
        EdlEvent event;
        event.sourceIn = event.recordIn = *EdlTimecode::parse(QStringLiteral("10:00:00:00"));
        event.sourceOut = event.recordOut = *EdlTimecode::parse(QStringLiteral("10:00:05:00"));
        QCOMPARE(Cmx3600Writer::eventLine(1, QStringLiteral("CAM1"), QStringLiteral("V"), event),
                 QStringLiteral("001  CAM1     V     C        10:00:00:00 10:00:05:00 10:00:00:00 10:00:05:00"));
        QCOMPARE(Cmx3600Writer::eventLine(1000, QStringLiteral("STEADICA"), QStringLiteral("AA/V"), event),
                 QStringLiteral("1000  STEADICA AA/V  C        10:00:00:00 10:00:05:00 10:00:00:00 10:00:05:00"));
    }

    // --- The program track read back frame by frame ------------------------------------------------

    void programTrackPlaysTheCut_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("rate");
        for (const int rate : {25, 30}) {
            QTest::addRow("otio at %d", rate) << "otio" << rate;
            QTest::addRow("fcp7xml at %d", rate) << "fcp7xml" << rate;
        }
    }

    // At every frame the program track shows the camera the rows put on air, at the reader's
    // frame of that moment, dark where no camera is on; every commented row is one marker at its
    // frame, and no clip has one.
    void programTrackPlaysTheCut()
    {
        QFETCH(QString, format);
        QFETCH(int, rate);
        const Rows rows = walkedShow();
        CaptureList list;
        fill(list, rows);
        const Timeline timeline = Timeline::fromCapture(list, walkedCameras(), QStringLiteral("walk"), rate);
        const ReadProgram read = format == QLatin1String("otio") ? readOtioProgram(OtioWriter::write(timeline))
                                                                 : readFcp7Program(Fcp7XmlWriter::write(timeline));
        QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join(QLatin1Char('\n'))));

        // The timeline begins at the first row (a comment before any camera) and lasts to the
        // frame of the last comment.
        const qint64 start = framesAt(rows.first().generator, rate);
        const qint64 end = framesAt(rows.last().generator, rate) + 1;
        QCOMPARE(read.start, start);
        const QList<int> expected = onAirFromRows(rows, rate, start, end);
        QVERIFY(read.names.size() <= expected.size());
        const qint64 readerBehind = qint64(3600) * rate;
        int changes = 0;
        for (qint64 f = 0; f < expected.size(); ++f) {
            const int camera = expected[f];
            const QString shown = f < read.names.size() ? read.names[f] : QString();
            const QString want = camera == 0 ? QString() : walkedName(camera);
            QVERIFY2(shown == want, qPrintable(QStringLiteral("frame %1: %2 shown, %3 on air").arg(f).arg(shown, want)));
            if (camera != 0)
                QCOMPARE(read.sources[f], start + f - readerBehind);
            changes += f > 0 && expected[f] != expected[f - 1];
        }
        QVERIFY(changes >= 8); // the show really cuts about

        QList<QPair<qint64, QString>> markers;
        for (const Row &row : rows) {
            if (!row.comment.isEmpty())
                markers.append({framesAt(row.generator, rate) - start, row.comment});
        }
        QCOMPARE(read.markers, markers);
    }

    // --- The program track on the cameras' recordings --------------------------------------------

    void programTrackOnTheRecordings_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("rate");          // the show's
        QTest::addColumn<QString>("recordingRate"); // as ffmpeg takes it
        QTest::addColumn<QString>("recordingStart");
        for (const char *format : {"otio", "fcp7xml"}) {
            QTest::addRow("%s at 25", format) << format << "25" << "25" << "08:59:50:00";
            QTest::addRow("%s at 29.97", format) << format << "29.97" << "30000/1001" << "08:59:50:00";
            QTest::addRow("%s at 29.97 DF", format) << format << "29.97DF" << "30000/1001" << "08:59:50;00";
        }
    }

    // The walked show (overlaps, cameras going on together, dark stretches, comments) on ISO
    // recordings made by ffmpeg (a colour per camera, the frame index burnt in, a timecode that
    // starts ten seconds before the show): every frame of the program track, followed to the file
    // it references and to the frame of that file its source time is (from the file's own start
    // timecode, as ffprobe reads it), shows the camera on air and the recorder's frame of that
    // moment.
    void programTrackOnTheRecordings()
    {
        QFETCH(QString, format);
        QFETCH(QString, rate);
        QFETCH(QString, recordingRate);
        QFETCH(QString, recordingStart);
        const FrameRate showRate = *FrameRate::parse(rate);
        const int timebase = showRate.timebase();
        const Rows rows = walkedShow();
        QVERIFY(m_recordings.isValid());
        // One set of recordings per rate and start, shared by the formats.
        const QDir folder(m_recordings.filePath(QString(recordingRate + recordingStart).replace(QRegularExpression(QStringLiteral("\\W")), QStringLiteral("_"))));
        // The recorders run from ten seconds before the show's first row to after its last.
        const int recordingFrames = 25 * timebase;
        const CameraTable cameras = walkedCameras();
        const auto reels = Cmx3600Writer::reels(cameras);
        if (!folder.exists()) {
            QVERIFY(QDir().mkpath(folder.path()));
            for (int camera = 1; camera <= 6; ++camera) {
                QString error;
                QVERIFY2(IsoRecordings::make(folder.filePath(reels[static_cast<size_t>(camera - 1)] + QStringLiteral(".mov")),
                                             {camera, recordingRate, recordingStart, recordingFrames, QStringLiteral("mov")},
                                             &error),
                         qPrintable(error));
            }
        }
        CaptureList list;
        fill(list, rows);
        const QList<Recording> recordings =
            EdlRecordings::resolve(folder.filePath(QStringLiteral("{reel}.mov")), list, cameras, showRate);
        const Timeline timeline = Timeline::fromCapture(list, cameras, QStringLiteral("walk"), showRate, recordings);
        const ReadProgram read = format == QLatin1String("otio") ? readOtioProgram(OtioWriter::write(timeline))
                                                                 : readFcp7Program(Fcp7XmlWriter::write(timeline));
        QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join(QLatin1Char('\n'))));

        // What each file holds, read by ffmpeg and ffprobe alone (once a file).
        QHash<QString, QList<IsoRecordings::Frame>> &decoded = m_decoded;
        QHash<QString, qint64> &startOf = m_startOf;
        QSet<QString> referenced;
        const QChar separator = recordingStart[8];
        const qint64 start = framesAt(rows.first().generator, timebase);
        const QList<int> expected = onAirFromRows(rows, timebase, start, framesAt(rows.last().generator, timebase) + 1);
        QVERIFY(read.names.size() <= expected.size());
        int shown = 0;
        for (qint64 f = 0; f < expected.size(); ++f) {
            const int camera = expected[f];
            const QString where = QStringLiteral("frame %1: ").arg(f);
            if (camera == 0) {
                QVERIFY2(f >= read.files.size() || read.files[f].isEmpty(), qPrintable(where + read.files.value(f)));
                continue;
            }
            QVERIFY2(f < read.files.size() && !read.files[f].isEmpty(), qPrintable(where + QStringLiteral("no file")));
            const QString path = read.files[f];
            referenced.insert(path);
            if (!decoded.contains(path)) {
                QString error;
                const auto frames = IsoRecordings::frames(path, &error);
                const auto fileStart = IsoRecordings::start(path, &error);
                QVERIFY2(frames && fileStart, qPrintable(error));
                decoded.insert(path, *frames);
                startOf.insert(path, *IsoRecordings::timecodeFrames(fileStart->timecode, fileStart->timebase));
            }
            // OTIO: the source time on the file's own clock. FCP 7: in counts the file's frames,
            // and the file's timecode must be the recording's, for relinking by timecode.
            const qint64 index = read.indexes[f] >= 0 ? read.indexes[f] : read.sources[f] - startOf.value(path);
            QCOMPARE(read.sources[f] - startOf.value(path), index);
            const QList<IsoRecordings::Frame> &frames = decoded[path];
            QVERIFY2(index >= 0 && index < frames.size(), qPrintable(where + QStringLiteral("index %1").arg(index)));
            // The recorder's frame of this moment: its reader timecode (an hour behind the rows'
            // clock), counted from the recording's start timecode.
            QString reader = rows.first().reader;
            reader[8] = separator;
            QString recorded = recordingStart;
            const qint64 moment = *IsoRecordings::timecodeFrames(reader, timebase) + f
                                  - *IsoRecordings::timecodeFrames(recorded, timebase);
            const IsoRecordings::Frame want{camera, static_cast<int>(moment)};
            QVERIFY2(frames[index] == want, qPrintable(where + QStringLiteral("camera %1 frame %2 shown, camera %3 frame %4 on air")
                                                                   .arg(frames[index].camera)
                                                                   .arg(frames[index].index)
                                                                   .arg(want.camera)
                                                                   .arg(want.index)));
            ++shown;
        }
        QVERIFY(shown > 5 * timebase); // most of the show is on air
        // One file per camera that is ever on air.
        QCOMPARE(referenced.size(), QSet<int>(expected.begin(), expected.end()).size() - 1);
        QList<QPair<qint64, QString>> markers;
        for (const Row &row : rows) {
            if (!row.comment.isEmpty())
                markers.append({framesAt(row.generator, timebase) - start, row.comment});
        }
        QCOMPARE(read.markers, markers);
    }

    // Where a clip's source lies in its recording: frames from the recording's start timecode.
    void sourcesOnTheRecordingsClock_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("recordingStart");
        QTest::addColumn<QList<qint64>>("indexes"); // of the program's clips
        QTest::newRow("recorders past midnight: the day after the recording's start")
            << Rows{eventRow("0001", "0001", "23:59:50:00"), eventRow("0002", "0002", "00:00:10:00"),
                    eventRow("0003", "0000", "00:00:20:00")}
            << "23:59:00:00" << QList<qint64>{50 * 25, 70 * 25};
        QTest::newRow("a recording begun after the show: before its start, the same day")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0000", "10:00:10:00")} << "10:00:05:00"
            << QList<qint64>{-5 * 25};
        QTest::newRow("a recording begun the evening before")
            << Rows{eventRow("0001", "0001", "01:00:00:00"), eventRow("0002", "0000", "01:00:10:00")} << "20:00:00:00"
            << QList<qint64>{5 * 3600 * 25};
    }

    void sourcesOnTheRecordingsClock()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, recordingStart);
        QFETCH(QList<qint64>, indexes);
        CaptureList list;
        fill(list, rows);
        QList<Recording> recordings;
        for (int camera = 1; camera <= 2; ++camera) {
            Recording recording;
            recording.camera = camera;
            recording.path = QStringLiteral("/iso/CAM%1.mov").arg(camera);
            recording.found = recording.probed = true;
            recording.startFrame = framesAt(recordingStart, 25);
            recording.duration = 25 * 3600 * 24;
            recordings << recording;
        }
        const Timeline timeline = Timeline::fromCapture(list, standardCameras(), QStringLiteral("t"), FrameRate(), recordings);
        QList<qint64> found;
        for (const TimelineClip &clip : timeline.tracks.first().clips)
            found << clip.sourceStart - timeline.source(clip.camera).availableStart;
        QCOMPARE(found, indexes);
    }

    // --- A show across midnight ------------------------------------------------------------------

    void showAcrossMidnight_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("written"); // "<record in> <record out> <name>", or "<record in> <comment>"
        // 22:30:00:00 to 01:15:00:00 the next day: moved back two hours, the fewest that bring
        // its end below 24:00:00:00.
        const QStringList program{"20:30:00:00 21:59:50:00 CAM1", "21:59:50:00 22:00:04:00 CAM2",
                                  "23:14:00:00 23:15:00:00 CAM3"};
        QTest::newRow("cmx3600") << "cmx3600" << program;
        QTest::newRow("cmx3600 per camera")
            << "cmx3600 per camera"
            << QStringList{"20:30:00:00 22:00:02:00 CAM1", "21:59:50:00 22:00:04:00 CAM2", "23:14:00:00 23:15:00:00 CAM3"};
        QTest::newRow("markers") << "markers"
                                 << QStringList{"20:30:00:00 opening", "21:59:50:00 crane before midnight",
                                                "22:00:02:00 after midnight", "23:15:00:00 end"};
        QTest::newRow("otio") << "otio" << program;
        QTest::newRow("fcp7xml") << "fcp7xml" << program;
    }

    // Record timecodes stay below 24:00:00:00 and only go forward, each at the clock's minutes,
    // seconds and frames, every duration as long as the rows say; sources are the recorders' own,
    // 00:00:00:00 after midnight. Read back by the test's own readers.
    void showAcrossMidnight()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, written);
        const Rows rows{eventRow("0001", "0001", "22:30:00:00", "opening"),
                        eventRow("0002", "0003", "23:59:50:00", "crane before midnight"),
                        eventRow("0003", "0002", "00:00:02:00", "after midnight"), eventRow("0004", "0000", "00:00:04:00"),
                        eventRow("0005", "0004", "01:14:00:00"), eventRow("0006", "0000", "01:15:00:00", "end")};
        CaptureList list;
        fill(list, rows);
        constexpr int rate = 25;
        const auto text = [](qint64 frame) {
            return EdlTimecode::fromFields(static_cast<int>(frame / rate / 3600), static_cast<int>(frame / rate / 60 % 60),
                                           static_cast<int>(frame / rate % 60), static_cast<int>(frame % rate))
                .text();
        };
        QStringList read;
        QStringList problems;
        if (format.startsWith(QLatin1String("cmx3600"))) {
            const bool perCamera = format.endsWith(QLatin1String("per camera"));
            for (const EdlDocument &document : make(Capture{QStringLiteral("midnight"), QStringLiteral("t"), standardCameras(), {}},
                                                    {EdlLayout::Cmx3600, perCamera}, list)) {
                // The reader takes hours 00 to 23 only, a record that never goes back, a source
                // that may pass midnight, and as long as its record.
                const CmxFile file = readCmx3600(document.text, problems);
                for (const CmxEvent &event : file.events)
                    read << QStringLiteral("%1 %2 %3").arg(event.recordIn.text(), event.recordOut.text(), event.reel);
            }
            // The camera on across midnight, its source as the recorder shows it.
            const QByteArray all = EdlMaker::shownText(make(Capture{QStringLiteral("midnight"), QStringLiteral("t"), standardCameras(), {}},
                                                            {EdlLayout::Cmx3600, perCamera}, list));
            QVERIFY2(all.contains("CAM2     V     C        23:59:50:00 00:00:04:00 21:59:50:00 22:00:04:00"), all.constData());
        } else if (format == QLatin1String("markers")) {
            const QList<EdlDocument> documents = make(Capture{QStringLiteral("midnight"), QStringLiteral("t"), standardCameras(), {}},
                                                      {EdlLayout::Markers, false}, list);
            QString comment;
            for (const QString &line : documents[0].lines()) {
                const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (fields.size() == 8 && fields[0].size() == 3) {
                    read << fields[6];
                    // A one-frame marker: out one frame after in.
                    if (framesAt(fields[7], rate) != framesAt(fields[6], rate) + 1)
                        problems << line;
                } else if (line.startsWith(QLatin1String(" |C:"))) {
                    read.last() += QLatin1Char(' ') + line.section(QStringLiteral("|M:"), 1).section(QStringLiteral(" |D:"), 0, 0);
                }
            }
        } else {
            const Timeline timeline = Timeline::fromCapture(list, standardCameras(), QStringLiteral("t"), rate);
            const ReadProgram program = format == QLatin1String("otio") ? readOtioProgram(OtioWriter::write(timeline))
                                                                         : readFcp7Program(Fcp7XmlWriter::write(timeline));
            problems << program.problems;
            // Each run of one camera, on the record clock from the timeline's start.
            for (qint64 f = 0; f < program.names.size(); ++f) {
                if (program.names[f].isEmpty() || (f > 0 && program.names[f - 1] == program.names[f]))
                    continue;
                qint64 end = f;
                while (end < program.names.size() && program.names[end] == program.names[f]) {
                    // The source runs on frame by frame, also past midnight.
                    if (program.sources[end] != program.sources[f] + (end - f))
                        problems << QStringLiteral("frame %1: source %2").arg(end).arg(program.sources[end]);
                    ++end;
                }
                read << QStringLiteral("%1 %2 %3").arg(text(program.start + f), text(program.start + end), program.names[f]);
            }
            if (program.start + qint64(program.names.size()) >= qint64(24) * 3600 * rate)
                problems << QStringLiteral("the timeline reaches 24:00:00:00");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(read, written);
    }

    // --- Comments in the EDLs of each camera, and comments that look like keywords ------------------

    void perCameraComments_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("events"); // "<reel> <record in> [comment] ...", file by file

        QTest::newRow("rows inside a range, not only where it opens")
            << Rows{eventRow("0001", "0001", "10:00:00:00", "wide"), eventRow("0002", "0001", "10:00:02:00", "still wide"),
                    eventRow("0003", "0001", "10:00:03:00", "nod"), eventRow("0004", "0000", "10:00:05:00")}
            << QStringList{"CAM1 10:00:00:00 [wide] [still wide] [nod]"};
        QTest::newRow("the row a camera goes off at belongs to the camera coming on")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0002", "10:00:04:00", "close"),
                    eventRow("0003", "0000", "10:00:06:00")}
            << QStringList{"CAM1 10:00:00:00", "CAM2 10:00:04:00 [close]"};
        QTest::newRow("two cameras on: in both")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0003", "10:00:02:00", "both"),
                    eventRow("0003", "0003", "10:00:03:00", "still both"), eventRow("0004", "0000", "10:00:06:00")}
            << QStringList{"CAM1 10:00:00:00 [both] [still both]", "CAM2 10:00:02:00 [both] [still both]"};
        QTest::newRow("on and off within a frame: with the camera that stays")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0003", "10:00:02:00", "flash"),
                    eventRow("0003", "0001", "10:00:02:00", "gone"), eventRow("0004", "0000", "10:00:04:00")}
            << QStringList{"CAM1 10:00:00:00 [flash] [gone]"};
        QTest::newRow("dark rows: in no camera's EDL")
            << Rows{eventRow("0001", "0000", "10:00:00:00", "doors"), eventRow("0002", "0001", "10:00:01:00"),
                    eventRow("0003", "0000", "10:00:02:00", "black"), eventRow("0004", "0000", "10:00:03:00", "dark")}
            << QStringList{"CAM1 10:00:01:00"};
        QTest::newRow("still on at the last row: with the event ending there")
            << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0001", "10:00:03:00", "last")}
            << QStringList{"CAM1 10:00:00:00 [last]"};
        QTest::newRow("two ranges of a camera: each its own")
            << Rows{eventRow("0001", "0001", "23:59:58:00", "a"), eventRow("0002", "0002", "23:59:59:00", "b"),
                    eventRow("0003", "0001", "00:00:01:00", "c"), eventRow("0004", "0001", "00:00:02:00", "d"),
                    eventRow("0005", "0000", "00:00:03:00")}
            << QStringList{"CAM1 22:59:58:00 [a]", "CAM1 23:00:01:00 [c] [d]", "CAM2 22:59:59:00 [b]"};
    }

    // Each camera's CMX 3600 EDL, read by columns: the comments of the rows at which the camera
    // is on, with the event holding the row.
    void perCameraComments()
    {
        QFETCH(Rows, rows);
        QFETCH(QStringList, events);
        CaptureList list;
        fill(list, rows);
        EdlBuilder builder;
        QList<EdlDocument> documents;
        EdlMaker::make(builder, list, standardCameras(), {EdlLayout::Cmx3600, true}, QStringLiteral("t"), DateText,
                       TimeText, documents);
        QStringList made;
        for (const EdlDocument &document : std::as_const(documents)) {
            QStringList problems;
            const CmxFile file = readCmx3600(document.text, problems);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            for (const CmxEvent &event : file.events) {
                QString line = event.reel + QLatin1Char(' ') + event.recordIn.text();
                for (const QString &note : event.notes.mid(1))
                    line += QStringLiteral(" [%1]").arg(note);
                made << line;
            }
        }
        QCOMPARE(made, events);
    }

    void commentsThatLookLikeKeywords_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("line");
        QTest::newRow("clip name") << "FROM CLIP NAME: Fake" << "* COMMENT: FROM CLIP NAME: Fake";
        QTest::newRow("lower case") << "from clip name: fake" << "* COMMENT: from clip name: fake";
        QTest::newRow("blanks before the colon") << "TO CLIP NAME : x" << "* COMMENT: TO CLIP NAME : x";
        QTest::newRow("blanks before it") << "  SOURCE FILE: /iso/a.mov" << "* COMMENT:   SOURCE FILE: /iso/a.mov";
        QTest::newRow("locator") << "LOC: 01:00:00:00 RED check" << "* COMMENT: LOC: 01:00:00:00 RED check";
        QTest::newRow("ASC_SOP") << "ASC_SOP (1 1 1)(0 0 0)(1 1 1)" << "* COMMENT: ASC_SOP (1 1 1)(0 0 0)(1 1 1)";
        QTest::newRow("ASC_SAT") << "asc_sat 1.0" << "* COMMENT: asc_sat 1.0";
        QTest::newRow("speed") << "M2 CAM1 050.0 10:00:00:00" << "* COMMENT: M2 CAM1 050.0 10:00:00:00";
        QTest::newRow("audio") << "AUDIO 1 off" << "* COMMENT: AUDIO 1 off";
        QTest::newRow("effect") << "EFFECTS NAME IS CROSS DISSOLVE" << "* COMMENT: EFFECTS NAME IS CROSS DISSOLVE";
        QTest::newRow("freeze") << "Freeze frame here" << "* COMMENT: Freeze frame here";
        QTest::newRow("already escaped") << "COMMENT: hi" << "* COMMENT: COMMENT: hi";
        // Ordinary comments are written as they are.
        QTest::newRow("plain") << "Wide, slow (2)" << "* Wide, slow (2)";
        QTest::newRow("a keyword's words without its colon") << "Source file missing" << "* Source file missing";
        QTest::newRow("a longer word") << "M25 traffic, audience" << "* M25 traffic, audience";
        QTest::newRow("locals") << "Locals cheer" << "* Locals cheer";
        QTest::newRow("accents") << "Entrée: public" << "* Entree: public";
    }

    void commentsThatLookLikeKeywords()
    {
        QFETCH(QString, comment);
        QFETCH(QString, line);
        QCOMPARE(Cmx3600Writer::commentLine(comment), line);
        // In an EDL, the reader's clip name stays the camera's.
        CaptureList list;
        fill(list, {eventRow("0001", "0001", "10:00:00:00", comment), eventRow("0002", "0000", "10:00:02:00")});
        QStringList problems;
        const CmxFile file = readCmx3600(make(sampleCapture(), {EdlLayout::Cmx3600, false}, list)[0].text, problems);
        checkReelsUnique(file, problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(file.events.size(), 1);
        QCOMPARE(file.events[0].notes, QStringList({"FROM CLIP NAME: CAM1", line.mid(2)}));
    }

    // --- Timelines read back -----------------------------------------------------------------------

    // The night's .otio as JSON: schema names, tracks, and the frame counts of a clip across
    // midnight.
    void otioReadsAsJson()
    {
        const Capture c = nightCapture();
        CaptureList list;
        QVERIFY(load(c, list));
        const QByteArray bytes = OtioWriter::write(Timeline::fromCapture(list, c.cameras, c.title, 25));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject root = document.object();
        QCOMPARE(root.value("OTIO_SCHEMA").toString(), QStringLiteral("Timeline.1"));
        QCOMPARE(root.value("name").toString(), QStringLiteral("Nuit d'été"));
        QJsonObject holder;
        const QJsonObject start = member(root, "global_start_time", holder);
        QCOMPARE(start.value("OTIO_SCHEMA").toString(), QStringLiteral("RationalTime.1"));
        QCOMPARE(start.value("rate").toDouble(), 25.0);
        QCOMPARE(frames(start), qint64((22 * 3600 + 58 * 60) * 25)); // an hour back, within the day
        const QJsonObject stack = root.value("tracks").toObject();
        QCOMPARE(stack.value("OTIO_SCHEMA").toString(), QStringLiteral("Stack.1"));
        const QJsonArray tracks = stack.value("children").toArray();

        QStringList names;
        QJsonObject crane;
        for (const QJsonValue &t : tracks) {
            const QJsonObject track = t.toObject();
            QCOMPARE(track.value("OTIO_SCHEMA").toString(), QStringLiteral("Track.1"));
            QCOMPARE(track.value("kind").toString(), QStringLiteral("Video"));
            names << track.value("name").toString();
            // The program plays; the cameras' tracks are there to cut again.
            const bool program = names.size() == 1;
            QCOMPARE(track.value("enabled").toBool(), program);
            QCOMPARE(track.value("markers").toArray().isEmpty(), !program);
            // Items end to end from the timeline's start; clips of positive length.
            for (const QJsonValue &i : track.value("children").toArray()) {
                const QJsonObject item = i.toObject();
                const QString schema = item.value("OTIO_SCHEMA").toString();
                QVERIFY2(schema == QLatin1String("Clip.2") || schema == QLatin1String("Gap.1"), qPrintable(schema));
                const QJsonObject range = item.value("source_range").toObject();
                QCOMPARE(range.value("OTIO_SCHEMA").toString(), QStringLiteral("TimeRange.1"));
                QVERIFY(frames(range.value("duration").toObject()) > 0);
                if (schema == QLatin1String("Clip.2")) {
                    if (!program)
                        QCOMPARE(item.value("name").toString(), names.last());
                    const QJsonObject media = item.value("media_references").toObject().value("DEFAULT_MEDIA").toObject();
                    QCOMPARE(media.value("OTIO_SCHEMA").toString(), QStringLiteral("MissingReference.1"));
                    QCOMPARE(item.value("active_media_reference_key").toString(), QStringLiteral("DEFAULT_MEDIA"));
                    QCOMPARE(item.value("markers").toArray(), QJsonArray()); // comments are the program's
                    if (names.last() == QStringLiteral("Grúa Norte") && crane.isEmpty())
                        crane = item;
                }
            }
        }
        // The program, then one track per camera used, the unnamed camera as "Camera 2".
        QCOMPARE(names, QStringList({"Program", "Wide", "Camera 2", "STEADICAM LEFT WING", "Grúa Norte", "STEADICAM RIGHT",
                                     "Jib", "CAM7", "CAM8", "CAM9", "CAM10", "CAM11", "CAM16"}));
        // Camera 4 from 23:58:30:00 to 00:00:05:00: 95 seconds.
        const QJsonObject range = crane.value("source_range").toObject();
        QCOMPARE(frames(range.value("start_time").toObject()), qint64((23 * 3600 + 58 * 60 + 30) * 25));
        QCOMPARE(frames(range.value("duration").toObject()), qint64(95 * 25));
        QCOMPARE(crane.value("metadata").toObject().value("cmx_3600").toObject().value("reel").toString(),
                 QStringLiteral("GRUA_NOR"));
    }

    // The timelines are written item by item into the document made without them: a title, a
    // camera name or a comment that spells what stands for the items in that document (or is
    // empty, or breaks lines) is written as any other text, and a track without clips stays
    // as it is. The OTIO file is the JSON writer's own document of the whole timeline; the XML
    // reads back with every clip and marker.
    void timelineTextsLikeTheirPlaceholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("the JSON children placeholder") << QStringLiteral("\\u0001track 0 children\\u0001");
        QTest::newRow("its characters") << (QChar(1) + QStringLiteral("track 1 children") + QChar(1));
        QTest::newRow("quoted") << (QStringLiteral("\"") + QChar(1) + QStringLiteral("track 0 children") + QChar(1) + QStringLiteral("\""));
        QTest::newRow("the markers placeholder") << (QChar(1) + QStringLiteral("program markers") + QChar(1));
        QTest::newRow("a marker's name placeholder") << (QChar(1) + QStringLiteral("marker name") + QChar(1));
        QTest::newRow("the XML placeholder") << QStringLiteral("<!-- clips of track 0 -->");
        QTest::newRow("its comment text") << QStringLiteral(" clips of track 1 ");
        QTest::newRow("a number that stands in") << QStringLiteral("987654301 987654302");
        QTest::newRow("line breaks") << QStringLiteral("one\n  two\r\n");
        QTest::newRow("empty") << QString();
    }

    void timelineTextsLikeTheirPlaceholders()
    {
        using namespace CaptureFixtures;
        QFETCH(QString, text);
        CameraTable cameras = standardCameras();
        cameras.setReelName(2, text);
        CaptureList list;
        // Camera 1, then 2 over it, a comment in the dark, camera 2 again; nothing on camera 3.
        fill(list, {eventRow("0001", "0001", "10:00:00:00", text), eventRow("0002", "0003", "10:00:01:00"),
                    eventRow("0003", "0000", "10:00:02:00", text), eventRow("0004", "0002", "10:00:03:00", "x"),
                    eventRow("0005", "0000", "10:00:04:00")});
        const EdlRows rows(list);
        const Timeline timeline = Timeline::fromRows(rows, rows.comments(), cameras, text, FrameRate());
        QCOMPARE(OtioWriter::write(timeline), QJsonDocument(OtioWriter::toJson(timeline)).toJson(QJsonDocument::Indented));

        QXmlStreamReader xml(Fcp7XmlWriter::write(timeline));
        QStringList path;
        int clips = 0;
        QStringList markers;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                path << xml.name().toString();
                clips += path.last() == QLatin1String("clipitem");
            } else if (xml.isEndElement()) {
                path.removeLast();
            } else if (xml.isCharacters() && path.size() >= 2 && path.last() == QLatin1String("name")
                       && path[path.size() - 2] == QLatin1String("marker")) {
                markers << xml.text().toString();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Program: camera 1, then camera 2 twice; camera 1's track one clip, camera 2's two.
        QCOMPARE(clips, 6);
        QCOMPARE(markers.size(), text.isEmpty() ? 1 : 3);
        QCOMPARE(markers.last(), QStringLiteral("x"));
    }

    // The XML is well formed, and each clipitem shows as much of its file as it lasts.
    void fcp7XmlIsWellFormed_data()
    {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<int>("rate");
        QTest::newRow("sample at 25") << "edlf_8b23" << 25;
        QTest::newRow("sample at 30") << "edlf_8b23" << 30;
        QTest::newRow("night at 25") << "night" << 25;
    }

    void fcp7XmlIsWellFormed()
    {
        QFETCH(QString, capture);
        QFETCH(int, rate);
        const Capture c = captureNamed(capture);
        CaptureList list;
        QVERIFY(load(c, list));
        const Timeline timeline = Timeline::fromCapture(list, c.cameras, c.title, rate);
        QXmlStreamReader xml(Fcp7XmlWriter::write(timeline));
        struct Item {
            QHash<QString, qint64> numbers;
            QString name;
            int track = 0;
        };
        int tracks = 0;
        QList<Item> items;
        QStringList path;
        QString version;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                path << xml.name().toString();
                if (path == QStringList{"xmeml"})
                    version = xml.attributes().value("version").toString();
                if (path.size() == 5 && path.last() == QLatin1String("track"))
                    ++tracks;
                if (path.size() == 6 && path.last() == QLatin1String("clipitem"))
                    items.append(Item{{}, {}, tracks});
            } else if (xml.isCharacters() && !xml.isWhitespace() && path.size() == 7 && path[5] == QLatin1String("clipitem")) {
                if (path.last() == QLatin1String("name"))
                    items.last().name = xml.text().toString();
                else
                    items.last().numbers[path.last()] = xml.text().toLongLong();
            } else if (xml.isEndElement()) {
                path.removeLast();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(version, QStringLiteral("5"));
        int clips = 0;
        for (const TimelineTrack &track : timeline.tracks)
            clips += static_cast<int>(track.clips.size());
        QCOMPARE(items.size(), clips);
        for (const Item &item : items) {
            const qint64 length = item.numbers.value("end") - item.numbers.value("start");
            QVERIFY(length > 0);
            QCOMPARE(item.numbers.value("out") - item.numbers.value("in"), length);
            QVERIFY(item.numbers.value("in") >= 0 && item.numbers.value("out") <= item.numbers.value("duration"));
        }
        QCOMPARE(tracks, timeline.tracks.size());
        if (capture == QLatin1String("edlf_8b23")) {
            // The first clipitem of camera 1's track (the second): from 10:00:00:00 to
            // 10:00:05:00, its file beginning at that camera's first source in.
            const auto first = std::find_if(items.begin(), items.end(), [](const Item &item) { return item.track == 2; });
            QVERIFY(first != items.end());
            QCOMPARE(first->name, QStringLiteral("CAM1"));
            QCOMPARE(first->numbers.value("start"), qint64(0));
            QCOMPARE(first->numbers.value("end"), qint64(5 * rate));
            QCOMPARE(first->numbers.value("in"), qint64(0));
            QCOMPARE(first->numbers.value("out"), qint64(5 * rate));
        }
    }
};

QTEST_GUILESS_MAIN(TestEdlFormats)
#include "tst_edl_formats.moc"
