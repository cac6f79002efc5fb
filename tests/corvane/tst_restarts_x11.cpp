// The built program started and closed again and again on a real desktop (an X display with the
// openbox window manager): each start puts the capture window exactly where the last one left it,
// in the settings file and on the screen, and the first start fits the screen it gets; starts at
// a larger scale leave the placement of the unscaled one as it was.

#include "IniStore.h"
#include "ProgramCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace {

QString run(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool succeeds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What xwininfo tells of a window: the client area's place and size on the screen.
QRect clientOnScreen(const QString &window)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto value = [&info](const char *label) {
        const QRegularExpression line(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return line.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// The window manager's frame around a window's client area (_NET_FRAME_EXTENTS), in device
// pixels; none before the window manager has framed it.
std::optional<QMargins> frameExtents(const QString &window)
{
    const QString info = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(info);
    if (!match.hasMatch())
        return std::nullopt;
    // Left, right, top, bottom.
    return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(),
                    match.captured(4).toInt());
}

QSize screenSize()
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    const QRegularExpression width(QStringLiteral("Width:\\s+(\\d+)")), height(QStringLiteral("Height:\\s+(\\d+)"));
    return QSize(width.match(info).captured(1).toInt(), height.match(info).captured(1).toInt());
}

} // namespace

class TestRestartsX11 : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The temporary and runtime folder of the programs started: their single-instance lock.
    QTemporaryDir m_runtime;
    QString m_exe;

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("corvane.ini")); }

    // The capture window's placement as the settings file keeps it.
    QRect stored() const
    {
        const IniFile ini(settingsPath());
        auto value = [&ini](const char *suffix) {
            return ini.readString(QStringLiteral("Current"), QStringLiteral("<FORM>edlf") + QLatin1String(suffix), QString())
                .toInt();
        };
        return QRect(value("_FLeft"), value("_FTop"), value("_FWidth"), value("_FHeight"));
    }

    // One start of the program at a scale (QT_SCALE_FACTOR), closed with the window manager's
    // Alt+F4 once the capture window is framed and focused (and looked at by whileShown): the
    // client area on the screen, in device pixels. False when the window never showed or the
    // program did not end well.
    bool startAndClose(const QString &scale, QRect &client,
                       const std::function<void(const QString &window)> &whileShown = {})
    {
        QProcess program;
        program.setWorkingDirectory(QDir::tempPath());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        program.setProcessEnvironment(environment);
        program.start(m_exe, {});
        if (!program.waitForStarted())
            return false;
        // xdotool gives up on its search when a window it looks at goes away meanwhile (the
        // program's windows come and go while it starts): searched again until the window shows.
        QString id;
        (void)QTest::qWaitFor(
            [&] {
                id = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(program.processId()), QStringLiteral("--name"),
                          QStringLiteral("^edlf$")})
                         .section(QLatin1Char('\n'), 0, 0);
                return !id.isEmpty() || program.state() != QProcess::Running;
            },
            20000);
        if (id.isEmpty()) {
            qWarning("the capture window did not show (program %s): %s",
                     program.state() == QProcess::Running ? "running" : "ended",
                     program.readAllStandardError().right(2000).constData());
            program.kill();
            program.waitForFinished();
            return false;
        }
        // Settled once the window manager has framed it and given it the focus.
        if (!QTest::qWaitFor([&id] { return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == id; },
                             10000)) {
            qWarning("the capture window never got the focus");
            program.kill();
            program.waitForFinished();
            return false;
        }
        client = clientOnScreen(id);
        if (whileShown)
            whileShown(id);
        if (!succeeds(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id,
                                                  QStringLiteral("key"), QStringLiteral("alt+F4")})
            || !program.waitForFinished(20000))
            return false;
        return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_runtime.isValid());
        QVERIFY(ProgramCopy::usePrivateRuntime(m_runtime.path()));
        m_exe = ProgramCopy::make(QStringLiteral(CORVANE_EXE), m_dir.path());
        QVERIFY(!m_exe.isEmpty());
    }

    void fiveStartsKeepThePlacement()
    {
        const QRect screen(QPoint(0, 0), screenSize());
        QList<QRect> clients;
        QList<QRect> saved;
        for (int start = 1; start <= 5; ++start) {
            QRect client;
            QStringList iconSizes;
            QVERIFY(startAndClose(QStringLiteral("1"), client, [&iconSizes](const QString &window) {
                // The program's icon, for the window manager and the task bar.
                const QString icon = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
                for (auto it = QRegularExpression(QStringLiteral("Icon \\((\\d+ x \\d+)\\)")).globalMatch(icon); it.hasNext();)
                    iconSizes << it.next().captured(1);
            }));
            clients << client;
            QVERIFY2(iconSizes.contains(QStringLiteral("48 x 48")), qPrintable(iconSizes.join(QStringLiteral(", "))));
            saved << stored();
            qInfo("start %d: client %d,%d %dx%d; corvane.ini %d,%d %dx%d", start, client.x(), client.y(), client.width(),
                  client.height(), saved.last().x(), saved.last().y(), saved.last().width(), saved.last().height());
            // All of it on the screen, the frame the settings file keeps around the client area.
            QVERIFY(screen.contains(saved.last()));
            QVERIFY(saved.last().contains(client));
        }
        for (int start = 1; start < 5; ++start) {
            QCOMPARE(clients.at(start), clients.first());
            QCOMPARE(saved.at(start), saved.first());
        }
    }

    // Runs at 150 %, where the screen is smaller to the window and the window does not fit on it,
    // leave the placement of 100 % as it was: the next start at 100 % looks as before them.
    void startsAtALargerScaleKeepThePlacement()
    {
        QRect before;
        QVERIFY(startAndClose(QStringLiteral("1"), before));
        const QRect savedBefore = stored();
        const QRect screen(QPoint(0, 0), screenSize());
        for (int start = 1; start <= 5; ++start) {
            QRect client;
            // Put with its real frame, the window comes to rest with its title bar on the screen,
            // not above it (put with a frame reported while openbox was still framing it, it
            // stayed cut off).
            QRect outer;
            bool titleOnScreen = false;
            QVERIFY(startAndClose(QStringLiteral("1.5"), client, [&](const QString &window) {
                titleOnScreen = QTest::qWaitFor(
                    [&] {
                        const std::optional<QMargins> frame = frameExtents(window);
                        outer = frame ? clientOnScreen(window).marginsAdded(*frame) : QRect();
                        return frame && outer.top() >= screen.top() && outer.left() >= screen.left();
                    },
                    5000);
            }));
            const QRect saved = stored();
            qInfo("start %d at 150 %%: client %d,%d %dx%d, frame at %d,%d; corvane.ini %d,%d %dx%d", start, client.x(),
                  client.y(), client.width(), client.height(), outer.x(), outer.y(), saved.x(), saved.y(), saved.width(),
                  saved.height());
            QVERIFY(titleOnScreen);
        }
        QRect after;
        QVERIFY(startAndClose(QStringLiteral("1"), after));
        QCOMPARE(stored(), savedBefore);
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestRestartsX11)
#include "tst_restarts_x11.moc"
