// The MIDI device window on the RtMidi service, with orvex-sim on the JackServer fixture's JACK
// server: the server really stops under the open devices and starts again (scripts/jack-fixture),
// and the window says so and recovers; Corvane's own ports are never offered nor opened, even
// when "midiio.ini" names one.

#include "AppPaths.h"
#include "DeviceWindow.h"
#include "ErrorReport.h"
#include "IniStore.h"
#include "MidiDevices.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "OrvexSimProcess.h"
#include "RtMidiService.h"
#include "TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Long enough for the fixture's script to stop or start the server and for the watch to look
// twice; the waits end as soon as the window shows what is awaited.
constexpr int ServerWaitMs = 30000;

QStringList items(const QComboBox *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}

} // namespace

class TestDeviceWindowJack : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_server;
    bool m_serverStopped = false;
    std::unique_ptr<RtMidiService> m_service;
    QStringList m_errors;

    QString iniPath() const { return m_dir.filePath(QStringLiteral("midiio.ini")); }

    bool fixture(const char *command)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(QStringLiteral(JACK_FIXTURE), {QLatin1String(command), m_server, QStringLiteral(JACK_FIXTURE_STATE)});
        return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    void remember(const QString &input, const QString &output)
    {
        QVERIFY(TestFiles::write(iniPath(), "[midiio]\r\nmidiin=" + input.toLatin1() + "\r\nmidiout=" + output.toLatin1() + "\r\n"));
    }

private slots:
    void initTestCase()
    {
        m_server = qEnvironmentVariable("JACK_DEFAULT_SERVER");
        QVERIFY2(!m_server.isEmpty(), "run through CTest: the JackServer fixture starts the server");
        QVERIFY(m_dir.isValid());
        AppPaths::setProgramFolder(m_dir.path());
        QVERIFY(TestFiles::write(m_dir.filePath(AppPaths::executableFileName() + QStringLiteral(".def")), "[App]\r\n"));
        setErrorPresenter([this](const QString &message) { m_errors << message; });
        m_service = std::make_unique<RtMidiService>(QStringLiteral("corvane-test"));
    }

    void cleanupTestCase()
    {
        m_service.reset();
        setErrorPresenter({});
        AppPaths::setProgramFolder(QString());
    }

    void init() { m_errors.clear(); }

    // The tests after a test find the server running, whatever happened in it.
    void cleanup()
    {
        if (m_serverStopped) {
            QVERIFY(fixture("start"));
            m_serverStopped = false;
        }
    }

    // The server stops under both open devices: the MIDI system line turns red and says what to
    // do, the revision greys, the devices are waited for. Started again (with the interface
    // under the same name), the line is back to normal, both devices open again by themselves
    // and the interface's new answer makes the revision current again.
    void serverStopsAndStartsAgain()
    {
        const QString simName = QStringLiteral("orvex-sim-window-%1").arg(QCoreApplication::applicationPid());
        auto simulator = std::make_unique<OrvexSimProcess>(QStringList{"--no-mtc"}, simName);
        QTRY_VERIFY(simulator->lines().contains(simulator->readyLine()));
        remember(simulator->inputName(), simulator->outputName());
        Tmidiiof w(*m_service);
        w.StartDevices();
        QVERIFY(w.OpenIn->isChecked());
        QVERIFY(w.OpenOut->isChecked());
        QTRY_VERIFY(w.revisionCurrent());
        QCOMPARE(w.revtext->text(), QStringLiteral("Core 02.10 Build 00.35 HW 01.62"));
        const QString running = QStringLiteral("JACK server \"%1\"").arg(m_server);
        QVERIFY2(w.midiSystem->text().startsWith(QLatin1String("MIDI system: ")) && w.midiSystem->text().contains(running),
                 qPrintable(w.midiSystem->text()));
        const QColor normal = w.midiSystem->palette().color(QPalette::WindowText);
        QVERIFY(normal != Tmidiiof::WarningColor);

        m_serverStopped = true;
        QVERIFY(fixture("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(w.deviceWatch().missing(DeviceWatch::Port::Input) &&
                                     w.deviceWatch().missing(DeviceWatch::Port::Output),
                                 ServerWaitMs);
        const QString stopped = QStringLiteral("the JACK server \"%1\" has stopped. Start it again (for example: jackd -d dummy). ")
                                    .arg(m_server) +
                                Tmidiiof::ReopenWhenBackText;
        QTRY_VERIFY2(w.midiSystem->text().endsWith(stopped), qPrintable(w.midiSystem->text()));
        QCOMPARE(w.midiSystem->palette().color(QPalette::WindowText), Tmidiiof::WarningColor);
        QVERIFY(!w.OpenIn->isChecked() && !w.OpenOut->isChecked());
        QVERIFY(!w.revisionCurrent());
        QCOMPARE(w.revtext->palette().color(QPalette::WindowText), Tmidiiof::StaleRevisionColor);
        QVERIFY(w.Revision->palette().color(QPalette::Window) != QColor(0x00, 0xFF, 0x00));
        // Both ports are told gone, first of the state's lines. A server stopped under load may
        // also have run late cycles first, which the state goes on to count.
        const QString gone = QStringLiteral("MIDI input %1 has gone: waiting for it.\nMIDI output %2 has gone: waiting for it.")
                                 .arg(simulator->inputName(), simulator->outputName());
        QVERIFY2(w.devicestate->text() == gone || w.devicestate->text().startsWith(gone + QStringLiteral("\nMIDI server late: ")),
                 qPrintable(w.devicestate->text()));
        simulator.reset();

        QVERIFY(fixture("start"));
        m_serverStopped = false;
        // The system back before its devices: the line follows the system.
        QTRY_VERIFY_WITH_TIMEOUT(w.midiSystem->text().contains(running) &&
                                     w.midiSystem->palette().color(QPalette::WindowText) == normal,
                                 ServerWaitMs);
        QVERIFY2(w.midiSystem->text().startsWith(QLatin1String("MIDI system: ")), qPrintable(w.midiSystem->text()));
        QVERIFY(w.deviceWatch().anyMissing());
        QVERIFY(!w.revisionCurrent());

        simulator = std::make_unique<OrvexSimProcess>(QStringList{"--no-mtc"}, simName);
        QTRY_VERIFY(simulator->lines().contains(simulator->readyLine()));
        QTRY_VERIFY_WITH_TIMEOUT(w.OpenIn->isChecked() && w.OpenOut->isChecked(), ServerWaitMs);
        QTRY_VERIFY(w.revisionCurrent());
        QCOMPARE(w.revtext->palette().color(QPalette::WindowText), QColor(Qt::black));
        // No port is told gone any more; a count of late server cycles from the stop may stay.
        QVERIFY2(w.devicestate->isHidden() || w.devicestate->text().startsWith(QStringLiteral("MIDI server late: ")),
                 qPrintable(w.devicestate->text()));
        QCOMPARE(m_errors, QStringList());
    }

    // "midiio.ini" names Corvane's own output as the input (as a list that offered it would have
    // remembered): the input stays closed and the window says why, at every start-up, without
    // asking again and again; the lists offer the interface and never Corvane's own ports.
    void rememberedOwnPortIsNoDevice()
    {
        OrvexSimProcess simulator({"--no-mtc"});
        QTRY_VERIFY(simulator.lines().contains(simulator.readyLine()));
        const QString ownOutput = QStringLiteral("corvane-test:out");
        QVERIFY(m_service->ownDevice(ownOutput));
        remember(ownOutput, simulator.outputName());
        Tmidiiof w(*m_service);
        for (int start = 0; start < 2; ++start) {
            w.StartDevices();
            QVERIFY(!w.OpenIn->isChecked());
            QCOMPARE(w.MidiInput1->State(), psClosed);
            QVERIFY(w.OpenOut->isChecked()); // the output remembered is the interface's
            QCOMPARE(w.devicestate->text(), Tmidiiof::OwnPortText.arg(QStringLiteral("input"), ownOutput));
            QVERIFY(!w.devicestate->isHidden());
        }
        // The output is open: Corvane's output port is on the server now, and is not offered.
        for (const QComboBox *list : {w.MidiInputSelect, w.MidiOutputselect}) {
            const QStringList names = items(list);
            for (const QString &name : names)
                QVERIFY2(!m_service->ownDevice(name), qPrintable(names.join(", ")));
        }
        QVERIFY(items(w.MidiInputSelect).contains(simulator.inputName()));

        // The operator picks the interface: it opens, the file remembers it, the line goes.
        w.MidiInputSelect->setCurrentIndex(int(items(w.MidiInputSelect).indexOf(simulator.inputName())));
        w.OpenIn->setChecked(true);
        QCOMPARE(w.MidiInput1->State(), psOpen);
        QVERIFY(w.devicestate->isHidden());
        QCOMPARE(IniFile(iniPath()).readString(QStringLiteral("midiio"), QStringLiteral("midiin"), QString()),
                 simulator.inputName());
        QTRY_VERIFY(w.revisionCurrent());
        QCOMPARE(m_errors, QStringList());
    }
};

QTEST_MAIN(TestDeviceWindowJack)
#include "tst_device_window_jack.moc"
