#include "CaptureDocument.h"

#include "AppPaths.h"
#include "CaptureFile.h"
#include "CaptureJournal.h"
#include "Clock.h"
#include "DocumentFiles.h"
#include "EdlFile.h"
#include "EdlRecordings.h"
#include "ErrorReport.h"
#include "Errors.h"
#include "Fcp7XmlWriter.h"
#include "OtioWriter.h"
#include "SettingsKeys.h"
#include "Timeline.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

using namespace SettingsKeys;

namespace {

// A folder for a file dialog to start in: the stored one when it exists, else the documents
// folder (never the process's current folder).
QString startFolder(const QString &stored)
{
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return EdlFile::documentsFolder();
}

// How often work that cannot tell its progress lets the sink show that it goes on, in ms.
constexpr int AsideStepMs = 20;

} // namespace

CaptureDocument::CaptureDocument(DocumentSink &sink, QObject *parent)
    : QObject(parent), m_sink(sink), m_list(new CaptureList(this))
{
    // Device events arrive in bursts; the list tells its views of them together instead of once
    // per row. Any other change to the list tells the views of arrived rows first.
    m_list->setDeferredInserts(true);
    m_announceTimer = new QTimer(this);
    m_announceTimer->setSingleShot(true);
    m_announceTimer->setInterval(RowAnnounceInterval);
    connect(m_announceTimer, &QTimer::timeout, this, [this] { m_arrivingRows.reset(); });
    // Every change of the operator can be taken back; rows from the device are never undone.
    m_list->setUndoEnabled(true);
    // A waiting GPO8 trigger looks again this often while no dialog's closing tells it.
    m_gpo8Retry = new QTimer(this);
    m_gpo8Retry->setInterval(50);
    connect(m_gpo8Retry, &QTimer::timeout, this, &CaptureDocument::runWaitingGpo8Trigger);
}

CaptureDocument::~CaptureDocument()
{
    m_arrivingRows.reset();
    // Not a clean end unless the document was closed first: the journal stays for recovery.
    if (m_journal)
        m_journal->close();
}

CaptureList &CaptureDocument::changeList()
{
    // Rows still on their way to the views go first: an observer of the list (the capture
    // journal) takes the changes of an open batch together, when the batch ends.
    m_arrivingRows.reset();
    m_announceTimer->stop();
    return *m_list;
}

// ---------------------------------------------------------------------------------------------
// Device events and the GPO8 trigger

void CaptureDocument::addGpoEvent(const QString &reader, const QString &generator, const QString &camera, bool gpo8)
{
    if (!m_arrivingRows) {
        m_arrivingRows.emplace(*m_list);
        m_announceTimer->start();
    }
    if (m_list->addGpoEvent(reader, generator, camera, gpo8) != CaptureList::GpoEvent::Gpo8Trigger) {
        ++m_deviceRows;
        return;
    }
    if (m_list->isEmpty())
        return;
    // Never here: the event comes from the device link's drain, and a make-and-save (its replace
    // question, a long make) run inside the drain would hold up every event behind it. It runs
    // once control is back in the event loop, where the drain goes on under its dialogs and bars;
    // not under an open dialog (it may be about to use the list, or save it) nor while another
    // make-and-save runs: the trigger then waits until they are over.
    m_gpo8Waiting = true;
    QMetaObject::invokeMethod(this, &CaptureDocument::runWaitingGpo8Trigger, Qt::QueuedConnection);
}

bool CaptureDocument::gpo8MustWait() const
{
    return m_makingAndSaving || m_sink.busy();
}

void CaptureDocument::waitWithGpo8Trigger()
{
    m_gpo8Waiting = true;
    // Looked at again as soon as the dialog has closed, and every little while in case the wait
    // ends otherwise (work with a progress bar, a modal window that is no dialog).
    m_sink.whenDialogCloses([this] { runWaitingGpo8Trigger(); });
    if (!m_gpo8Retry->isActive())
        m_gpo8Retry->start();
}

void CaptureDocument::runWaitingGpo8Trigger()
{
    if (!m_gpo8Waiting)
        return;
    if (gpo8MustWait()) {
        waitWithGpo8Trigger();
        return;
    }
    m_gpo8Waiting = false;
    m_gpo8Retry->stop();
    if (m_list->isEmpty())
        return;
    runGuarded([this] { makeAndSave(false); });
}

// ---------------------------------------------------------------------------------------------
// EDL

void CaptureDocument::askFileDetails()
{
    m_sink.setSetting(FileName, m_sink.enterText(QStringLiteral("Enter File Name Details"),
                                                 QStringLiteral("Title Details"), m_sink.setting(FileName)));
}

void CaptureDocument::buildEdl()
{
    m_edlText.clear();
    m_edlDocuments.clear();
    m_edlRows = 0;
    m_sink.showEdl(QByteArray());
    m_sink.setTitle(m_sink.setting(FileName));
    const QDateTime now = appClock().now();
    // What was made is shown, up to the row that failed if one did.
    const auto show = [this] {
        m_edlText = EdlMaker::shownText(m_edlDocuments);
        m_sink.showEdl(m_edlText);
    };
    const std::unique_ptr<DocumentWork> work = m_sink.startWork(QStringLiteral("Making the EDL"));
    CaptureList &list = changeList();
    m_edlChange = NoChange;
    const quint64 deviceRows = m_deviceRows;
    try {
        EdlMaker::make(m_builder, list, m_sink.cameraTable(), m_sink.edlOptions(), m_sink.title(),
                       EdlBuilder::dateText(now), EdlBuilder::timeText(now), m_edlDocuments,
                       [&](qint64 done, qint64 total) {
                           m_edlRows = static_cast<int>(total);
                           work->step(done, total);
                       });
    } catch (...) {
        show();
        throw;
    }
    show();
    // Made from the list as it stands, unless device rows came while it was made.
    if (deviceRows == m_deviceRows)
        m_edlChange = list.changeCount();
}

void CaptureDocument::makeAndSave(bool withDialog)
{
    if (m_list->isEmpty() || m_makingAndSaving)
        return;
    const QScopedValueRollback busy(m_makingAndSaving, true);
    buildEdl();
    const int made = m_edlRows;
    if (saveEdl(withDialog))
        removeRowsMadeInto(made);
}

void CaptureDocument::removeRowsMadeInto(int rows)
{
    // Events captured while the save dialog or the replace question was open are not in the
    // file: they stay.
    const int made = std::min(rows, m_list->count());
    quint32 onAir = 0;
    if (made > 0)
        CaptureList::tryParseCameraState(m_list->textView(made - 1, CaptureList::CameraColumn), &onAir);
    if (onAir == 0) {
        if (rows >= m_list->count())
            clearList();
        else if (rows > 0)
            changeList().removeRows(0, rows);
        return;
    }
    // The EDL ended with cameras on air: the list goes on with a row that puts them on again at
    // the EDL's last moment, so that the next EDL begins where this one ended. The made rows go
    // as one change (Undo puts them back in front and takes that row away).
    const bool allMadeAndSaved = made == m_list->count() && m_list->changeCount() == m_savedChange;
    const CaptureList::RowTexts last = m_list->rowTexts(made - 1);
    CaptureList restated;
    restated.appendRow(CaptureList::formatItemNumber(m_list->nextItemNumber()), last.camera, last.reader,
                       last.generator, QString());
    changeList().replaceRows(restated, made);
    // That row alone holds nothing that is not in the file.
    if (allMadeAndSaved)
        m_savedChange = m_list->changeCount();
}

QString CaptureDocument::chooseSaveFile(const QString &folder, const QString &proposed, const QString &suffix,
                                        const QString &filter)
{
    const FileChoice chosen = m_sink.chooseFile({FileRequest::Mode::Save, startFolder(folder), proposed, suffix, {filter}});
    // A dialog adds its default suffix only to a name without a dot ("Final 1.2_81123-1430_05"
    // has one): the extension is added here to every name that does not end with it.
    return chosen.path.isEmpty() ? QString() : DocumentFiles::withExtension(chosen.path, QLatin1Char('.') + suffix);
}

bool CaptureDocument::replaceDeclined(const QString &path)
{
    return QFileInfo::exists(path) && !m_sink.ask(DocumentFiles::replaceQuestion(path), QStringLiteral("Replace"));
}

bool CaptureDocument::saveEdl(bool withDialog)
{
    const QString details = m_sink.setting(FileName);
    const QString edlPath = m_sink.setting(EdlPath);
    const QDateTime now = appClock().now();
    QString path;
    if (withDialog) {
        path = chooseSaveFile(edlPath, EdlFile::proposedName(details, now), QStringLiteral("edl"), EdlFilter);
        if (path.isEmpty())
            return false;
    } else {
        path = EdlFile::autoSavePath(details, edlPath, now);
    }
    m_sink.setSetting(EdlPath, DocumentFiles::folderOf(path));
    m_sink.setTitle(DocumentFiles::captionFor(path).left(CommentLength));
    // One file, or one per camera beside the name; every replacement is asked before any is
    // written.
    QList<QPair<QString, QByteArray>> files;
    // With nothing made the file is empty, as the memo is.
    if (m_edlDocuments.isEmpty() || (m_edlDocuments.size() == 1 && m_edlDocuments.first().camera == 0)) {
        files.append({path, m_edlText});
    } else {
        for (const EdlDocument &document : std::as_const(m_edlDocuments))
            files.append({EdlFile::perCameraPath(path, document.reel), document.text});
    }
    for (const auto &file : std::as_const(files)) {
        if (replaceDeclined(file.first))
            return false;
    }
    const std::unique_ptr<DocumentWork> work = m_sink.startWork(QStringLiteral("Saving the EDL"));
    for (const auto &file : std::as_const(files))
        DocumentFiles::writeWhole(file.first, file.second, work->progress());
    m_savedChange = m_edlChange;
    return true;
}

void CaptureDocument::exportTimeline()
{
    if (m_list->isEmpty())
        return;
    // The timeline is made first: rows it cannot take are told before a file is asked for.
    const CameraTable cameras = m_sink.cameraTable();
    const FrameRate rate = m_sink.frameRate();
    const Timeline timeline = Timeline::fromCapture(*m_list, cameras, m_sink.setting(FileName), rate);
    // The recordings are checked for the show as it is now: rows that arrive while the dialog
    // shows are not in the timeline either.
    const EdlRecordings::Show show = EdlRecordings::showOf(*m_list, cameras, rate);
    RecordingsField recordings{m_sink.setting(Recordings),
                               [show](const QString &pattern) { return EdlRecordings::check(pattern, show); }};
    const FileChoice chosen = m_sink.chooseFile({FileRequest::Mode::Save, startFolder(m_sink.setting(TimelinePath)),
                                                 EdlFile::proposedName(m_sink.setting(FileName), appClock().now()),
                                                 QString(), {OtioFilter, Fcp7XmlFilter}, &recordings});
    if (chosen.path.isEmpty())
        return;
    const QString pattern = recordings.pattern.trimmed();
    m_sink.setSetting(Recordings, pattern);
    if (!pattern.isEmpty()) {
        const QString problem = RecordingsPattern::problem(pattern);
        if (!problem.isEmpty()) {
            m_sink.tell(problem);
            return;
        }
    }
    // The name's extension says the format; without one, the filter chosen does.
    const bool xml = chosen.path.endsWith(Fcp7XmlWriter::Extension, Qt::CaseInsensitive)
                     || (!chosen.path.endsWith(OtioWriter::Extension, Qt::CaseInsensitive)
                         && chosen.filter == Fcp7XmlFilter);
    const QString path = DocumentFiles::withExtension(chosen.path, xml ? Fcp7XmlWriter::Extension : OtioWriter::Extension);

    m_sink.setSetting(TimelinePath, DocumentFiles::folderOf(path));
    if (replaceDeclined(path))
        return;
    // A large timeline takes a while to write out, and its recordings to read: made on a thread
    // of its own, so that the device goes on. The writer uses nothing that the events handled
    // meanwhile can change.
    QByteArray bytes;
    QList<Recording> found;
    {
        const std::unique_ptr<DocumentWork> work = m_sink.startWork(QStringLiteral("Exporting the timeline"));
        auto made = std::async(std::launch::async, [&timeline, &found, &show, &pattern, rate, xml] {
            if (!pattern.isEmpty())
                found = RecordingsPattern::resolve(pattern, show.cameras, show.startFrame, EdlRecordings::mediaRate(rate),
                                                  rate.dropFrame());
            if (found.isEmpty())
                return xml ? Fcp7XmlWriter::write(timeline) : OtioWriter::write(timeline);
            Timeline withRecordings = timeline;
            withRecordings.useRecordings(found);
            return xml ? Fcp7XmlWriter::write(withRecordings) : OtioWriter::write(withRecordings);
        });
        while (made.wait_for(std::chrono::milliseconds(AsideStepMs)) != std::future_status::ready)
            work->step(0, 0);
        bytes = made.get();
        m_timelineRecordings = found;
        // Written out in parts under the same bar: a large file never holds the window.
        DocumentFiles::writeWhole(path, bytes, work->progress());
    }
}

// ---------------------------------------------------------------------------------------------
// Capture file

void CaptureDocument::saveGpo()
{
    const QString path = chooseSaveFile(m_sink.setting(GpoPath),
                                        CaptureFile::proposedName(m_sink.title(), appClock().now().date()),
                                        QStringLiteral("gpo"), GpoFilter);
    if (path.isEmpty())
        return;
    m_sink.setSetting(GpoPath, DocumentFiles::folderOf(path));
    m_sink.setTitle(DocumentFiles::captionFor(path).left(CommentLength));
    if (replaceDeclined(path))
        return;
    // The rows there now are saved; rows the device brings while a large list is written out
    // (the progress lets them in) follow in the list, unsaved.
    const quint64 change = m_list->changeCount();
    const std::unique_ptr<DocumentWork> work = m_sink.startWork(QStringLiteral("Saving the capture file"));
    CaptureFile::SaveGpoFile(*m_list, path, work->progress());
    m_savedChange = change;
}

void CaptureDocument::chooseAndLoadGpo()
{
    const FileChoice chosen = m_sink.chooseFile(
        {FileRequest::Mode::Open, AppPaths::userFilesFolder(), m_sink.title(), QStringLiteral("gpo"), {GpoFilter}});
    if (!chosen.path.isEmpty())
        loadGpoFile(chosen.path);
}

void CaptureDocument::loadGpoFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    m_sink.setTitle(DocumentFiles::captionFor(path));
    // Read into a list of its own: the device goes on delivering while the bar shows, and the rows
    // it brings meanwhile are appended to the list as it is. The file's rows then replace the rows
    // of before, and the rows that arrived follow them: no switch of the show is lost to a load.
    const int before = m_list->count();
    CaptureList loaded;
    {
        const std::unique_ptr<DocumentWork> work = m_sink.startWork(QStringLiteral("Loading the capture file"));
        CaptureFile::LoadGpoFile(loaded, path, work->progress());
    }
    changeList().replaceRows(loaded, before);
}

// ---------------------------------------------------------------------------------------------
// The list's life

void CaptureDocument::clearList()
{
    // Rows that are all in a file leave nothing unsaved when they go (Make&Save, Delete All after
    // a save); rows that are not stay recoverable from the journal through Undo.
    const bool saved = m_list->changeCount() == m_savedChange;
    changeList().clear();
    if (saved)
        m_savedChange = m_list->changeCount();
}

bool CaptureDocument::hasUnsavedRows() const
{
    return (!m_list->isEmpty() || m_list->canUndo()) && m_list->changeCount() != m_savedChange;
}

bool CaptureDocument::confirmExit()
{
    // Asked as well when the list is empty but Undo could bring back rows never saved (Delete
    // All): Exit ends the journal that keeps them.
    if ((!m_list->isEmpty() || hasUnsavedRows())
        && !m_sink.ask(QStringLiteral("Exit without saving EDL?"), QStringLiteral("Exit File")))
        return false;
    m_exitConfirmed = true;
    return true;
}

void CaptureDocument::close()
{
    m_gpo8Retry->stop();
    // The confirmed Exit, or nothing left unsaved, is a clean end: nothing to recover. A window
    // closed from its frame with rows not saved keeps them recoverable: the journal stays, also
    // when the rows are gone from the list but Undo could bring them back (Delete All, then the
    // close box): the next start offers them.
    if (m_journal) {
        if (m_exitConfirmed || !hasUnsavedRows())
            m_journal->finish();
        else
            m_journal->close();
    }
}

void CaptureDocument::startJournal(const QString &path)
{
    if (m_journal)
        return;
    // The devices run already: rows they bring while the journal is read and while its rows are
    // offered back land in the list, and go after the recovered rows.
    qint64 resumeAt = -1;
    int recoveredRows = 0;
    int undone = 0; // changes of the journal taken back to find its rows
    CaptureJournal::Recovery found;
    {
        const std::unique_ptr<DocumentWork> work = m_sink.startWork(QStringLiteral("Reading the capture journal"));
        found = CaptureJournal::read(path, work->progress());
    }
    auto moveAside = [this, &path](const QString &told) {
        const QString aside = CaptureJournal::moveAside(path);
        if (aside.isEmpty()) {
            // Said on its own when nothing was told before it (the operator declined the rows).
            const QString lead = told.isEmpty() ? QStringLiteral("The capture journal of the previous run")
                                                : told + QStringLiteral(" It");
            m_sink.tell(lead + QStringLiteral(" could not be moved aside, so this run keeps no capture journal: ") + path);
            return false;
        }
        if (!told.isEmpty())
            m_sink.tell(told + QStringLiteral(" It was kept as ") + QDir::toNativeSeparators(aside));
        return true;
    };
    // The recovered rows, then the rows that arrived meanwhile, numbered on from them.
    auto adoptRecovered = [this, &found] {
        CaptureList &list = changeList();
        CaptureList &recovered = *found.list;
        for (int row = 0; row < list.count(); ++row) {
            CaptureList::RowTexts texts = list.rowTexts(row);
            texts.item = CaptureList::formatItemNumber(recovered.nextItemNumber());
            recovered.appendRow(texts);
        }
        list.adoptRows(recovered);
    };
    switch (found.found) {
    case CaptureJournal::Found::Nothing:
        break;
    case CaptureJournal::Found::Damaged:
        if (!moveAside(QStringLiteral("The capture journal of the previous run cannot be recovered. ") + found.problem))
            return;
        break;
    case CaptureJournal::Found::Rows: {
        if (!found.list)
            break;
        // A run that ended with every row deleted (Delete All, then the close box or a crash)
        // left them to Undo: they are offered back as the rows of any other run.
        for (; found.list->isEmpty() && found.list->canUndo(); ++undone)
            found.list->undo();
        const int n = found.list->count();
        if (n == 0)
            break;
        QString question = n == 1 ? QStringLiteral("Recover 1 capture row from the previous run?")
                                  : QStringLiteral("Recover %1 capture rows from the previous run?").arg(n);
        // A damaged journal gives the rows before the damage; what it could not read stays in it.
        const bool damaged = found.unreadRecords > 0;
        if (damaged)
            question += QLatin1Char(' ') + found.problem;
        if (m_sink.ask(question, QStringLiteral("Recover Capture"))) {
            // The journal holds these rows already: it goes on from its last whole record.
            recoveredRows = n;
            adoptRecovered();
            // A damaged journal is not gone on with (that would cut off what it could not read):
            // it is kept aside, and a new one holds the rows.
            if (!damaged)
                resumeAt = found.wholeSize;
            else if (!moveAside(QStringLiteral("The records that could not be read stay in the damaged capture journal.")))
                return;
        } else if (!moveAside(QString())) {
            return;
        }
        break;
    }
    }

    auto *journal = new CaptureJournal(path, this);
    try {
        if (resumeAt < 0 || !journal->resume(*m_list, resumeAt, recoveredRows)) {
            journal->start(*m_list);
        } else if (undone > 0) {
            // The undos that gave the deleted rows back, as the list's own undos are journaled.
            // After the rows that arrived meanwhile (written by resume) is as good as before
            // them: an undo puts rows back in front of the rows appended since.
            for (int k = 0; k < undone; ++k)
                journal->undone();
            journal->changesDone();
        }
    } catch (const CorvaneError &error) {
        delete journal;
        m_sink.tell(error.message() + QStringLiteral(". Capture rows are not journaled in this run."));
        return;
    }
    // Told once the change that failed is complete, never inside the device link's drain.
    connect(journal, &CaptureJournal::failed, this, [this](const QString &message) { m_sink.tell(message); },
            Qt::QueuedConnection);
    m_journal = journal;
}
