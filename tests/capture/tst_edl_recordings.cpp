// The recordings of a capture: which cameras have one, with which reel, and the show's first
// timecode that a recording not read starts at.

#include "CaptureFixtures.h"
#include "Cmx3600Writer.h"
#include "EdlRecordings.h"
#include "Errors.h"

#include <QTemporaryDir>
#include <QTest>

using namespace CaptureFixtures;

class TestEdlRecordings : public QObject {
    Q_OBJECT

private slots:
    void showOf_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QStringList>("cameras"); // "<number> <reel>"
        QTest::addColumn<qint64>("startFrame");

        QTest::newRow("one camera") << Rows{eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0000", "10:00:05:00")}
                                    << 25 << QStringList{"1 CAM1"} << qint64(900000);
        // The reader clock, not the generator's; rows before any camera is on are not the show.
        QTest::newRow("dark rows first")
            << Rows{Row{"0001", "0000", "09:00:00:00", "01:00:00:00", ""}, Row{"0002", "0000", "09:00:01:00", "01:00:01:00", ""},
                    Row{"0003", "0006", "09:00:02:10", "01:00:02:10", ""}, Row{"0004", "0000", "09:00:04:00", "01:00:04:00", ""}}
            << 25 << QStringList{"2 CAM2", "3 CAM3"} << qint64(32400 * 25 + 2 * 25 + 10);
        // Every camera ever on, by number, also one on only at the last row.
        QTest::newRow("cameras by number")
            << Rows{eventRow("0001", "8000", "10:00:00:00"), eventRow("0002", "0010", "10:00:01:00"),
                    eventRow("0003", "0001", "10:00:02:00")}
            << 30 << QStringList{"1 CAM1", "5 CAM5", "16 CAM16"} << qint64(36000 * 30);
        QTest::newRow("no camera on") << Rows{eventRow("0001", "0000", "10:00:00:00")} << 25 << QStringList{}
                                      << qint64(0);
        QTest::newRow("empty") << Rows{} << 25 << QStringList{} << qint64(0);
    }

    void showOf()
    {
        QFETCH(Rows, rows);
        QFETCH(int, rate);
        QFETCH(QStringList, cameras);
        QFETCH(qint64, startFrame);
        CaptureList list;
        fill(list, rows);
        const EdlRecordings::Show show = EdlRecordings::showOf(list, standardCameras(), *FrameRate::whole(rate));
        QStringList found;
        for (const RecordingsPattern::Camera &camera : show.cameras)
            found << QStringLiteral("%1 %2").arg(camera.number).arg(camera.reel);
        QCOMPARE(found, cameras);
        QCOMPARE(show.startFrame, startFrame);
    }

    // A recording is named with the camera's reel in the EDLs, also for an unnamed camera and a
    // name two cameras share.
    void reelsOfTheEdl()
    {
        CaptureList list;
        fill(list, {eventRow("0001", "0007", "10:00:00:00")});
        CameraTable cameras;
        cameras.setReelName(1, QStringLiteral("Jib"));
        cameras.setReelName(2, QStringLiteral("jib"));
        const EdlRecordings::Show show = EdlRecordings::showOf(list, cameras, FrameRate());
        const auto reels = Cmx3600Writer::reels(cameras);
        QCOMPARE(show.cameras.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(show.cameras[i].number, i + 1);
            QCOMPARE(show.cameras[i].reel, reels[static_cast<size_t>(i)]);
        }
        QCOMPARE(show.cameras[1].reel, QStringLiteral("JIB_2"));
    }

    void refused_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("message");
        QTest::newRow("frames past the rate") << Rows{eventRow("0001", "0001", "10:00:00:27")} << 25
                                              << "Timecode 10:00:00:27 has more frames than 25 a second";
        QTest::newRow("not a timecode") << Rows{Row{"0001", "0001", "10:00", "10:00:00:00", ""}} << 25
                                        << "Row 1: '10:00' is not a timecode (hh:mm:ss:ff)";
        QTest::newRow("camera state") << Rows{eventRow("0001", "00x1", "10:00:00:00")} << 25 << "00x1";
    }

    void refused()
    {
        QFETCH(Rows, rows);
        QFETCH(int, rate);
        QFETCH(QString, message);
        CaptureList list;
        fill(list, rows);
        try {
            EdlRecordings::resolve(QStringLiteral("{reel}.mov"), list, standardCameras(), *FrameRate::whole(rate));
            QFAIL("not refused");
        } catch (const CorvaneError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // A recording not found starts at the show's first reader timecode at the show's rate.
    void resolvedAtTheShowsStart()
    {
        QTemporaryDir folder;
        CaptureList list;
        fill(list, {Row{"0001", "0000", "09:59:00:00", "00:00:00:00", ""}, Row{"0002", "0002", "10:00:00:12", "00:01:00:12", ""}});
        const QList<Recording> recordings =
            EdlRecordings::resolve(folder.filePath(QStringLiteral("{reel}.mov")), list, standardCameras(), *FrameRate::whole(30));
        QCOMPARE(recordings.size(), 1);
        QCOMPARE(recordings[0].camera, 2);
        QCOMPARE(recordings[0].path, folder.filePath(QStringLiteral("CAM2.mov")));
        QVERIFY(!recordings[0].found);
        QCOMPARE(recordings[0].startText, QStringLiteral("10:00:00:12"));
        QCOMPARE(recordings[0].rate, (MediaRate{30, 1}));
    }
};

QTEST_GUILESS_MAIN(TestEdlRecordings)
#include "tst_edl_recordings.moc"
