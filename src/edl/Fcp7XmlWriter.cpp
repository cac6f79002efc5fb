#include "Fcp7XmlWriter.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QIODevice>
#include <QXmlStreamWriter>

#include <algorithm>
#include <exception>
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

// The XML into an EdlText as it is written. What the text's drain throws is kept and thrown
// again once the XML writer has stopped (it is not thrown through it).
class TextDevice : public QIODevice {
public:
    explicit TextDevice(EdlText &text) : m_text(text) { open(QIODevice::WriteOnly); }
    void rethrow() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failure)
            return -1;
        try {
            m_text.appendPart(QByteArrayView(data, size));
        } catch (...) {
            m_failure = std::current_exception();
            return -1;
        }
        return size;
    }

private:
    EdlText &m_text;
    std::exception_ptr m_failure;
};

class Writer {
public:
    Writer(const Timeline &timeline, QIODevice *out) : m_timeline(timeline), m_xml(out)
    {
        computeSpans();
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
        for (qsizetype index = 0; index < m_timeline.tracks.size(); ++index) {
            const TimelineTrack &track = m_timeline.tracks[index];
            m_xml.writeStartElement(QStringLiteral("track"));
            m_timeline.eachClip(index, [&](const TimelineClip &clip) {
                clipItem(m_timeline.source(clip.camera), clip, ++clipNumber, filesWritten.contains(clip.camera));
                filesWritten.insert(clip.camera);
            });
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

    // Each camera's file span, the clips walked once.
    void computeSpans()
    {
        QHash<int, FileSpan> found; // start: the earliest source in; duration: the latest end
        for (qsizetype index = 0; index < m_timeline.tracks.size(); ++index) {
            m_timeline.eachClip(index, [&found](const TimelineClip &clip) {
                auto at = found.find(clip.camera);
                if (at == found.end())
                    at = found.insert(clip.camera, {std::numeric_limits<qint64>::max(), 0});
                at->start = std::min(at->start, clip.sourceStart);
                at->duration = std::max(at->duration, clip.sourceStart + clip.duration);
            });
        }
        for (const TimelineSource &source : m_timeline.sources) {
            if (source.recording) {
                m_spans.insert(source.camera, {source.availableStart, source.availableDuration});
                continue;
            }
            const FileSpan span = found.value(source.camera, {std::numeric_limits<qint64>::max(), 0});
            m_spans.insert(source.camera, {span.start, span.duration - span.start});
        }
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

void Fcp7XmlWriter::write(const Timeline &timeline, EdlText &text)
{
    TextDevice device(text);
    Writer(timeline, &device).write();
    device.rethrow();
    text.finish();
}

QByteArray Fcp7XmlWriter::write(const Timeline &timeline)
{
    EdlText text;
    write(timeline, text);
    return text.takeBytes();
}
