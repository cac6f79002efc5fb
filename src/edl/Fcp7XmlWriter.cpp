#include "Fcp7XmlWriter.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace {

// XML 1.0 has no place for most control characters.
QString xmlText(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            c = QLatin1Char(' ');
    }
    return clean;
}

// What a camera's file covers: from its earliest source in to its latest source out.
struct FileSpan {
    qint64 start = 0;
    qint64 duration = 0;
};

// Each camera's file span, the clips walked once.
QHash<int, FileSpan> fileSpans(const Timeline &timeline)
{
    QHash<int, FileSpan> found; // start: the earliest source in; duration: the latest end
    for (qsizetype index = 0; index < timeline.tracks.size(); ++index) {
        timeline.eachClip(index, [&found](const TimelineClip &clip) {
            auto at = found.find(clip.camera);
            if (at == found.end())
                at = found.insert(clip.camera, {std::numeric_limits<qint64>::max(), 0});
            at->start = std::min(at->start, clip.sourceStart);
            at->duration = std::max(at->duration, clip.sourceStart + clip.duration);
        });
    }
    QHash<int, FileSpan> spans;
    for (const TimelineSource &source : timeline.sources) {
        if (source.recording) {
            spans.insert(source.camera, {source.availableStart, source.availableDuration});
            continue;
        }
        const FileSpan span = found.value(source.camera, {std::numeric_limits<qint64>::max(), 0});
        spans.insert(source.camera, {span.start, span.duration - span.start});
    }
    return spans;
}

// A comment standing for the clips of a track in the document written without them.
QString clipsStandIn(qsizetype track)
{
    return QStringLiteral(" clips of track %1 ").arg(track);
}

// Numbers that no timeline has, standing in a clipitem's text for each clip's numbers.
constexpr qint64 FirstClipStandIn = 987654301;

class Writer {
public:
    // Without clips: each track holds a comment (clipsStandIn) where its clips go.
    enum class Clips { Written, StandIns };

    Writer(const Timeline &timeline, QByteArray *out, const QHash<int, FileSpan> &spans, Clips clips = Clips::Written)
        : m_timeline(timeline), m_spans(spans), m_clips(clips), m_xml(out)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(2);
    }

    // A clipitem of source as it is written inside a track, the numbers FirstClipStandIn (its
    // number), + 1 (start), + 2 (end), + 3 (in) and + 4 (out) standing for those of a clip, its
    // file described or not; with the line break and blanks before it.
    static QByteArray clipItemPattern(const Timeline &timeline, const QHash<int, FileSpan> &spans,
                                      const TimelineSource &source, bool fileWritten)
    {
        QByteArray out;
        Writer writer(timeline, &out, spans);
        for (const char *element : {"xmeml", "sequence", "media", "video", "track"})
            writer.m_xml.writeStartElement(QLatin1StringView(element));
        TimelineClip clip;
        clip.camera = source.camera;
        clip.recordStart = FirstClipStandIn + 1;
        clip.duration = 1;
        // in = sourceStart - span start; out = in + sourceDuration
        const FileSpan span = spans.value(source.camera);
        clip.sourceStart = FirstClipStandIn + 3 + span.start;
        clip.sourceDuration = 1;
        writer.clipItem(source, clip, int(FirstClipStandIn), fileWritten);
        const qsizetype from = out.size();
        writer.clipItem(source, clip, int(FirstClipStandIn), fileWritten);
        return out.mid(from);
    }

    void write()
    {
        m_xml.writeStartDocument();
        m_xml.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
        m_xml.writeStartElement(QStringLiteral("xmeml"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("5"));
        m_xml.writeStartElement(QStringLiteral("sequence"));
        m_xml.writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-1"));
        text(QStringLiteral("name"), m_timeline.name);
        number(QStringLiteral("duration"), m_timeline.duration);
        rate();
        timecode(m_timeline.rate, m_timeline.startFrame, QString());
        m_xml.writeStartElement(QStringLiteral("media"));
        m_xml.writeStartElement(QStringLiteral("video"));
        format();
        int clipNumber = 0;
        QSet<int> filesWritten;
        for (qsizetype index = 0; index < m_timeline.tracks.size(); ++index) {
            const TimelineTrack &track = m_timeline.tracks[index];
            m_xml.writeStartElement(QStringLiteral("track"));
            if (m_clips == Clips::StandIns) {
                m_xml.writeComment(clipsStandIn(index));
            } else {
                m_timeline.eachClip(index, [&](const TimelineClip &clip) {
                    clipItem(m_timeline.source(clip.camera), clip, ++clipNumber, filesWritten.contains(clip.camera));
                    filesWritten.insert(clip.camera);
                });
            }
            m_xml.writeTextElement(QStringLiteral("enabled"), track.enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            m_xml.writeTextElement(QStringLiteral("locked"), QStringLiteral("FALSE"));
            m_xml.writeEndElement(); // track
        }
        m_xml.writeEndElement(); // video
        m_xml.writeEndElement(); // media
        for (const TimelineMarker &marker : m_timeline.markers) {
            m_xml.writeStartElement(QStringLiteral("marker"));
            text(QStringLiteral("name"), marker.text);
            m_xml.writeTextElement(QStringLiteral("comment"), QString());
            number(QStringLiteral("in"), marker.frame);
            number(QStringLiteral("out"), -1);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // sequence
        m_xml.writeEndElement(); // xmeml
        m_xml.writeEndDocument();
    }

private:
    void text(const QString &name, const QString &value) { m_xml.writeTextElement(name, xmlText(value)); }
    void number(const QString &name, qint64 value) { m_xml.writeTextElement(name, QString::number(value)); }

    void rate() { rate(m_timeline.rate); }
    void rate(const FrameRate &rate)
    {
        m_xml.writeStartElement(QStringLiteral("rate"));
        number(QStringLiteral("timebase"), rate.timebase());
        m_xml.writeTextElement(QStringLiteral("ntsc"), rate.ntsc() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        m_xml.writeEndElement();
    }

    void timecode(const FrameRate &rate, qint64 frame, const QString &reel)
    {
        m_xml.writeStartElement(QStringLiteral("timecode"));
        this->rate(rate);
        // A day and more on a recorder's clock reads as the time of day.
        m_xml.writeTextElement(QStringLiteral("string"), rate.text(rate.timecode(frame % rate.framesPerDay())));
        number(QStringLiteral("frame"), frame);
        m_xml.writeTextElement(QStringLiteral("displayformat"), rate.dropFrame() ? QStringLiteral("DF") : QStringLiteral("NDF"));
        if (!reel.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("reel"));
            this->text(QStringLiteral("name"), reel);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void format()
    {
        m_xml.writeStartElement(QStringLiteral("format"));
        m_xml.writeStartElement(QStringLiteral("samplecharacteristics"));
        rate();
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    void clipItem(const TimelineSource &source, const TimelineClip &clip, int number, bool fileWritten)
    {
        const FileSpan span = m_spans.value(source.camera);
        const QString fileId = QStringLiteral("file-%1").arg(source.camera);
        m_xml.writeStartElement(QStringLiteral("clipitem"));
        m_xml.writeAttribute(QStringLiteral("id"), QStringLiteral("clipitem-%1").arg(number));
        text(QStringLiteral("name"), source.name);
        m_xml.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
        // A clipitem's duration is that of its media; in and out are frames of it.
        this->number(QStringLiteral("duration"), span.duration);
        rate(source.rate);
        this->number(QStringLiteral("start"), clip.recordStart);
        this->number(QStringLiteral("end"), clip.recordStart + clip.duration);
        const qint64 in = clip.sourceStart - span.start;
        this->number(QStringLiteral("in"), in);
        this->number(QStringLiteral("out"), in + clip.sourceDuration);
        m_xml.writeStartElement(QStringLiteral("file"));
        m_xml.writeAttribute(QStringLiteral("id"), fileId);
        // A file is described once; later clips of the camera name it by its id.
        if (!fileWritten) {
            text(QStringLiteral("name"), source.recording ? QFileInfo(source.recording->path).fileName() : source.name);
            if (source.recording)
                text(QStringLiteral("pathurl"), Timeline::fileUrl(source.recording->path));
            rate(source.rate);
            this->number(QStringLiteral("duration"), span.duration);
            timecode(source.rate, span.start, source.reel);
            m_xml.writeStartElement(QStringLiteral("media"));
            m_xml.writeStartElement(QStringLiteral("video"));
            m_xml.writeStartElement(QStringLiteral("samplecharacteristics"));
            rate(source.rate);
            if (source.recording && source.recording->width > 0 && source.recording->height > 0) {
                this->number(QStringLiteral("width"), source.recording->width);
                this->number(QStringLiteral("height"), source.recording->height);
            }
            m_xml.writeEndElement();
            m_xml.writeEndElement();
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // file
        m_xml.writeEndElement(); // clipitem
    }


    const Timeline &m_timeline;
    QHash<int, FileSpan> m_spans; // by camera
    Clips m_clips;
    QXmlStreamWriter m_xml;
};

} // namespace

namespace {

// A clipitem's text in parts, the numbers of each clip written between them.
class ClipPattern {
public:
    explicit ClipPattern(const QByteArray &pattern)
    {
        // Each stand-in where its markup is, which no text of a name can hold (its '<' is
        // written "&lt;").
        const char *const markup[] = {"<clipitem id=\"clipitem-", "<start>", "<end>", "<in>", "<out>"};
        QList<CutPattern::Place> places;
        for (int i = 0; i < 5; ++i) {
            const QByteArray before = markup[i];
            const QByteArray standIn = QByteArray::number(FirstClipStandIn + i);
            const qsizetype at = pattern.indexOf(before + standIn);
            Q_ASSERT(at >= 0);
            places.append({at + before.size(), i, standIn.size()});
        }
        m_cut = CutPattern::cut(pattern, places);
    }

    void write(EdlText &text, const std::array<qint64, 5> &numbers) const
    {
        for (qsizetype part = 0; part < m_cut.order.size(); ++part) {
            text.appendBytes(m_cut.parts[part]);
            text.appendNumber(numbers[static_cast<size_t>(m_cut.order[part])]);
        }
        text.appendPart(m_cut.parts.last());
    }

private:
    CutPattern m_cut;
};

} // namespace

void Fcp7XmlWriter::write(const Timeline &timeline, EdlText &text)
{
    // The document without its clips, a comment in each track where they go; each clip is then
    // written from its camera's clipitem with its own numbers, as it is made.
    const QHash<int, FileSpan> spans = fileSpans(timeline);
    QByteArray outline;
    Writer(timeline, &outline, spans, Writer::Clips::StandIns).write();
    // By camera: the clipitem that describes the file, and the one that names it.
    QHash<int, std::pair<ClipPattern, ClipPattern>> patterns;
    for (const TimelineSource &source : timeline.sources)
        patterns.insert(source.camera,
                        {ClipPattern(Writer::clipItemPattern(timeline, spans, source, false)),
                         ClipPattern(Writer::clipItemPattern(timeline, spans, source, true))});
    QSet<int> filesWritten;
    qint64 clipNumber = 0;
    qsizetype from = 0;
    for (qsizetype index = 0; index < timeline.tracks.size(); ++index) {
        const QByteArray standIn = "<!--" + clipsStandIn(index).toUtf8() + "-->";
        const qsizetype at = outline.indexOf(standIn, from);
        const qsizetype lineStart = outline.lastIndexOf('\n', at);
        text.appendPart(QByteArrayView(outline).sliced(from, lineStart - from));
        timeline.eachClip(index, [&](const TimelineClip &clip) {
            const auto &[describing, naming] = *patterns.constFind(clip.camera);
            const qint64 in = clip.sourceStart - spans.value(clip.camera).start;
            (filesWritten.contains(clip.camera) ? naming : describing)
                .write(text, {++clipNumber, clip.recordStart, clip.recordStart + clip.duration, in,
                              in + clip.sourceDuration});
            filesWritten.insert(clip.camera);
        });
        from = at + standIn.size();
    }
    text.appendPart(QByteArrayView(outline).sliced(from));
    text.finish();
}

QByteArray Fcp7XmlWriter::write(const Timeline &timeline)
{
    return EdlText::bytesMadeBy([&timeline](EdlText &text) { write(timeline, text); });
}
