#pragma once

#include "Recording.h"

#include <QList>
#include <QString>

// The recordings pattern names each camera's recording: "{reel}" stands for the camera's reel,
// "{camera}" for its number (1 to 16), as in "/shows/gala/iso/{reel}.mov". A pattern has at
// least one of them and no other "{...}".
class RecordingsPattern {
public:
    static inline const QString ReelField = QStringLiteral("{reel}");
    static inline const QString CameraField = QStringLiteral("{camera}");

    // One camera used, and its reel.
    struct Camera {
        int number = 0; // 1 to 16
        QString reel;
    };

    // Why the pattern cannot name recordings, for the operator; empty when it can.
    static QString problem(const QString &pattern);
    // The path of a camera's recording (the pattern must have no problem).
    static QString pathOf(const QString &pattern, const Camera &camera);

    // The recording of each camera, in the order given. A file found and read is probed; any
    // other is still referenced at its path, starting at the show's first timecode (showStart,
    // frames from 00:00:00:00 at rate) at the show's rate, with a warning saying so. Throws
    // CorvaneError when the pattern has a problem.
    static QList<Recording> resolve(const QString &pattern, const QList<Camera> &cameras, qint64 showStart,
                                    MediaRate rate, bool dropFrame = false);
};
