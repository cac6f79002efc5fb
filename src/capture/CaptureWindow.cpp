#include "CaptureWindow.h"

#include "AnchorLayout.h"
#include "AppPaths.h"
#include "CameraTable.h"
#include "CaptureListFollower.h"
#include "CorvaneVersion.h"
#include "DocumentViewer.h"
#include "ErrorReport.h"
#include "KxDialog.h"
#include "KxSettings.h"
#include "LinesView.h"
#include "SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

using namespace SettingsKeys;

namespace {

// Files of the program's folder opened from the Help menu.
const QString EnglishManual = QStringLiteral("Corvane.pdf");
const QString FrenchManual = QStringLiteral("Corvane_fr.pdf");
const QString InterfaceManual = QStringLiteral("orvex-usb.pdf");
const QString DriverManual = QStringLiteral("orvexusb-driver.pdf");
const QString SupportProgram = QStringLiteral("kxhelp.exe");

bool isWithin(const QWidget *widget, const QWidget *container)
{
    return widget && (widget == container || container->isAncestorOf(widget));
}

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace

Tedlf::Tedlf(QWidget *parent) : TKxForm(parent), m_document(new CaptureDocument(*this, this))
{
    setObjectName(QStringLiteral("edlf"));
    setWindowTitle(QStringLiteral("edlf"));
    setFont(windowFont());

    buildLayout();
    buildMenus();
    connectHandlers();

    arrangeForFont();
    move(402, 33);
    resize(m_layout->scaledDesignSize() + QSize(0, MainMenu1->sizeHint().height()));

    runGuarded([this] { FormCreate(); });
    connect(this, &TKxForm::OnSettingsChange, this, [this] { runGuarded([this] { KxFormSettingsChange(); }); });
}

Tedlf::~Tedlf()
{
    // The grid's focus watch must not outlive the window's own members.
    disconnect(m_focusWatch);
    // The document goes while the window can still answer it. Not a clean exit unless the window
    // was closed first: the journal stays for recovery.
    delete m_document;
}

void Tedlf::setDevices(TCaptureDevices *devices)
{
    m_devices = devices ? devices : &m_noDevices;
}

auto Tedlf::handler(void (Tedlf::*slot)())
{
    return [this, slot] { runGuarded([&] { (this->*slot)(); }); };
}

void Tedlf::connectHandlers()
{
    connect(Kfilname, &QPushButton::clicked, this, handler(&Tedlf::filename1Click));
    connect(kdelete, &QPushButton::clicked, this, handler(&Tedlf::DeleteClick));
    connect(Kcomment, &QPushButton::clicked, this, handler(&Tedlf::CommentClick));
    connect(kdeleteall, &QPushButton::clicked, this, handler(&Tedlf::kdeleteallClick));
    connect(button5, &QPushButton::clicked, this, handler(&Tedlf::MakeEDLClick));
    connect(button6, &QPushButton::clicked, this, handler(&Tedlf::SaveClick));
    connect(makesave, &QPushButton::clicked, this, handler(&Tedlf::makesaveClick));
    connect(kexit, &QPushButton::clicked, this, handler(&Tedlf::kexitClick));

    connect(SaveGPO1, &QAction::triggered, this, handler(&Tedlf::savegpoClick));
    connect(LoadGPO1, &QAction::triggered, this, handler(&Tedlf::LoadGPO1Click));
    connect(MakeEdl1, &QAction::triggered, this, handler(&Tedlf::MakeEDLClick));
    connect(SaveEDL1, &QAction::triggered, this, handler(&Tedlf::SaveClick));
    connect(ExportTimeline1, &QAction::triggered, this, handler(&Tedlf::ExportTimeline1Click));
    connect(CorvaneLayout1, &QAction::triggered, this, handler(&Tedlf::CorvaneLayout1Click));
    connect(CMX36001, &QAction::triggered, this, handler(&Tedlf::CMX36001Click));
    connect(MarkersEDL1, &QAction::triggered, this, handler(&Tedlf::MarkersEDL1Click));
    connect(OneEDLPerCamera1, &QAction::triggered, this, handler(&Tedlf::OneEDLPerCamera1Click));
    connect(cleargpo, &QAction::triggered, this, handler(&Tedlf::ClearClick));
    connect(Exit1, &QAction::triggered, this, handler(&Tedlf::kexitClick));
    connect(Undo1, &QAction::triggered, this, handler(&Tedlf::Undo1Click));
    connect(&captureList(), &CaptureList::undoAvailable, Undo1, &QAction::setEnabled);
    connect(filename1, &QAction::triggered, this, handler(&Tedlf::filename1Click));
    // Qt has flipped the check mark when triggered arrives; GPO8Click flips it itself.
    connect(GPO8, &QAction::triggered, this, [this] {
        GPO8->setChecked(!GPO8->isChecked());
        runGuarded([this] { GPO8Click(); });
    });
    connect(loadtest1, &QAction::triggered, this, handler(&Tedlf::loadtest1Click));
    connect(About1, &QAction::triggered, this, handler(&Tedlf::About1Click));
    connect(desktop1, &QAction::triggered, this, handler(&Tedlf::desktop1Click));
    connect(USB1, &QAction::triggered, this, handler(&Tedlf::kusbClick));
    connect(English1, &QAction::triggered, this, handler(&Tedlf::CorvaneManual1Click));
    connect(French1, &QAction::triggered, this, handler(&Tedlf::French1Click));
    connect(Manual1, &QAction::triggered, this, handler(&Tedlf::Manual1Click));
    connect(OrvexNameDriver1, &QAction::triggered, this, handler(&Tedlf::OrvexNameDriver1Click));
    connect(OnlineSupport1, &QAction::triggered, this, handler(&Tedlf::OnlineSupport1Click));

    connect(F21, &QAction::triggered, this, handler(&Tedlf::SCF2Click));
    connect(F31, &QAction::triggered, this, handler(&Tedlf::scf3Click));
    connect(F41, &QAction::triggered, this, handler(&Tedlf::scf4Click));
    connect(F51, &QAction::triggered, this, handler(&Tedlf::SCF5click));
    connect(F61, &QAction::triggered, this, handler(&Tedlf::F61Click));
    connect(F71, &QAction::triggered, this, handler(&Tedlf::F71Click));
    connect(F81, &QAction::triggered, this, handler(&Tedlf::F81Click));
    connect(F91, &QAction::triggered, this, handler(&Tedlf::F91Click));

    connect(List1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { runGuarded([&] { List1ColumnClick(column); }); });
    connect(Timer1, &QTimer::timeout, this, handler(&Tedlf::Timer1Timer));

    connect(cameragrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &Tedlf::cameragridTopLeftChanged);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (isWithin(old, cameragrid) && !isWithin(now, cameragrid))
            runGuarded([this] { cameragridExit(); });
    });
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void Tedlf::FormCreate()
{
    ClearCaptureList();
    readDesktopValues();
}

void Tedlf::KxFormShow()
{
    Kcomment->setFocus();
    if (std::exchange(m_devicesStartedEarly, false))
        return;
    m_devices->StartDevices();
}

void Tedlf::startDevicesBeforeShow()
{
    m_devices->StartDevices();
    m_devicesStartedEarly = true;
}

void Tedlf::KxFormClose()
{
    // The grid stores its values when it loses the focus; a window closed while a cell has the
    // focus would lose the last edits.
    if (isWithin(QApplication::focusWidget(), cameragrid))
        cameragridExit();
    m_devices->StopDevices();
    m_document->close();
}

void Tedlf::StartJournal(const QString &path)
{
    m_document->startJournal(path);
}

void Tedlf::kexitClick()
{
    if (!m_document->confirmExit())
        return;
    m_devices->StopDevices();
    Timer1->start();
}

void Tedlf::Timer1Timer()
{
    Timer1->stop();
    m_devices->CloseInput();
    m_devices->CloseWindow();
    closeWithoutCloseMessage();
}

void Tedlf::setTimecode(const QString &text)
{
    m_timecode = text;
    if (!m_deviceMissing)
        tcpoz->setText(text);
}

void Tedlf::setDeviceHealth(bool missing, quint64 lost, quint64 late)
{
    if (missing != m_deviceMissing) {
        m_deviceMissing = missing;
        // The whole panel goes red, not only the label: it has to be seen from across the room.
        QPalette label = tcpoz->palette();
        label.setColor(QPalette::Window, missing ? QColor(255, 0, 0) : QColor(0, 255, 0));
        label.setColor(QPalette::WindowText, missing ? QColor(Qt::white) : QColor(Qt::black));
        tcpoz->setPalette(label);
        QPalette panel = m_timecodePanel->palette();
        if (missing)
            panel.setColor(QPalette::Window, QColor(255, 0, 0));
        else
            panel = palette();
        m_timecodePanel->setPalette(panel);
        m_timecodePanel->setAutoFillBackground(missing);
        QPalette count = lostevents->palette();
        count.setColor(QPalette::WindowText, missing ? QColor(Qt::white) : QColor(0xC0, 0, 0));
        lostevents->setPalette(count);
    }
    tcpoz->setText(missing ? NoDeviceText : m_timecode);
    QStringList counts;
    if (lost > 0)
        counts << (lost == 1 ? QStringLiteral("1 EVENT LOST") : QStringLiteral("%1 EVENTS LOST").arg(lost));
    if (late > 0)
        counts << QStringLiteral("MIDI SERVER LATE: %1").arg(late);
    lostevents->setText(counts.join(QStringLiteral("  ")));
    lostevents->setVisible(!counts.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Capture list

void Tedlf::AddGpoEvent(const QString &reader, const QString &generator, const QString &camera)
{
    m_document->addGpoEvent(reader, generator, camera, GPO8->isChecked());
}

void Tedlf::ClearCaptureList()
{
    m_document->clearList();
}

void Tedlf::ClearClick()
{
    if (!captureList().isEmpty() && !ask(QStringLiteral("Erase GPO Capture List?"), QStringLiteral("Clear List")))
        return;
    ClearCaptureList();
}

void Tedlf::kdeleteallClick()
{
    ClearCaptureList();
}

QList<int> Tedlf::selectedRows() const
{
    QList<int> rows;
    const QItemSelection selection = List1->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void Tedlf::DeleteClick()
{
    // Exactly the selected rows, also when the selection has gaps.
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty())
        changeList().deleteRows(rows);
}

void Tedlf::CommentClick()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Device events go on while the dialog is open; a make-and-save may remove the row meanwhile.
    // The row is held by its identity, and the list does not scroll while the operator types.
    const QPersistentModelIndex row = captureList().index(rows.first(), CaptureList::CommentColumn);
    m_follower->hold();
    const auto release = qScopeGuard([this] { m_follower->release(); });
    QString comment;
    DlgStringEntry(this, dtDefault, commentPrompt(row.row()), QStringLiteral("Title Details"),
                   captureList().text(row.row(), CaptureList::CommentColumn).left(CommentLength), comment);
    if (row.isValid())
        changeList().setComment(row.row(), comment.left(CommentLength));
}

QString Tedlf::commentPrompt(int row) const
{
    // The row the comment is for, as the list shows it: item, reader timecode and the cameras on.
    QStringList cameras;
    quint32 mask = 0;
    if (CaptureList::tryParseCameraState(captureList().textView(row, CaptureList::CameraColumn), &mask)) {
        for (int camera = 1; camera <= 32; ++camera) {
            if (mask & (quint32(1) << (camera - 1)))
                cameras << QString::number(camera);
        }
    }
    const QString on = cameras.isEmpty() ? QStringLiteral("no camera")
                       : cameras.size() == 1 ? QStringLiteral("camera ") + cameras.first()
                                             : QStringLiteral("cameras ") + cameras.join(QStringLiteral(", "));
    return QStringLiteral("Update Comment\nItem %1 at %2, %3")
        .arg(captureList().text(row, CaptureList::ItemColumn), captureList().text(row, CaptureList::ReaderColumn), on);
}

void Tedlf::List1MouseDown(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        CommentClick();
}

void Tedlf::List1ColumnClick(int column)
{
    changeList().sortByColumn(column);
}

void Tedlf::Undo1Click()
{
    changeList().undo();
}

void Tedlf::List1KeyUp()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        Kcomment->setFocus();
    setWindowTitle(CaptureList::selectionCaption(rows));
}

void Tedlf::SetLastComment(const QString &text)
{
    changeList().setLastComment(text);
}

bool Tedlf::eventFilter(QObject *watched, QEvent *event)
{
    // Three kinds of widget report here, each for a job of its own.
    bool done = false;
    if (watched == List1->viewport()) {
        done = listViewportEvent(event);
    } else if (watched == List1) {
        listEvent(event);
    } else {
        const auto key = std::find(m_functionKeys.begin(), m_functionKeys.end(), watched);
        if (key != m_functionKeys.end())
            done = functionKeyEvent(*key, event);
    }
    return done || TKxForm::eventFilter(watched, event);
}

bool Tedlf::listViewportEvent(QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const auto button = mouse->button();
    if (button == Qt::LeftButton)
        return false;
    // Taken here: the row under the pointer becomes the one selected, and the comment is for
    // it. On empty space the selection stays as it is.
    m_follower->selectRowAt(mouse->position().toPoint());
    runGuarded([&] { List1MouseDown(button); });
    return true;
}

void Tedlf::listEvent(QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        runGuarded([this] { List1KeyUp(); });
}

bool Tedlf::functionKeyEvent(QPushButton *key, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto button = static_cast<QMouseEvent *>(event)->button();
    runGuarded([&] { F2MouseDown(key, button); });
    // The left button goes on to the button, which shows itself pressed; the others have done
    // their work (the caption dialog) and end here.
    return button != Qt::LeftButton;
}

void Tedlf::CorvaneLayout1Click()
{
    CorvaneLayout1->setChecked(true);
    setSetting(EdlFormat, EdlMaker::layoutName(EdlLayout::Corvane));
}

void Tedlf::CMX36001Click()
{
    CMX36001->setChecked(true);
    setSetting(EdlFormat, EdlMaker::layoutName(EdlLayout::Cmx3600));
}

void Tedlf::MarkersEDL1Click()
{
    MarkersEDL1->setChecked(true);
    setSetting(EdlFormat, EdlMaker::layoutName(EdlLayout::Markers));
}

void Tedlf::OneEDLPerCamera1Click()
{
    if (SettingsFile)
        SettingsFile->SetBool(EdlPerCamera, OneEDLPerCamera1->isChecked());
}

void Tedlf::GPO8Click()
{
    GPO8->setChecked(!GPO8->isChecked());
    if (SettingsFile)
        SettingsFile->SetBool(Gpo8, GPO8->isChecked());
}

void Tedlf::About1Click()
{
    DlgMessageEx(this, dtDefault,
                 QStringLiteral("Corvane %1\nLive edit logger for multi-camera productions.").arg(QStringLiteral(CORVANE_VERSION)),
                 QStringLiteral("About Corvane"));
}

// ---------------------------------------------------------------------------------------------
// Camera table

void Tedlf::cameragridExit()
{
    if (!SettingsFile)
        return;
    // All 32 values, changed or not, in one write of the settings file.
    QList<QPair<QString, QString>> values;
    cameraTable().write([&values](const QString &key, const QString &value) { values.append({key, value}); });
    SettingsFile->settingsStore().writeStrings(Current, values);
}

void Tedlf::cameragridTopLeftChanged()
{
    // The grid never scrolls sideways (an edited cell's text is no reason to move the columns);
    // it scrolls down only to reach cameras the window is too low to show.
    cameragrid->horizontalScrollBar()->setValue(0);
}

// ---------------------------------------------------------------------------------------------
// Function keys

void Tedlf::F2MouseDown(QPushButton *key, Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        functionKeyComment(int(std::find(m_functionKeys.begin(), m_functionKeys.end(), key) - m_functionKeys.begin()) + 2);
        return;
    }
    const QString name = key->objectName();
    QString caption;
    DlgStringEntry(this, dtDefault, name + QStringLiteral(" Comment"), QStringLiteral("Function Key Comment"),
                   key->text(), caption);
    key->setText(caption);
    layoutFunctionKeys();
    // "k" + the button's name is the "kf<n>" key the captions are read from at start-up.
    setSetting(QStringLiteral("k") + name, caption);
}

void Tedlf::functionKeyComment(int number)
{
    // Rows still on their way to the view come first: the marked row is then the one on screen.
    CaptureList &list = changeList();
    const int row = m_follower->markedRow();
    if (row >= 0 && row < list.count())
        list.setComment(row, m_functionKeys[static_cast<size_t>(number - 2)]->text());
}

void Tedlf::SCF2Click()
{
    functionKeyComment(2);
}

void Tedlf::scf3Click()
{
    functionKeyComment(3);
}

void Tedlf::scf4Click()
{
    functionKeyComment(4);
}

void Tedlf::SCF5click()
{
    functionKeyComment(5);
}

void Tedlf::F61Click()
{
    functionKeyComment(6);
}

void Tedlf::F71Click()
{
    functionKeyComment(7);
}

void Tedlf::F81Click()
{
    functionKeyComment(8);
}

void Tedlf::F91Click()
{
    functionKeyComment(9);
}

// ---------------------------------------------------------------------------------------------
// Help, devices, desktops

void Tedlf::OpenDocument(const QString &fileName)
{
    const QString path = AppPaths::shippedFile(fileName);
    const QString fullName = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        DlgMessage(fullName + QStringLiteral("  Not Found"));
        return;
    }
    // With nothing to open it, the operator is told where the file is, to open it some other way
    // (another computer, a program installed later). What a program that did start then does
    // with the file is its own affair.
    if (!DocumentViewer::available(path) || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        DlgMessage(fullName + QStringLiteral("\nNo program on this computer opens this file. Install one (for the "
                                             "manuals, a PDF viewer) or open the file from that folder yourself."));
}

void Tedlf::CorvaneManual1Click()
{
    OpenDocument(EnglishManual);
}

void Tedlf::French1Click()
{
    OpenDocument(FrenchManual);
}

void Tedlf::Manual1Click()
{
    OpenDocument(InterfaceManual);
}

void Tedlf::OrvexNameDriver1Click()
{
    OpenDocument(DriverManual);
}

void Tedlf::OnlineSupport1Click()
{
    const QString text = QStringLiteral("Online Support is only available by prior agreement\nTelephone ")
                         + SupportTelephone;
    if (!ask(text, QStringLiteral("OnLine Support")))
        return;
    OpenDocument(SupportProgram);
}

void Tedlf::kusbClick()
{
    m_devices->ShowHide();
}

void Tedlf::desktop1Click()
{
    if (SettingsFile)
        SettingsFile->ShowDesktopSetup();
}
