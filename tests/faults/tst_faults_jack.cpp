// Faults of the MIDI side, each on a JACK server of its own that the test starts, kills and
// stops: the server dying under an open input port, a sender vanishing in the middle of a
// System Exclusive message, a message larger than every queued buffer, and a flood far above
// the port's capacity. The program's side is the input port on the RtMidi service, drained by
// the device link into a capture list; the other side is the fault-sender process.

#include "FaultFixtures.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

using namespace FaultFixtures;

namespace {

// A capture event of the sender's numbering (camera state n, timecode 10:00:00:00) as hex.
QString captureEventHex(int number)
{
    const std::vector<std::uint8_t> message = EncodeDeviceMessage(
        OrvexMessage::CaptureEvent, {std::uint8_t(number & 0xFF), std::uint8_t(number >> 8 & 0xFF), 0x10, 0, 0, 0});
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(message.data()), qsizetype(message.size())).toHex());
}

} // namespace

class TestFaultsJack : public QObject {
    Q_OBJECT

private:
    int m_servers = 0;
    std::unique_ptr<PrivateJackServer> m_server;

    // Each test's own server, one after the other under the build tree's name: a server that a
    // crashed run left in the JACK registry is taken over by the next run's.
    QString nextServerName()
    {
        ++m_servers;
        return QStringLiteral(FAULT_SERVER);
    }

    QString senderClient(const QString &tag) const
    {
        return QStringLiteral("fault-sender-%1-%2").arg(m_servers).arg(tag);
    }

private slots:
    void initTestCase()
    {
        // Clients neither start a server of their own nor ask D-Bus for the sound card.
        qputenv("JACK_NO_START_SERVER", "1");
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    }

    void init()
    {
        m_server = std::make_unique<PrivateJackServer>(nextServerName());
        QString why;
        QVERIFY2(m_server->start(&why), qPrintable(why));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "jackd:" << m_server->output();
        m_server->stop();
        QVERIFY2(m_server->leftovers().isEmpty(), qPrintable(m_server->leftovers().join(QLatin1Char(' '))));
        QVERIFY2(!m_server->registered(), "the server's entry is still in the JACK registry");
        m_server.reset();
    }

    // The server dies while the input port is open: nothing crashes or hangs, the rows taken so
    // far stay, the port closes, and once a server runs again the port opens and receives.
    void serverKilledWhileInputIsOpen()
    {
        Receiver receiver;
        const QString client = senderClient(QStringLiteral("a"));
        auto sender = std::make_unique<Sender>();
        QCOMPARE(sender->command(QStringLiteral("open ") + client), QStringLiteral("ready"));
        QVERIFY(receiver.open(client + QStringLiteral(":out")));
        QVERIFY(receiver.linkedTo(*sender));
        QCOMPARE(sender->command(QStringLiteral("events 1 3")), QStringLiteral("sent 3"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), range(1, 3), 20000);

        m_server->kill();
        sender->vanish();
        // The program goes on: its event loop runs, and its rows are as they were.
        bool turned = false;
        QTimer::singleShot(0, &receiver.list, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(receiver.numbers(), range(1, 3));

        // Closing may report the server's end; it releases everything all the same.
        try {
            receiver.port.Stop();
            receiver.port.Close();
        } catch (const EMidiInputError &) {
        }
        QCOMPARE(receiver.port.State(), psClosed);
        QCOMPARE(receiver.service.openDeviceCount(), 0);
        QCOMPARE(TMyMidiHdr::instances(), 0);

        QString why;
        QVERIFY2(m_server->start(&why), qPrintable(why));
        sender = std::make_unique<Sender>();
        QCOMPARE(sender->command(QStringLiteral("open ") + client), QStringLiteral("ready"));
        QVERIFY(receiver.open(client + QStringLiteral(":out")));
        QVERIFY(receiver.linkedTo(*sender));
        QCOMPARE(sender->command(QStringLiteral("events 4 2")), QStringLiteral("sent 2"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), range(1, 5), 20000);
        receiver.port.Close();
    }

#if defined(CORVANE_CLI)
    // corvane-cli capture on a server that is stopped and started again: the capture says the
    // device has gone, opens it again once it is back, and goes on capturing with the next row
    // number; SIGTERM then ends it with status 0 (1 when the server was late, and it says so).
    // Ended while the server is down, its status is 1.
    void captureAcrossAServerRestart_data()
    {
        QTest::addColumn<bool>("endWhileDown");
        QTest::newRow("server back, capture goes on") << false;
        QTest::newRow("ended while the server is down") << true;
    }

    void captureAcrossAServerRestart()
    {
        QFETCH(bool, endWhileDown);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("show.gpo"));
        const QString client = senderClient(QStringLiteral("cli"));
        const QString device = client + QStringLiteral(":out");
        auto sender = std::make_unique<Sender>();
        QCOMPARE(sender->command(QStringLiteral("open ") + client), QStringLiteral("ready"));

        QProcess cli;
        QString err;
        connect(&cli, &QProcess::readyReadStandardError, this, [&] { err += QString::fromLocal8Bit(cli.readAllStandardError()); });
        cli.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        cli.start(QStringLiteral(CORVANE_CLI), {QStringLiteral("capture"), QStringLiteral("--in"), device, QStringLiteral("-o"), file});
        QVERIFY(cli.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 20000);
        auto rows = [&file] { return TestFiles::read(file).count('\n'); };
        // Events go out one at a time until one arrives: the connection carries events from the
        // server's next cycle on.
        auto linked = [&](int first) {
            for (int n = first; n < first + 50; ++n) {
                const qsizetype before = rows();
                if (sender->command(QStringLiteral("events %1 1").arg(n)) != QLatin1String("sent 1"))
                    return false;
                if (QTest::qWaitFor([&] { return rows() > before; }, 300))
                    return true;
            }
            return false;
        };
        QVERIFY(linked(100));
        QCOMPARE(sender->command(QStringLiteral("events 200 2")), QStringLiteral("sent 2"));
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(file).contains(",00C9,"), 20000);

        m_server->stop();
        sender->vanish();
        const QString gone = QStringLiteral("MIDI input %1 has gone; waiting for it to come back").arg(device);
        QTRY_VERIFY2_WITH_TIMEOUT(err.contains(gone), qPrintable(err), 20000);
        QCOMPARE(cli.state(), QProcess::Running);

        if (endWhileDown) {
            ::kill(pid_t(cli.processId()), SIGTERM);
            QVERIFY(cli.waitForFinished(20000));
            QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
            QCOMPARE(cli.exitCode(), 1);
            QVERIFY2(err.contains(QStringLiteral("A MIDI device was gone when the capture ended")), qPrintable(err));
            return;
        }

        QString why;
        QVERIFY2(m_server->start(&why), qPrintable(why));
        sender = std::make_unique<Sender>();
        QCOMPARE(sender->command(QStringLiteral("open ") + client), QStringLiteral("ready"));
        QTRY_VERIFY2_WITH_TIMEOUT(err.contains(QStringLiteral("MIDI input %1 is back").arg(device)), qPrintable(err), 20000);
        QVERIFY(linked(300));
        QCOMPARE(sender->command(QStringLiteral("events 400 3")), QStringLiteral("sent 3"));
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(file).contains(",0192,"), 20000);

        ::kill(pid_t(cli.processId()), SIGTERM);
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // A server that was late while the input was open (an xrun as it starts, a busy machine)
        // makes the status 1 and is told; the rows below are checked all the same.
        QVERIFY2(cli.exitCode() == (err.contains(QStringLiteral("MIDI server late: ")) ? 1 : 0), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("lost")), qPrintable(err));

        // One row per event that arrived, numbered on across the restart; the last ones in order.
        const QList<QByteArray> lines = TestFiles::read(file).chopped(2).split('\n');
        for (int n = 0; n < lines.size(); ++n)
            QCOMPARE(lines[n].left(5), QStringLiteral("%1,").arg(n + 1, 4, 10, QLatin1Char('0')).toLatin1());
        QList<QByteArray> last;
        for (const QByteArray &line : lines.mid(lines.size() - 3))
            last << line.mid(5, 4);
        QCOMPARE(last, (QList<QByteArray>{"0190", "0191", "0192"}));
    }
#endif

    void senderVanishesMidMessage_data()
    {
        QTest::addColumn<bool>("otherSenderConnected");
        QTest::newRow("port reopened on the next sender") << false;
        QTest::newRow("another sender connected to the open port") << true;
    }

    // A sender sends the first part of a System Exclusive message (no end mark) and is killed.
    // The rows already taken stay, and what the next sender sends arrives whole, whether the
    // port was reopened on it or it was connected to the open port all along: the part left
    // over neither swallows nor spoils the next message.
    void senderVanishesMidMessage()
    {
        QFETCH(bool, otherSenderConnected);
        Receiver receiver;
        const QString first = senderClient(QStringLiteral("first"));
        auto sender = std::make_unique<Sender>();
        QCOMPARE(sender->command(QStringLiteral("open ") + first), QStringLiteral("ready"));
        QVERIFY(receiver.open(first + QStringLiteral(":out")));
        QVERIFY(receiver.linkedTo(*sender));
        QCOMPARE(sender->command(QStringLiteral("events 1 2")), QStringLiteral("sent 2"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), range(1, 2), 20000);

        const QString second = senderClient(QStringLiteral("second"));
        Sender next;
        QCOMPARE(next.command(QStringLiteral("open ") + second), QStringLiteral("ready"));
        if (otherSenderConnected) {
            QCOMPARE(next.command(QStringLiteral("connect corvane-faults-rx")), QStringLiteral("connected"));
            QVERIFY(receiver.linkedTo(next));
        }

        // The head of capture event 3: header, count and three of the seven packed bytes.
        QCOMPARE(sender->command(QStringLiteral("send ") + captureEventHex(3).left(16)), QStringLiteral("sent"));
        sender->vanish();
        // The server drops a client that vanished once it finds it gone; until then the port
        // that the vanished client was connected to can miss what the other senders send.
        QTRY_VERIFY_WITH_TIMEOUT(!jackOutputListed(first + QStringLiteral(":out")), 20000);

        if (!otherSenderConnected) {
            receiver.port.Close();
            QVERIFY(receiver.open(second + QStringLiteral(":out")));
            QVERIFY(receiver.linkedTo(next));
        }
        QCOMPARE(next.command(QStringLiteral("events 4 3")), QStringLiteral("sent 3"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.list.count(), 5, 20000);
        QCOMPARE(receiver.numbers(), QList<int>({1, 2, 4, 5, 6}));
        receiver.port.Close();
        QCOMPARE(TMyMidiHdr::instances(), 0);
    }

    // A System Exclusive message larger than all the queued buffers together fills every one
    // of them; the rest is lost. The buffers come back, and the port goes on receiving.
    void sysexLargerThanEveryBuffer()
    {
        Receiver receiver;
        receiver.port.setSysexBufferSize(64);
        receiver.port.setSysexBufferCount(4);
        const QString client = senderClient(QStringLiteral("a"));
        Sender sender;
        QCOMPARE(sender.command(QStringLiteral("open ") + client), QStringLiteral("ready"));
        QVERIFY(receiver.open(client + QStringLiteral(":out")));
        QVERIFY(receiver.linkedTo(sender));

        // Capture event 7 stretched to 5,000 bytes by data bytes before its end mark: its
        // first buffer holds the whole event, the other three hold zeros.
        QString huge = captureEventHex(7);
        huge.chop(2);
        huge += QString(2 * (5000 - 1 - huge.size() / 2), QLatin1Char('0')) + QStringLiteral("f7");
        // The message's pieces reach the ring together; once its row is there, all of them
        // have been taken and their buffers queued again.
        QCOMPARE(sender.command(QStringLiteral("send ") + huge), QStringLiteral("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), QList<int>({7}), 20000);
        QCOMPARE(sender.command(QStringLiteral("events 8 1")), QStringLiteral("sent 1"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), QList<int>({7, 8}), 20000);
        QCOMPARE(receiver.overflows, 0);

        // Again: nothing was lost for good.
        QCOMPARE(sender.command(QStringLiteral("send ") + huge), QStringLiteral("sent"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), QList<int>({7, 8, 7}), 20000);
        // As many events at once as there are buffers (one period of the server delivers them
        // together).
        QCOMPARE(sender.command(QStringLiteral("events 9 4")), QStringLiteral("sent 4"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers(), QList<int>({7, 8, 7, 9, 10, 11, 12}), 20000);
        QCOMPARE(TMyMidiHdr::instances(), 4);
        receiver.port.Close();
        QCOMPARE(TMyMidiHdr::instances(), 0);
    }

    // A flood far above the ring's capacity while the program's thread is busy: the ring keeps
    // the first events, dropped ones are counted, and the events kept arrive in order once the
    // thread drains. Then a flood that goes on while the event loop runs: the program stays
    // responsive (a timer keeps firing), and the rows it takes come in the order sent.
    void floodFarAboveCapacity()
    {
        constexpr int Capacity = 8;
        Receiver receiver;
        receiver.port.setCapacity(Capacity);
        receiver.port.setSysexBufferCount(64);
        receiver.port.setSysexBufferSize(64);
        const QString client = senderClient(QStringLiteral("a"));
        Sender sender;
        QCOMPARE(sender.command(QStringLiteral("open ") + client), QStringLiteral("ready"));
        QVERIFY(receiver.open(client + QStringLiteral(":out")));
        QVERIFY(receiver.linkedTo(sender));

        QCOMPARE(sender.commandBlocking(QStringLiteral("events 0 2000")), QStringLiteral("sent 2000"));
        // The first events filled the ring; most of the others found it full (and are counted)
        // or found no buffer left. What arrives comes in the order sent, the first ones first.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.overflows > 0 && receiver.list.count() >= Capacity, 20000);
        QCOMPARE(receiver.numbers().mid(0, Capacity), range(0, Capacity));
        QVERIFY(receiver.list.count() < 2000);
        // The flood is over before the next events are sent: on a busy machine its last events
        // can still be on their way (the server may also have dropped some, told as late cycles),
        // and they would fill the ring again. Over when nothing more has come for a second.
        for (qsizetype seen = -1; seen != receiver.list.count() + qsizetype(receiver.port.LostCount());) {
            seen = receiver.list.count() + qsizetype(receiver.port.LostCount());
            QTest::qWait(1000);
        }

        // The port receives again with the buffers it kept (each event dropped from a full ring
        // took its buffer along); events of the flood still on their way come first.
        QCOMPARE(sender.command(QStringLiteral("events 5000 3")), QStringLiteral("sent 3"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.numbers().mid(receiver.list.count() - 3), range(5000, 3), 20000);
        const QList<int> taken = receiver.numbers();
        for (int i = 1; i < taken.size(); ++i)
            QVERIFY2(taken.at(i) > taken.at(i - 1), qPrintable(QStringLiteral("row %1 after %2").arg(taken.at(i)).arg(taken.at(i - 1))));

        // A flood that lasts until the program has shown it stays responsive: its timer fires
        // again and again while rows keep arriving in between.
        const int before = receiver.list.count();
        int busyTicks = 0; // ticks with new rows since the tick before
        int rowsAtTick = before;
        QTimer timer;
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            if (receiver.list.count() > rowsAtTick)
                ++busyTicks;
            rowsAtTick = receiver.list.count();
        });
        QCOMPARE(sender.command(QStringLiteral("flood 10000")), QStringLiteral("flooding"));
        timer.start();
        QTRY_VERIFY_WITH_TIMEOUT(busyTicks >= 20, 60000);
        timer.stop();
        QVERIFY(sender.command(QStringLiteral("stop")).startsWith(QStringLiteral("stopped ")));
        QCoreApplication::processEvents();
        const QList<int> flood = receiver.numbers().mid(before);
        for (int i = 1; i < flood.size(); ++i)
            QVERIFY2(flood.at(i) > flood.at(i - 1), qPrintable(QStringLiteral("row %1 after %2").arg(flood.at(i)).arg(flood.at(i - 1))));
        receiver.port.Close();
        QCOMPARE(TMyMidiHdr::instances(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFaultsJack)
#include "tst_faults_jack.moc"
