#pragma once

#include "CameraTable.h"
#include "EdlTimecode.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class CaptureList;

// How every EDL and timeline reads the cameras of the capture rows: before the first row every
// camera is off; at each row, in list order, a camera whose bit is set and was clear at the row
// before goes on there, one whose bit is clear and was set goes off there; a camera still on at
// the last row ends there. Only the bits of cameras 1 to 16 count.
class CameraSwitches {
public:
    static constexpr quint32 AllCameras = (1u << CameraTable::CameraCount) - 1;

    // The camera state of a row (bit 0 is camera 1). Throws CorvaneError when it is not
    // hexadecimal.
    static quint32 stateOf(const CaptureList &list, int row);
    static bool isOn(quint32 cameras, int camera) { return (cameras >> (camera - 1)) & 1u; }

    // The cameras that go on (wentOn) and off (wentOff) at the row whose state is given, the
    // rows before it having been given in order.
    void next(quint32 state)
    {
        state &= AllCameras;
        m_wentOn = state & ~m_on;
        m_wentOff = m_on & ~state;
        m_on = state;
    }
    quint32 wentOn() const { return m_wentOn; }
    quint32 wentOff() const { return m_wentOff; }
    quint32 on() const { return m_on; }

    // Walks rows rows: opened(row, camera) where a camera goes on, closed(row, camera) where it
    // goes off (within a row by camera number, 1 to 16), then ended(lastRow, camera) for each
    // camera still on at the last row, by camera number. stateAt(row) gives each row's state in
    // turn; when it throws, the walk stops there with the switches of the rows before it made.
    template <typename StateAt, typename Opened, typename Closed, typename Ended>
    static void walk(int rows, StateAt stateAt, Opened opened, Closed closed, Ended ended)
    {
        CameraSwitches switches;
        for (int row = 0; row < rows; ++row) {
            switches.next(stateAt(row));
            if ((switches.wentOn() | switches.wentOff()) == 0)
                continue;
            for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
                if (isOn(switches.wentOn(), camera))
                    opened(row, camera);
                else if (isOn(switches.wentOff(), camera))
                    closed(row, camera);
            }
        }
        if (switches.on() == 0)
            return;
        for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
            if (isOn(switches.on(), camera))
                ended(rows - 1, camera);
        }
    }

private:
    quint32 m_on = 0;
    quint32 m_wentOn = 0;
    quint32 m_wentOff = 0;
};

// The comment of a capture row, with the moment of that row on the record clock.
struct EdlComment {
    EdlTimecode recordTime;
    QString text;
    int row = 0;         // the row it was typed on
    quint32 cameras = 0; // the cameras on at that row (bit 0 is camera 1)
    friend bool operator==(const EdlComment &, const EdlComment &) = default;
};

// One event of an EDL, or one clip of a timeline: a camera on from one capture row to a later
// one. Source times are the reader timecodes of the two rows, record times the generator
// timecodes. The record clock runs on over the whole list and the source out runs on from the
// source in, so that neither goes back at midnight (hours of 24 and more after it).
struct EdlEvent {
    int camera = 0;   // 1 to 16
    int openRow = 0;  // the row the event begins at
    int closeRow = 0; // the row it ends at
    EdlTimecode sourceIn;
    EdlTimecode sourceOut;
    EdlTimecode recordIn;
    EdlTimecode recordOut;
    QList<EdlComment> comments; // in row order; placed by EdlEvents::placeOnAir or placeInside

    bool isEmpty() const { return recordOut == recordIn; }
    friend bool operator==(const EdlEvent &, const EdlEvent &) = default;
};

// The rows of a capture list as events are made of them, read once: each row's camera state and
// its two timecodes (24 bytes a row), the record clock run on over midnight and kept within the
// day. Events are then made from them one at a time, as often as wanted, without being kept, so
// that a writer can put each on its way as it comes. Throws CorvaneError for a row it cannot
// read, as EdlEvents does; the list must stay as it is while the rows are used.
class EdlRows {
public:
    struct Row {
        quint32 mask = 0;      // the camera state
        EdlTimecode reader;    // as read
        EdlTimecode generator; // on the record clock
    };
    using EachEvent = std::function<void(const EdlEvent &event)>;

    explicit EdlRows(const CaptureList &list);

    int count() const { return static_cast<int>(m_rows.size()); }
    const Row &operator[](int row) const { return m_rows[static_cast<size_t>(row)]; }

    // The comment of every row that has one, in row order.
    QList<EdlComment> comments() const;

    // The program cut as an EDL gives it, in record order (EdlEvents::program): without empty
    // events, each of comments placed on air.
    void eachProgramEvent(const QList<EdlComment> &comments, const EachEvent &each) const;
    // One camera's ranges as its own EDL gives them, in record order: without empty ones, each
    // with the comments inside it (EdlEvents::placeInside).
    void eachCameraEvent(int camera, const QList<EdlComment> &comments, const EachEvent &each) const;

    // Every camera's ranges as eachCameraEvent gives them (no comments), all cameras in one
    // walk: each camera's in record order, the cameras' in the order their ranges end.
    void eachRangeOfEveryCamera(const EachEvent &each) const;

    // The program cut as it switches (EdlEvents::programCut), empty events too.
    void eachProgramSwitch(const EachEvent &each) const;

    // An event of camera from row, and its end at a later row (throws for a reader clock that
    // goes back in it).
    EdlEvent openEvent(int camera, int row) const;
    void closeEvent(EdlEvent &event, int row) const;

private:

    const CaptureList &m_list;
    std::vector<Row> m_rows;
};

// The events of a capture list, taken from its rows in list order. A camera still on at the last
// row ends there. The rows must have hexadecimal camera states, "hh:mm:ss:ff" timecodes and a
// generator clock that never goes back by less than half a day (more is midnight); otherwise
// CorvaneError tells the row.
//
// Events are made without comments; every commented row's comment is then placed once, by the
// moment of its row (EdlEvents::comments, placeOnAir, placeInside).
class EdlEvents {
public:
    // Every span in which a camera is on, as the Corvane layout lists them, ordered by the row
    // they begin at, then by camera.
    static QList<EdlEvent> cameraRanges(const CaptureList &list);

    // The program as one track: at every moment the camera switched on last among those on
    // (of cameras switched on at the same row, the lowest number). When it goes off, the camera
    // switched on last among those still on continues with a new event from that row.
    static QList<EdlEvent> programCut(const CaptureList &list);

    // The program cut as an EDL gives it: without empty events, each comment placed on air.
    static QList<EdlEvent> program(const CaptureList &list);

    // The comment of every row that has one, in row order.
    static QList<EdlComment> comments(const CaptureList &list);

    // What the timelines and the EDLs of editors are made of, the rows read once: the program
    // cut without empty events, its comments placed on air; every camera range (empty ones
    // too, no comments); every comment.
    struct Show {
        QList<EdlEvent> program;
        QList<EdlEvent> ranges;
        QList<EdlComment> comments;
    };
    static Show show(const CaptureList &list);

    // The events of one camera, in the order given.
    static QList<EdlEvent> ofCamera(const QList<EdlEvent> &events, int camera);

    // The events without those of no length; an event that begins where the one before of its
    // camera ended, on both clocks, is joined to it.
    static QList<EdlEvent> withoutEmpty(const QList<EdlEvent> &events);

    // Gives each comment (in row order) to the event on air at its moment: the one whose record
    // in is at or before it and whose record out is after it. A comment in the dark between two
    // events goes with the event before (the last one on air), one before the first event with
    // the first. events: one track, in record order, none empty. Comments they had are dropped.
    static void placeOnAir(QList<EdlEvent> &events, const QList<EdlComment> &comments);

    // Gives each comment of a row at which the events' camera is on to the event whose record
    // range (both ends included) holds its moment; other comments are not written. events: one
    // camera's, in record order, none empty. Comments they had are dropped.
    static void placeInside(QList<EdlEvent> &events, int camera, const QList<EdlComment> &comments);
};
