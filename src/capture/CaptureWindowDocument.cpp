// The capture window and its document: the commands of the File menu and of the EDL, and the
// window as the document's sink (its questions as the program's dialogs, the EDL in the memo, the
// title in the caption, the camera table and the EDL format from the controls).

#include "CaptureWindow.h"

#include "AppPaths.h"
#include "CaptureFile.h"
#include "EdlText.h"
#include "FileDialogs.h"
#include "KxDialog.h"
#include "KxSettings.h"
#include "LinesView.h"
#include "RecordingsPanel.h"
#include "SettingsKeys.h"
#include "WorkProgress.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QTableWidget>

using namespace SettingsKeys;

// ---------------------------------------------------------------------------------------------
// EDL

void Tedlf::filename1Click()
{
    m_document->askFileDetails();
}

void Tedlf::MakeEDLClick()
{
    if (captureList().isEmpty())
        return;
    filename1Click();
    setWindowTitle(setting(FileName));
    BuildEdl();
}

CameraTable Tedlf::cameraTable() const
{
    CameraTable table;
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
        table.setReelName(camera, cameragrid->item(camera, 1)->text());
        table.setEditType(camera, cameragrid->item(camera, 2)->text());
    }
    return table;
}

EdlOptions Tedlf::edlOptions() const
{
    const EdlLayout layout = CMX36001->isChecked()      ? EdlLayout::Cmx3600
                             : MarkersEDL1->isChecked() ? EdlLayout::Markers
                                                        : EdlLayout::Corvane;
    // The program's own layout counts no frames: a rate setting it cannot read does not stop it.
    return {layout, OneEDLPerCamera1->isChecked(), layout == EdlLayout::Corvane ? FrameRate() : frameRate()};
}

QStringList Tedlf::edlLines() const
{
    return EdlText::linesOf(edlText());
}

void Tedlf::BuildEdl()
{
    m_document->buildEdl();
}

void Tedlf::SaveClick()
{
    filename1Click();
    SaveEdl(true);
}

void Tedlf::makesaveClick()
{
    m_document->makeAndSave(true);
}

bool Tedlf::SaveEdl(bool withDialog)
{
    return m_document->saveEdl(withDialog);
}

void Tedlf::ExportTimeline1Click()
{
    m_document->exportTimeline();
}

// ---------------------------------------------------------------------------------------------
// Capture file

namespace {

// A file dialog of the window, made on first use.
QFileDialog *fileDialog(QFileDialog *&made, QWidget *window, const char *name, QFileDialog::AcceptMode mode)
{
    if (!made) {
        made = new QFileDialog(window);
        made->setObjectName(QLatin1String(name));
        made->setAcceptMode(mode);
        const bool save = mode == QFileDialog::AcceptSave;
        made->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The document asks its own replace question after the dialog.
        if (save)
            made->setOption(QFileDialog::DontConfirmOverwrite, true);
        prepareFileDialog(made);
    }
    return made;
}

} // namespace

QFileDialog *Tedlf::SaveDlg()
{
    return fileDialog(m_saveDlg, this, "SaveDlg", QFileDialog::AcceptSave);
}

RecordingsPanel *Tedlf::recordingsPanel()
{
    if (!m_recordingsPanel) {
        QFileDialog *dialog = SaveDlg();
        // Qt's own dialog, whose layout takes a row more (the platform's has none to take).
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        m_recordingsPanel = new RecordingsPanel(dialog);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
            grid->addWidget(m_recordingsPanel, grid->rowCount(), 0, 1, grid->columnCount());
        m_recordingsPanel->hide();
    }
    return m_recordingsPanel;
}

QFileDialog *Tedlf::OpenDlg()
{
    return fileDialog(m_openDlg, this, "OpenDlg", QFileDialog::AcceptOpen);
}

void Tedlf::savegpoClick()
{
    m_document->saveGpo();
}

void Tedlf::LoadGPO1Click()
{
    m_document->chooseAndLoadGpo();
}

void Tedlf::loadtest1Click()
{
    LoadGpoFile(CaptureFile::sampleFilePath());
}

void Tedlf::LoadGpoFile(const QString &path)
{
    m_document->loadGpoFile(path);
}

// ---------------------------------------------------------------------------------------------
// The document's sink

bool Tedlf::ask(const QString &question, const QString &caption)
{
    return DlgQuery(this, question, caption) == TKxDlg::mrOk;
}

void Tedlf::tell(const QString &message)
{
    DlgMessage(message);
}

QString Tedlf::enterText(const QString &prompt, const QString &caption, const QString &current)
{
    QString entered;
    DlgStringEntry(this, dtDefault, prompt, caption, current, entered);
    return entered;
}

FileChoice Tedlf::chooseFile(const FileRequest &request)
{
    QFileDialog *dialog = request.mode == FileRequest::Mode::Save ? SaveDlg() : OpenDlg();
    dialog->setDefaultSuffix(request.suffix);
    dialog->setNameFilters(request.filters);
    if (!request.filters.isEmpty())
        dialog->selectNameFilter(request.filters.first());
    dialog->setDirectory(request.folder);
    dialog->selectFile(request.proposed);
    if (request.recordings) {
        recordingsPanel()->start(request.recordings->pattern, request.recordings->check);
        recordingsPanel()->show();
    } else if (m_recordingsPanel) {
        m_recordingsPanel->hide();
    }
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    if (request.recordings) {
        m_recordingsPanel->finish();
        if (accepted)
            request.recordings->pattern = m_recordingsPanel->pattern();
    }
    if (!accepted)
        return {};
    return {dialog->selectedFiles().first(), dialog->selectedNameFilter()};
}

std::unique_ptr<DocumentWork> Tedlf::startWork(const QString &what)
{
    return std::make_unique<WorkProgress>(this, what);
}

QString Tedlf::title() const
{
    return windowTitle();
}

void Tedlf::setTitle(const QString &title)
{
    setWindowTitle(title);
}

void Tedlf::showEdl(const QByteArray &text)
{
    Memo1->setText(text);
}

QString Tedlf::setting(const QString &key) const
{
    // The settings file is closed after the window's close message.
    return SettingsFile ? SettingsFile->GetString(key) : QString();
}

void Tedlf::setSetting(const QString &key, const QString &value)
{
    if (SettingsFile)
        SettingsFile->SetString(key, value);
}

FrameRate Tedlf::frameRate() const
{
    return SettingsFile ? FrameRate::ofSetting(EdlFps, SettingsFile->GetString(EdlFps)) : FrameRate();
}

bool Tedlf::busy() const
{
    return WorkProgress::running() || QApplication::activeModalWidget();
}

void Tedlf::whenDialogCloses(std::function<void()> then)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || dialog == m_watchedDialog)
        return;
    m_watchedDialog = dialog;
    connect(
        dialog, &QDialog::finished, this,
        [this, then = std::move(then)] {
            m_watchedDialog = nullptr;
            then();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}
