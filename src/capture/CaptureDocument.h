#pragma once

#include "CameraTable.h"
#include "CaptureList.h"
#include "EdlBuilder.h"
#include "EdlMaker.h"
#include "Progress.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CaptureJournal;
class QTimer;

// A long piece of document work as the operator sees it: told how far it is, gone when done.
class DocumentWork {
public:
    virtual ~DocumentWork() = default;
    // done out of total; a total of 0: the work cannot tell how far it is.
    virtual void step(qint64 done, qint64 total) = 0;
    // step, for the work's own progress reports.
    ProgressFn progress()
    {
        return [this](qint64 done, qint64 total) { step(done, total); };
    }
};

// The recordings pattern of a timeline export, asked with its file: the pattern shown, which
// the sink replaces by the one entered when the file is chosen; check gives the lines that tell
// each camera's file as found or missing for a pattern (EdlRecordings::check), and may run on any
// thread.
struct RecordingsField {
    QString pattern;
    std::function<QStringList(const QString &pattern)> check;
};

// A file for the operator to choose.
struct FileRequest {
    enum class Mode { Save, Open };
    Mode mode = Mode::Save;
    QString folder;   // where the choice starts
    QString proposed; // the name proposed
    QString suffix;   // added by the dialog to a name without an extension; none: empty
    QStringList filters; // the first is selected
    RecordingsField *recordings = nullptr; // the export's recordings pattern; none: not asked
};

// The file chosen, and the filter the operator left selected. An empty path: cancelled.
struct FileChoice {
    QString path;
    QString filter;
};

// What the capture document asks of the operator, and what it shows while it works: the capture
// window answers with its dialogs and controls, a test with scripted answers (as the device link
// reaches the window through its capture sink).
class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    // A question with OK and Cancel: true for OK.
    virtual bool ask(const QString &question, const QString &caption) = 0;
    // A message for the operator to read.
    virtual void tell(const QString &message) = 0;
    // A line for the operator to enter: what was entered after OK, else current.
    virtual QString enterText(const QString &prompt, const QString &caption, const QString &current) = 0;
    virtual FileChoice chooseFile(const FileRequest &request) = 0;
    // Long work starts: the sink shows its progress until the returned object goes. Between its
    // steps the sink may handle events (device events go on arriving).
    virtual std::unique_ptr<DocumentWork> startWork(const QString &what) = 0;

    // The title of the document (the window's caption): the EDL's title, the name proposed for
    // a capture file.
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    // The EDL made, as the bytes of its file (empty: none).
    virtual void showEdl(const QByteArray &text) = 0;
    // The camera table and the "EDL Format" choices as the operator has them now.
    virtual CameraTable cameraTable() const = 0;
    virtual EdlOptions edlOptions() const = 0;
    // A value of the current desktop (SettingsKeys), empty without a settings file; storing one
    // without a settings file does nothing.
    virtual QString setting(const QString &key) const = 0;
    virtual void setSetting(const QString &key, const QString &value) = 0;
    // The frame rate EDLs and timelines are written at (the "edlfps" setting); throws
    // CorvaneError when the setting names none.
    virtual FrameRate frameRate() const = 0;

    // A dialog or other work holds the window: a GPO8 trigger must wait.
    virtual bool busy() const = 0;
    // While busy(): then() is called, queued, once the dialog that holds the window now closes
    // (the document also looks again every little while).
    virtual void whenDialogCloses(std::function<void()> then) = 0;
};

// The capture window's documents without the window: the capture list and what is made of it
// and kept of it in files. Loads and saves capture files, makes and saves the EDL (also at a
// GPO8 trigger), exports timelines, journals the list and recovers it after a crash, and knows
// whether rows are in no file yet. Every question and message goes through the sink. Runs on the
// user-interface thread; operations throw CorvaneError for a failure (a file not written, a
// camera state that is not hexadecimal).
class CaptureDocument : public QObject {
    Q_OBJECT
public:
    static constexpr int CommentLength = 255;
    // Longest wait before a captured row is told to the list's views, in ms.
    static constexpr int RowAnnounceInterval = 40;

    static inline const QString EdlFilter = QStringLiteral("EDL Files (*.edl *.EDL)");
    static inline const QString GpoFilter = QStringLiteral("CPO Files (*.gpo *.GPO)");
    static inline const QString OtioFilter = QStringLiteral("OpenTimelineIO (*.otio)");
    static inline const QString Fcp7XmlFilter = QStringLiteral("Final Cut Pro 7 XML (*.xml)");

    explicit CaptureDocument(DocumentSink &sink, QObject *parent = nullptr);
    ~CaptureDocument() override;

    CaptureList &list() { return *m_list; }
    const CaptureList &list() const { return *m_list; }
    // The list, for a change other than an arriving device event: rows still on their way to the
    // views are told first.
    CaptureList &changeList();

    // --- Device events ---------------------------------------------------------------------------
    // Appends a row, or with gpo8 on and camera 8 set, makes and saves the EDL of the rows so far
    // instead, once control is back in the event loop and nothing holds the window (busy()).
    // Throws CorvaneError for a camera state that is not hexadecimal (no row added).
    void addGpoEvent(const QString &reader, const QString &generator, const QString &camera, bool gpo8);
    // A GPO8 trigger waits for a dialog or a make-and-save to end.
    bool gpo8TriggerWaiting() const { return m_gpo8Waiting; }

    // --- EDL ---------------------------------------------------------------------------------------
    // "File Name": asks the details the EDL's name and title are made of.
    void askFileDetails();
    // Makes the EDL of the list as it stands (the title is the sink's) and shows it. A row that
    // cannot be made is raised, after the EDL made up to it is shown.
    void buildEdl();
    // Writes the EDL made, to a file chosen (withDialog) or named automatically; EDLs made one
    // per camera go beside that name as <name>_<reel>.edl. True when written; false when the
    // choice was cancelled or a replacement declined.
    bool saveEdl(bool withDialog);
    // Makes the EDL and saves it; removes the rows it was made from once the file is written
    // (rows that arrived meanwhile stay). Nothing on an empty list or while one runs.
    void makeAndSave(bool withDialog);
    bool makingAndSaving() const { return m_makingAndSaving; }
    // Writes the list as an OpenTimelineIO or Final Cut Pro 7 XML timeline, as chosen, with the
    // recordings pattern asked with the file and stored in the desktop's settings. A pattern with
    // a problem is told and nothing is written.
    void exportTimeline();
    // The recordings of the last timeline exported, one per camera used (none without a
    // pattern): what the timeline writers reference.
    const QList<Recording> &timelineRecordings() const { return m_timelineRecordings; }

    EdlBuilder &edlBuilder() { return m_builder; }
    const QByteArray &edlText() const { return m_edlText; }
    const QList<EdlDocument> &edlDocuments() const { return m_edlDocuments; }

    // --- Capture file --------------------------------------------------------------------------
    void saveGpo();
    // Asks for a capture file to load in the user's files folder.
    void chooseAndLoadGpo();
    // Replaces the rows with the file's; rows that arrive while it loads follow them. Nothing when
    // there is no such file.
    void loadGpoFile(const QString &path);

    // --- The list's life ---------------------------------------------------------------------------
    // Empties the list; rows that were all in a file leave nothing unsaved.
    void clearList();
    // The list has rows that are in no file written since its last change (Save EDL or
    // Make&Save of an EDL made from the list as it stands, or Save GPO); also rows gone from it
    // that Undo could bring back.
    bool hasUnsavedRows() const;
    // Journals every change of the list to path from now on, so that a crash loses no row. A
    // journal found there was left by a run that did not end cleanly: its rows are offered back
    // first ("Recover N capture rows from the previous run?"); declined or unreadable, it is
    // moved aside under a dated name, never deleted. Call once; rows the devices bring meanwhile
    // follow the recovered rows. Problems are told; the document works on without a journal.
    void startJournal(const QString &path);
    CaptureJournal *journal() const { return m_journal; }
    // The Exit command's question, asked when rows could be lost: true to go on and end cleanly.
    bool confirmExit();
    // The window closes: a waiting GPO8 trigger stops looking; a clean end (Exit confirmed, or
    // nothing unsaved) removes the journal, any other keeps it for the next start.
    void close();

private:
    void removeRowsMadeInto(int rows);
    QString chooseSaveFile(const QString &folder, const QString &proposed, const QString &suffix,
                           const QString &filter);
    bool replaceDeclined(const QString &path);
    bool gpo8MustWait() const;
    void waitWithGpo8Trigger();
    void runWaitingGpo8Trigger();

    DocumentSink &m_sink;
    CaptureList *m_list;
    // Rows from device events reach the views at most once per announcement interval: each
    // notice costs a view a repaint, whatever the number of rows it brings.
    std::optional<CaptureList::AppendBatch> m_arrivingRows;
    QTimer *m_announceTimer = nullptr;
    EdlBuilder m_builder;
    QByteArray m_edlText;
    // The rows the EDL was made from (the first ones of the list): rows that arrive while it is
    // made are not in it.
    int m_edlRows = 0;
    QList<EdlDocument> m_edlDocuments;
    QList<Recording> m_timelineRecordings;
    // A make-and-save (button or GPO8 trigger) is running; its dialogs let device events in.
    bool m_makingAndSaving = false;
    CaptureJournal *m_journal = nullptr;
    // The list's change count when it was last written whole to a file; that of the EDL made.
    static constexpr quint64 NoChange = ~quint64(0);
    quint64 m_savedChange = NoChange;
    quint64 m_edlChange = NoChange;
    quint64 m_deviceRows = 0; // rows added by device events
    // The Exit command's question was answered (or not needed): the end is a clean one.
    bool m_exitConfirmed = false;
    bool m_gpo8Waiting = false;
    QTimer *m_gpo8Retry = nullptr;
};
