// The capture window's tests: a temporary program folder with its settings file, the window on
// recording devices, the real dialogs scripted, a fixed clock; and the short show they capture.
#pragma once

#include "AppPaths.h"
#include "CaptureFixtures.h"
#include "CaptureListFollower.h"
#include "FaultyDisk.h"
#include "Clock.h"
#include "DialogScript.h"
#include "EdlMaker.h"
#include "Errors.h"
#include "ErrorReport.h"
#include "Fcp7XmlWriter.h"
#include "FixedLocale.h"
#include "IniStore.h"
#include "KxSettings.h"
#include "OtioWriter.h"
#include "TestFiles.h"
#include "Timeline.h"
#include "WindowFixture.h"
#include "WorkProgress.h"
#include "CaptureWindow.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace CaptureFixtures;
using WindowSettings::defaultSettings;

using Settings = QList<QPair<QString, QString>>;

namespace CaptureWindowTesting {

// Records what the window asks of the MIDI devices.
class RecordingDevices : public TCaptureDevices {
public:
    QStringList calls;
    void StartDevices() override { calls << QStringLiteral("StartDevices"); }
    void StopDevices() override { calls << QStringLiteral("StopDevices"); }
    void CloseInput() override { calls << QStringLiteral("CloseInput"); }
    void CloseWindow() override { calls << QStringLiteral("CloseWindow"); }
    void ShowHide() override { calls << QStringLiteral("ShowHide"); }
};

// 23 November 2008, 14:30:05: EDL files are proposed as <details>_81123-1430_05, capture files
// as <caption>_8B23.
inline const QDateTime Moment(QDate(2008, 11, 23), QTime(14, 30, 5));

// The title line made at Moment, in the test's fixed locale and zone.
inline QString titleLine(const QString &title)
{
    return QStringLiteral("TITLE:   ") + title + QStringLiteral("  23/11/2008  14:30:05 UTC");
}

inline QByteArray crlf(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// A short show: camera 1 from 0001 to 0003, camera 2 from 0002 to 0004.
struct Event {
    const char *timecode;
    const char *camera;
};
inline constexpr Event ShortShow[] = {{"10:00:00:00", "0001"},
                               {"10:00:05:00", "0003"},
                               {"10:00:09:00", "0002"},
                               {"10:00:12:00", "0000"}};

// The short show in the CMX 3600 layout: one program cut (camera 2 from when it went on), or
// one EDL per camera with its whole ranges.
inline QStringList shortShowCmx(const QString &title)
{
    return {"TITLE: " + title,
            "FCM: NON-DROP FRAME",
            "001  CAM1     V     C        10:00:00:00 10:00:05:00 10:00:00:00 10:00:05:00",
            "* FROM CLIP NAME: CAM1",
            "002  CAM2     V     C        10:00:05:00 10:00:12:00 10:00:05:00 10:00:12:00",
            "* FROM CLIP NAME: CAM2"};
}

inline QStringList shortShowCmxCamera(const QString &title, int camera)
{
    const QString line = camera == 1 ? QStringLiteral("001  CAM1     V     C        10:00:00:00 10:00:09:00 10:00:00:00 10:00:09:00")
                                     : QStringLiteral("001  CAM2     V     C        10:00:05:00 10:00:12:00 10:00:05:00 10:00:12:00");
    return {"TITLE: " + title, "FCM: NON-DROP FRAME", line, QStringLiteral("* FROM CLIP NAME: CAM%1").arg(camera)};
}

inline QStringList shortShowEdl(const QString &title, const QString &reel1 = QStringLiteral("CAM1"))
{
    return {titleLine(title), QStringLiteral("FCM: EBU"),
            QStringLiteral("0001  %1  V         C  10:00:00:00  10:00:09:00  10:00:00:00  10:00:09:00").arg(reel1),
            QStringLiteral("0002  CAM2  V         C  10:00:05:00  10:00:12:00  10:00:05:00  10:00:12:00")};
}


} // namespace CaptureWindowTesting

using namespace CaptureWindowTesting;

// The fixture of each test class: init makes the program folder and the dialog script, cleanup
// closes the window before the settings file goes.
class CaptureWindowTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<ProgramFolder> m_dir;
    std::unique_ptr<Tedlf> m_window;
    std::unique_ptr<DialogScript> m_dialogs;
    RecordingDevices m_devices;
    FixedClock m_clock{Moment};
    QStringList m_errors;

    QString programFile(const QString &name) const { return m_dir->file(name); }
    QString settingsPath() const { return m_dir->settingsPath(); }
    // A value of the current desktop as stored in the settings file.
    QString stored(const QString &key) const
    {
        return IniFile(settingsPath()).readString(QStringLiteral("Current"), key, QStringLiteral("<absent>"));
    }
    void presetCurrent(const Settings &values) { m_dir->presetCurrent(values); }

    Tedlf &open()
    {
        m_window = std::make_unique<Tedlf>();
        m_window->setDevices(&m_devices);
        return *m_window;
    }
    Tedlf &openShown()
    {
        Tedlf &w = open();
        w.show();
        activate(w);
        return w;
    }
    static void activate(Tedlf &w) { activateWindowForKeys(w); }
    void addEvents(Tedlf &w, std::initializer_list<Event> events)
    {
        for (const Event &e : events)
            w.AddGpoEvent(QLatin1String(e.timecode), QLatin1String(e.timecode), QLatin1String(e.camera));
        w.captureList().announcePendingRows();
    }
    void addShortShow(Tedlf &w)
    {
        for (const Event &e : ShortShow)
            w.AddGpoEvent(QLatin1String(e.timecode), QLatin1String(e.timecode), QLatin1String(e.camera));
        w.captureList().announcePendingRows();
    }
    void select(Tedlf &w, const QList<int> &rows)
    {
        QItemSelectionModel *selection = w.List1->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(w.captureList().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList memoLines(Tedlf &w) const
    {
        const QString text = w.Memo1->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    QList<DialogScript::Shown> shown() const { return m_dialogs->shown(); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        setAppClock(&m_clock);
        setErrorPresenter([this](const QString &message) { m_errors << message; });
    }

    void cleanupTestCase()
    {
        setAppClock(nullptr);
        setErrorPresenter({});
    }

    void init()
    {
        m_dir = std::make_unique<ProgramFolder>();
        QVERIFY(m_dir->isValid());
        m_dialogs = std::make_unique<DialogScript>();
        m_devices.calls.clear();
        m_errors.clear();
        m_clock.set(Moment);
    }

    void cleanup()
    {
        m_window.reset();
        m_dir.reset(); // closes the settings file
        m_dialogs.reset();
    }

protected:
    static QList<int> sorted(QList<int> rows)
    {
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};
