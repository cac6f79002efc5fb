#include "OtioWriter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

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

QJsonObject OtioWriter::toJson(const Timeline &timeline)
{
    QJsonArray tracks;
    for (const TimelineTrack &track : timeline.tracks) {
        const bool program = &track == &timeline.tracks.first();
        QJsonArray children;
        qint64 at = 0;
        for (const TimelineClip &c : track.clips) {
            if (c.recordStart > at)
                children.append(gap(c.recordStart - at, timeline.rate.fps()));
            children.append(clip(timeline.source(c.camera), c));
            at = c.recordStart + c.duration;
        }
        QJsonObject object = item(QStringLiteral("Track.1"), track.name, QJsonValue::Null);
        object.insert(QStringLiteral("kind"), QStringLiteral("Video"));
        object.insert(QStringLiteral("enabled"), track.enabled);
        if (program) {
            // Dark to the end, so that every marker lies on the track.
            if (timeline.duration > at)
                children.append(gap(timeline.duration - at, timeline.rate.fps()));
            QJsonArray markers;
            for (const TimelineMarker &m : timeline.markers)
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

QByteArray OtioWriter::write(const Timeline &timeline)
{
    return QJsonDocument(toJson(timeline)).toJson(QJsonDocument::Indented);
}
