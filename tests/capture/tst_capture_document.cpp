// The capture document without a window: its questions answered by a script, device events
// brought in at the exact step of its work where a window would let them in.

#include "CaptureDocument.h"
#include "CaptureFile.h"

#include "CaptureFixtures.h"
#include "Clock.h"
#include "FixedLocale.h"
#include "SettingsKeys.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace CaptureFixtures;

namespace {

// Answers as a script says; every question asked is a failure unless scripted. Work steps run
// the test's hook, as a window's progress bar lets device events in between steps.
class ScriptedSink final : public DocumentSink {
public:
    QHash<QString, QString> settings;
    QString fileChosen;
    QStringList asked; // questions asked, answered with Cancel
    std::function<void(const QString &what)> duringWork;
    QStringList measured; // the work that told how far it was (a step with a total)

    bool ask(const QString &question, const QString &) override
    {
        asked << question;
        return false;
    }
    void tell(const QString &message) override { asked << message; }
    QString enterText(const QString &prompt, const QString &, const QString &current) override
    {
        asked << prompt;
        return current;
    }
    FileChoice chooseFile(const FileRequest &) override { return {fileChosen, QString()}; }
    std::unique_ptr<DocumentWork> startWork(const QString &what) override
    {
        struct Work final : DocumentWork {
            ScriptedSink &sink;
            QString what;
            Work(ScriptedSink &s, QString w) : sink(s), what(std::move(w)) {}
            void step(qint64, qint64 total) override
            {
                if (total > 0)
                    sink.measured << what;
                if (sink.duringWork)
                    sink.duringWork(what);
            }
        };
        return std::make_unique<Work>(*this, what);
    }
    QString title() const override { return m_title; }
    void setTitle(const QString &title) override { m_title = title; }
    void showEdl(const QByteArray &) override {}
    CameraTable cameraTable() const override { return standardCameras(); }
    EdlOptions edlOptions() const override { return {}; }
    QString setting(const QString &key) const override { return settings.value(key); }
    void setSetting(const QString &key, const QString &value) override { settings.insert(key, value); }
    FrameRate frameRate() const override { return FrameRate(); }
    bool busy() const override { return false; }
    void whenDialogCloses(std::function<void()>) override {}

private:
    QString m_title;
};

const QDateTime Moment(QDate(2008, 11, 23), QTime(14, 30, 5));

} // namespace

class TestCaptureDocument : public QObject {
    Q_OBJECT

private slots:
    // Every document here is made at the same moment.
    void init() { setAppClock(&m_clock); }
    void cleanup() { setAppClock(nullptr); }

    // A row the device brings while the EDL is made is not in the EDL: saving that EDL leaves it
    // unsaved, so that a window closed without Exit keeps the journal that holds it.
    void aRowArrivingWhileTheEdlIsMadeStaysUnsaved_data() { arrivals(); }

    void aRowArrivingWhileTheEdlIsMadeStaysUnsaved()
    {
        QFETCH(bool, arrives);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString journal = dir.filePath(QStringLiteral("corvane.journal"));

        ScriptedSink sink;
        sink.settings.insert(SettingsKeys::FileName, QStringLiteral("show"));
        CaptureDocument document(sink);
        document.startJournal(journal);
        QVERIFY(document.journal());
        const char *shortShow[][2] = {{"10:00:00:00", "0001"}, {"10:00:05:00", "0003"},
                                      {"10:00:09:00", "0002"}, {"10:00:12:00", "0000"}};
        for (const auto &event : shortShow)
            document.addGpoEvent(QLatin1String(event[0]), QLatin1String(event[0]), QLatin1String(event[1]), false);

        sink.duringWork = [&](const QString &what) {
            if (arrives && what == QLatin1String("Making the EDL")) {
                document.addGpoEvent(QStringLiteral("10:00:15:00"), QStringLiteral("10:00:15:00"), QStringLiteral("0004"), false);
                sink.duringWork = nullptr;
            }
        };
        document.buildEdl();
        sink.fileChosen = dir.filePath(QStringLiteral("show.edl"));
        QVERIFY(document.saveEdl(true));

        QCOMPARE(TestFiles::read(sink.fileChosen),
                 QByteArray("TITLE:   show  23/11/2008  14:30:05 UTC\r\n"
                            "FCM: EBU\r\n"
                            "0001  CAM1  V         C  10:00:00:00  10:00:09:00  10:00:00:00  10:00:09:00\r\n"
                            "0002  CAM2  V         C  10:00:05:00  10:00:12:00  10:00:05:00  10:00:12:00\r\n"));
        QCOMPARE(document.list().count(), arrives ? 5 : 4);
        QCOMPARE(document.hasUnsavedRows(), arrives);
        document.close();
        QCOMPARE(QFile::exists(journal), arrives);
        QCOMPARE(sink.asked, QStringList());
    }
    // Save GPO shows its progress, and a row the device brings meanwhile (the progress lets
    // device events in) is not in the file: it stays in the list, unsaved.
    void aRowArrivingWhileTheCaptureFileIsSavedStaysUnsaved_data() { arrivals(); }

    void aRowArrivingWhileTheCaptureFileIsSavedStaysUnsaved()
    {
        QFETCH(bool, arrives);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedSink sink;
        CaptureDocument document(sink);
        addShortShot(document);
        const QByteArray before = CaptureFile::encode(document.list());

        int steps = 0;
        sink.duringWork = [&](const QString &what) {
            if (what != QLatin1String("Saving the capture file"))
                return;
            // In the middle of the work: after the encoding began, before the file is written.
            if (++steps == 2 && arrives)
                document.addGpoEvent(QStringLiteral("10:00:09:00"), QStringLiteral("10:00:09:00"), QStringLiteral("0002"), false);
        };
        sink.fileChosen = dir.filePath(QStringLiteral("show.gpo"));
        document.saveGpo();

        QVERIFY(steps >= 3);
        QCOMPARE(TestFiles::read(sink.fileChosen), before);
        QCOMPARE(document.list().count(), arrives ? 3 : 2);
        QCOMPARE(document.hasUnsavedRows(), arrives);
    }

    // Writing a capture file or a timeline tells how far it is (the window's bar fills), as
    // Load and Make do.
    void filesAreWrittenUnderMeasuredProgress_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("work");
        QTest::newRow("Save GPO") << "show.gpo" << "Saving the capture file";
        QTest::newRow("Export Timeline") << "show.otio" << "Exporting the timeline";
    }

    void filesAreWrittenUnderMeasuredProgress()
    {
        QFETCH(QString, file);
        QFETCH(QString, work);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedSink sink;
        CaptureDocument document(sink);
        addShortShot(document);
        sink.fileChosen = dir.filePath(file);
        if (file.endsWith(QLatin1String(".gpo")))
            document.saveGpo();
        else
            document.exportTimeline();
        QVERIFY(QFileInfo(sink.fileChosen).size() > 0);
        QVERIFY2(sink.measured.contains(work), qPrintable(sink.measured.join(QLatin1Char(','))));
    }

private:
    // Camera 1 on for five seconds.
    static void addShortShot(CaptureDocument &document)
    {
        document.addGpoEvent(QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00"), QStringLiteral("0001"), false);
        document.addGpoEvent(QStringLiteral("10:00:05:00"), QStringLiteral("10:00:05:00"), QStringLiteral("0000"), false);
    }

    // Whether a device row arrives while the work runs.
    static void arrivals()
    {
        QTest::addColumn<bool>("arrives");
        QTest::newRow("no row meanwhile") << false;
        QTest::newRow("a row meanwhile") << true;
    }

    FixedClock m_clock{Moment};
};

QTEST_GUILESS_MAIN(TestCaptureDocument)
#include "tst_capture_document.moc"
