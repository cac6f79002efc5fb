#pragma once

#include "CameraTable.h"
#include "EdlEvents.h"
#include "EdlText.h"
#include "FrameRate.h"
#include "Recording.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>

// The CMX 3600 layout that column-based, library and pattern-based EDL readers all take: ASCII
// text, a "TITLE:" and an "FCM:" line, then per event one line with fixed columns
//
//   001  CAM1     V     C        10:00:00:00 10:00:05:00 10:00:00:00 10:00:05:00
//
// (event number of three digits, more past 999; reel of at most 8 characters; channel; cut;
// source in and out; record in and out), followed by "* FROM CLIP NAME:" with the camera's whole
// name (an unnamed camera n is "Camera n") and a "* " line per comment. A comment that a reader
// would take for one of its keywords ("FROM CLIP NAME:", "SOURCE FILE:", "LOC:" ...) is written
// after "COMMENT: ". The file's CR LF line ends are the file writer's.
//
// At a drop-frame rate the "FCM:" line says "DROP FRAME" and every timecode has ';' before its
// frames. Record times are written as the events give them (below 24:00:00:00, EdlEvents keeps
// them there); source times as the recorders show them, 00:00:00:00 again after midnight.
class Cmx3600Writer {
public:
    static inline const QString FormatLine = QStringLiteral("FCM: NON-DROP FRAME");
    static inline const QString DropFrameFormatLine = QStringLiteral("FCM: DROP FRAME");
    static inline const QString DefaultChannel = QStringLiteral("V");
    // The channels (edit types) the readers know.
    static inline const QStringList Channels = {QStringLiteral("V"),    QStringLiteral("A"),    QStringLiteral("A2"),
                                                QStringLiteral("AA"),   QStringLiteral("B"),    QStringLiteral("AA/V"),
                                                QStringLiteral("A2/V"), QStringLiteral("NONE")};
    static constexpr int ReelWidth = 8;

    // The text in printable ASCII: letters with accents lose them (é is e, Æ is AE), control
    // characters become spaces, what has no ASCII form becomes '?'.
    static QString ascii(QStringView text);

    // The reel of a camera's name: upper-case ASCII letters, digits and '_' (any other character
    // becomes '_'), at most ReelWidth of them; "CAM<n>" for camera n when its name is empty or
    // blank.
    static QString reelOf(const QString &name, int camera);
    // The reels of cameras 1 to 16 (index 0 is camera 1), one for each camera: a reel that an
    // earlier camera has already taken ends in "_" and the camera's number instead.
    static std::array<QString, CameraTable::CameraCount> reels(const CameraTable &cameras);

    // The name editors see for a camera: its name without blanks around it, "Camera <n>" for
    // camera n without one.
    static QString cameraName(const CameraTable &cameras, int camera);

    // The "* " line of a comment, in ASCII; "* COMMENT: " and the comment when the comment
    // (blanks before it aside, any letter case) begins with a keyword a reader looks for in
    // "* " lines, so that it is never read as one.
    static QString commentLine(const QString &comment);

    // The edit type when it is one of Channels (ignoring letter case and blanks around it), else
    // "V".
    static QString channel(const QString &editType);

    // The "FCM:" line of rate.
    static QString formatLine(const FrameRate &rate);

    // The event line of event number (1 and up).
    static QString eventLine(int number, const QString &reel, const QString &channel, const EdlEvent &event,
                             const FrameRate &rate = FrameRate());

    // Throws CorvaneError when a time of the event does not fit rate (frames at or above the
    // timebase, a number drop frame skips), naming the row it comes from.
    static void checkRate(const EdlEvent &event, const FrameRate &rate);

    // The whole EDL: the header, then the events numbered from 1 in the order given, each with
    // its clip name and comment lines. Throws as checkRate does, before anything is written.
    // With recordings, each event of a camera that has one says its file after the clip name,
    // "* SOURCE FILE: " and the absolute path.
    static void write(const QString &title, const QList<EdlEvent> &events, const CameraTable &cameras,
                      const FrameRate &rate, EdlText &text, const QList<Recording> &recordings = {});
    // The same of events given one at a time, so that they need not be kept: events(each) calls
    // each for every event in order, and is called twice (once to check them, once to write).
    using Events = std::function<void(const EdlRows::EachEvent &each)>;
    static void write(const QString &title, const Events &events, const CameraTable &cameras, const FrameRate &rate,
                      EdlText &text, const QList<Recording> &recordings = {});
    // The same of events each already checked (checkRate), called once.
    static void writeChecked(const QString &title, const Events &events, const CameraTable &cameras,
                             const FrameRate &rate, EdlText &text, const QList<Recording> &recordings = {});
    static QStringList lines(const QString &title, const QList<EdlEvent> &events, const CameraTable &cameras,
                             const FrameRate &rate = FrameRate());
};
