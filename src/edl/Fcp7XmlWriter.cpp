#include "Fcp7XmlWriter.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>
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

class Writer {
public:
    Writer(const Timeline &timeline, QByteArray &out) : m_timeline(timeline), m_xml(&out)
    {
        for (const TimelineSource &source : timeline.sources)
            m_spans.insert(source.camera, fileSpan(source.camera));
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(2);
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
        for (const TimelineTrack &track : m_timeline.tracks) {
            m_xml.writeStartElement(QStringLiteral("track"));
            for (const TimelineClip &clip : track.clips) {
                clipItem(m_timeline.source(clip.camera), clip, ++clipNumber, filesWritten.contains(clip.camera));
                filesWritten.insert(clip.camera);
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
    // What a camera's file covers: from its earliest source in to its latest source out.
    struct FileSpan {
        qint64 start = 0;
        qint64 duration = 0;
    };

    FileSpan fileSpan(int camera) const
    {
        const TimelineSource &source = m_timeline.source(camera);
        if (source.recording)
            return {source.availableStart, source.availableDuration};
        qint64 first = std::numeric_limits<qint64>::max();
        qint64 last = 0;
        for (const TimelineTrack &track : m_timeline.tracks) {
            for (const TimelineClip &clip : track.clips) {
                if (clip.camera != camera)
                    continue;
                first = std::min(first, clip.sourceStart);
                last = std::max(last, clip.sourceStart + clip.duration);
            }
        }
        return {first, last - first};
    }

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
    QXmlStreamWriter m_xml;
};

} // namespace

QByteArray Fcp7XmlWriter::write(const Timeline &timeline)
{
    QByteArray out;
    Writer(timeline, out).write();
    return out;
}
