// What FFmpeg's libraries read of camera recordings: recordings made by the ffmpeg program at the
// show's rates, and files that are damaged, empty, foreign or missing; the recordings' timecodes
// as frame counts; the recordings pattern and the recordings it resolves to.

#include "IsoRecordings.h"
#include "MediaProbe.h"
#include "Recording.h"
#include "RecordingsPattern.h"
#include "Errors.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

struct Made {
    const char *name;
    IsoRecordings::Plan plan;
};

// The recordings the tests probe, made once per run.
const Made Recordings[] = {
    {"cam1_25.mov", {1, QStringLiteral("25"), QStringLiteral("09:59:50:00"), 50, QStringLiteral("mov")}},
    {"cam2_2997df.mov", {2, QStringLiteral("30000/1001"), QStringLiteral("10:00:58;00"), 90, QStringLiteral("mov")}},
    {"cam3_2997ndf.mov", {3, QStringLiteral("30000/1001"), QStringLiteral("09:59:50:00"), 40, QStringLiteral("mov")}},
    {"cam4_25.mkv", {4, QStringLiteral("25"), QStringLiteral("23:59:59:10"), 30, QStringLiteral("mkv")}},
    {"cam5_23976.mov", {5, QStringLiteral("24000/1001"), QStringLiteral("00:59:59:23"), 24, QStringLiteral("mov")}},
    {"cam6_50.mov", {6, QStringLiteral("50"), QStringLiteral("09:59:59:49"), 20, QStringLiteral("mov")}},
    {"no_timecode.mov", {7, QStringLiteral("25"), QString(), 20, QStringLiteral("mov")}},
};

} // namespace

class TestMediaProbe : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    QString path(const QString &name) const { return m_folder.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QString error;
        for (const Made &made : Recordings)
            QVERIFY2(IsoRecordings::make(path(QLatin1String(made.name)), made.plan, &error), qPrintable(error));
        // No video: sound only.
        QVERIFY2(IsoRecordings::run(IsoRecordings::ffmpegProgram(),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"),
                                     QStringLiteral("0.2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                     path(QStringLiteral("sound_only.mov"))},
                                    QByteArray(), &error),
                 qPrintable(error));
        // MPEG-2 in MXF, as broadcast recorders write: the timecode is the file's.
        QVERIFY2(IsoRecordings::run(IsoRecordings::ffmpegProgram(),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("color=c=blue:s=64x48:r=25"), QStringLiteral("-frames:v"),
                                     QStringLiteral("12"), QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                                     QStringLiteral("-timecode"), QStringLiteral("10:00:00:00"),
                                     path(QStringLiteral("broadcast.mxf"))},
                                    QByteArray(), &error),
                 qPrintable(error));
        // The first part of a recording: its index (written at the end) is gone.
        const QByteArray whole = TestFiles::read(path(QStringLiteral("cam1_25.mov")));
        QVERIFY(whole.size() > 4000);
        QVERIFY(TestFiles::write(path(QStringLiteral("truncated.mov")), whole.left(whole.size() / 2)));
        QVERIFY(TestFiles::write(path(QStringLiteral("notes.mov")), "Camera 2 was the crane.\nNo recording here.\n"));
        QVERIFY(TestFiles::write(path(QStringLiteral("empty.mov")), QByteArray()));
        QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("folder.mov")));
    }

    void probe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("probed");
        QTest::addColumn<qint64>("startFrame");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<bool>("dropFrame");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("warning"); // a part of it; empty: no warning

        const QString none;
        // (9 * 3600 + 59 * 60 + 50) * 25
        QTest::newRow("25 fps, timecode track") << "cam1_25.mov" << true << true << qint64(899750) << "09:59:50:00"
                                                << 25 << 1 << false << qint64(50) << 64 << none;
        // 10 hours of 107,892 frames, then 58 s of 30 frames (no minute begun since 10:00)
        QTest::newRow("29.97 drop frame") << "cam2_2997df.mov" << true << true << qint64(1080660) << "10:00:58;00"
                                          << 30000 << 1001 << true << qint64(90) << 64 << none;
        // (9 * 3600 + 59 * 60 + 50) * 30
        QTest::newRow("29.97 non-drop") << "cam3_2997ndf.mov" << true << true << qint64(1079700) << "09:59:50:00"
                                        << 30000 << 1001 << false << qint64(40) << 64 << none;
        // (23 * 3600 + 59 * 60 + 59) * 25 + 10; the timecode a tag of the file; no frame count
        QTest::newRow("FFV1 in Matroska") << "cam4_25.mkv" << true << true << qint64(2159985) << "23:59:59:10" << 25
                                          << 1 << false << qint64(30) << 64 << none;
        // 3599 * 24 + 23
        QTest::newRow("23.976") << "cam5_23976.mov" << true << true << qint64(86399) << "00:59:59:23" << 24000
                                << 1001 << false << qint64(24) << 64 << none;
        // 35999 * 50 + 49
        QTest::newRow("50 fps") << "cam6_50.mov" << true << true << qint64(1799999) << "09:59:59:49" << 50 << 1
                                << false << qint64(20) << 64 << none;
        QTest::newRow("MPEG-2 in MXF") << "broadcast.mxf" << true << true << qint64(900000) << "10:00:00:00" << 25 << 1
                                       << false << qint64(12) << 64 << none;
        QTest::newRow("no timecode") << "no_timecode.mov" << true << true << qint64(0) << "00:00:00:00" << 25 << 1
                                     << false << qint64(20) << 64 << "has no timecode: taken to start at 00:00:00:00";

        const QString unread = QStringLiteral("cannot be read as a recording");
        QTest::newRow("truncated") << "truncated.mov" << true << false << qint64(0) << "00:00:00:00" << 25 << 1
                                   << false << qint64(0) << 0 << unread;
        QTest::newRow("text") << "notes.mov" << true << false << qint64(0) << "00:00:00:00" << 25 << 1 << false
                              << qint64(0) << 0 << unread;
        QTest::newRow("empty") << "empty.mov" << true << false << qint64(0) << "00:00:00:00" << 25 << 1 << false
                               << qint64(0) << 0 << "cannot be read as a recording (the file is empty)";
        QTest::newRow("sound only") << "sound_only.mov" << true << false << qint64(0) << "00:00:00:00" << 25 << 1
                                    << false << qint64(0) << 0 << "cannot be read as a recording (it has no video)";
        QTest::newRow("folder") << "folder.mov" << false << false << qint64(0) << "00:00:00:00" << 25 << 1 << false
                                << qint64(0) << 0 << "is not a file";
        QTest::newRow("missing") << "CAM9.mov" << false << false << qint64(0) << "00:00:00:00" << 25 << 1 << false
                                 << qint64(0) << 0 << "CAM9.mov not found";
    }

    void probe()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(bool, probed);
        QFETCH(qint64, startFrame);
        QFETCH(QString, startText);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(bool, dropFrame);
        QFETCH(qint64, duration);
        QFETCH(int, width);
        QFETCH(QString, warning);

        const Recording recording = MediaProbe::probe(path(name));
        QCOMPARE(recording.path, path(name));
        QCOMPARE(recording.found, found);
        QCOMPARE(recording.probed, probed);
        QCOMPARE(recording.startFrame, startFrame);
        QCOMPARE(recording.startText, startText);
        QCOMPARE(recording.rate.numerator, numerator);
        QCOMPARE(recording.rate.denominator, denominator);
        QCOMPARE(recording.dropFrame, dropFrame);
        QCOMPARE(recording.duration, duration);
        QCOMPARE(recording.width, width);
        QCOMPARE(recording.height, width == 0 ? 0 : 48);
        if (warning.isEmpty())
            QCOMPARE(recording.warning, QString());
        else
            QVERIFY2(recording.warning.contains(warning), qPrintable(recording.warning));
    }

    // Timecodes as frame counts from 00:00:00:00, both ways.
    void timecodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<qint64>("frames"); // -1: not a timecode at that rate
        QTest::addColumn<bool>("dropFrame");

        QTest::newRow("25, start of day") << "00:00:00:00" << 25 << 1 << qint64(0) << false;
        QTest::newRow("25, last frame of day") << "23:59:59:24" << 25 << 1 << qint64(86400 * 25 - 1) << false;
        QTest::newRow("25, frames past the rate") << "10:00:00:25" << 25 << 1 << qint64(-1) << false;
        QTest::newRow("25, drop frame refused") << "10:00:00;00" << 25 << 1 << qint64(-1) << false;
        QTest::newRow("24 hours refused") << "24:00:00:00" << 25 << 1 << qint64(-1) << false;
        QTest::newRow("blank") << "" << 25 << 1 << qint64(-1) << false;
        QTest::newRow("letters") << "10:0a:00:00" << 25 << 1 << qint64(-1) << false;
        // 29.97 drop frame: minute 1 starts at frame 1800 with the label ;02
        QTest::newRow("DF, minute 1") << "00:01:00;02" << 30000 << 1001 << qint64(1800) << true;
        QTest::newRow("DF, last of minute 0") << "00:00:59;29" << 30000 << 1001 << qint64(1799) << true;
        QTest::newRow("DF, a dropped label") << "00:01:00;00" << 30000 << 1001 << qint64(-1) << true;
        // minute 10 keeps its labels: 10 * 1800 - 9 * 2
        QTest::newRow("DF, minute 10") << "00:10:00;00" << 30000 << 1001 << qint64(17982) << true;
        QTest::newRow("DF, one hour") << "01:00:00;00" << 30000 << 1001 << qint64(107892) << true;
        QTest::newRow("DF, \".\" separator") << "01:00:00.00" << 30000 << 1001 << qint64(107892) << true;
        QTest::newRow("NDF 29.97, one hour") << "01:00:00:00" << 30000 << 1001 << qint64(108000) << false;
        // 59.94 drops four labels a minute
        QTest::newRow("59.94 DF, minute 1") << "00:01:00;04" << 60000 << 1001 << qint64(3600) << true;
        QTest::newRow("59.94 DF, one hour") << "01:00:00;00" << 60000 << 1001 << qint64(215784) << true;
        QTest::newRow("23.976") << "01:00:00:00" << 24000 << 1001 << qint64(86400) << false;
    }

    void timecodes()
    {
        QFETCH(QString, text);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(qint64, frames);
        QFETCH(bool, dropFrame);

        const MediaRate rate{numerator, denominator};
        bool drop = !dropFrame;
        const std::optional<qint64> read = RecordingTimecode::frames(text, rate, &drop);
        if (frames < 0) {
            QVERIFY(!read);
            return;
        }
        QVERIFY(read);
        QCOMPARE(*read, frames);
        QCOMPARE(drop, dropFrame);
        QCOMPARE(RecordingTimecode::text(frames, rate, dropFrame), QString(text).replace(u'.', u';'));
    }

    void timecodeWrapsAtMidnight_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<bool>("dropFrame");
        QTest::addColumn<QString>("text");

        QTest::newRow("25, a day on") << qint64(86400 * 25 + 3) << 25 << false << "00:00:00:03";
        QTest::newRow("25, before the day") << qint64(-1) << 25 << false << "23:59:59:24";
        // a drop-frame day: 24 hours of 107,892 frames
        QTest::newRow("DF, a day on") << qint64(24 * 107892 + 1800) << 30000 << true << "00:01:00;02";
    }

    void timecodeWrapsAtMidnight()
    {
        QFETCH(qint64, frames);
        QFETCH(int, numerator);
        QFETCH(bool, dropFrame);
        QFETCH(QString, text);
        QCOMPARE(RecordingTimecode::text(frames, {numerator, numerator == 25 ? 1 : 1001}, dropFrame), text);
    }

    void rateText_data()
    {
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("timebase");

        QTest::newRow("25") << 25 << 1 << "25" << 25;
        QTest::newRow("29.97") << 30000 << 1001 << "29.97" << 30;
        QTest::newRow("59.94") << 60000 << 1001 << "59.94" << 60;
        QTest::newRow("23.976") << 24000 << 1001 << "23.976" << 24;
        QTest::newRow("12.5") << 25 << 2 << "12.500" << 13;
    }

    void rateText()
    {
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(QString, text);
        QFETCH(int, timebase);
        const MediaRate rate{numerator, denominator};
        QCOMPARE(rate.text(), text);
        QCOMPARE(rate.timebase(), timebase);
    }

    void pattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("problem"); // a part of it; empty: none
        QTest::addColumn<QString>("path");    // for camera 12, reel "CRANE"

        const QString none;
        QTest::newRow("reel") << "/shows/gala/iso/{reel}.mov" << none << "/shows/gala/iso/CRANE.mov";
        QTest::newRow("camera") << "/iso/cam{camera}.mxf" << none << "/iso/cam12.mxf";
        QTest::newRow("both, twice") << "/iso/{camera}/{reel}_{reel}.mov" << none << "/iso/12/CRANE_CRANE.mov";
        QTest::newRow("relative") << "iso/{reel}.mov" << none << "iso/CRANE.mov";
        QTest::newRow("neither") << "/iso/show.mov" << "has neither {reel} nor {camera}" << none;
        QTest::newRow("empty") << "" << "is empty" << none;
        QTest::newRow("blank") << "   " << "is empty" << none;
        QTest::newRow("unknown field") << "/iso/{name}.mov" << "has {name}: only {reel} and {camera}" << none;
        QTest::newRow("unknown beside known") << "/iso/{reel}{date}.mov" << "has {date}" << none;
        QTest::newRow("letter case") << "/iso/{Reel}.mov" << "has {Reel}" << none;
        QTest::newRow("open brace") << "/iso/{reel.mov" << "has {reel.mov" << none;
        QTest::newRow("close brace") << "/iso/reel}.mov" << "closes nothing" << none;
    }

    void pattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, problem);
        QFETCH(QString, path);
        const QString found = RecordingsPattern::problem(pattern);
        if (problem.isEmpty()) {
            QCOMPARE(found, QString());
            QCOMPARE(RecordingsPattern::pathOf(pattern, {12, QStringLiteral("CRANE")}), path);
        } else {
            QVERIFY2(found.contains(problem), qPrintable(found));
            QVERIFY_THROWS_EXCEPTION(CorvaneError,
                                     RecordingsPattern::resolve(pattern, {{1, QStringLiteral("CAM1")}}, 0, {25, 1}));
        }
    }

    // Each camera's recording from the pattern: probed where the file is read, else referenced at
    // the show's start and rate.
    void resolve_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QString>("reel");
        QTest::addColumn<bool>("probed");
        QTest::addColumn<qint64>("startFrame");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<QString>("warning"); // empty: none

        QTest::newRow("found") << 1 << "cam1_25" << true << qint64(899750) << "09:59:50:00" << 25 << QString();
        // The recording's rate wins over the show's.
        QTest::newRow("found, another rate") << 2 << "cam2_2997df" << true << qint64(1080660) << "10:00:58;00"
                                             << 30000 << QString();
        // (10 * 3600) * 25 + 5
        const QString start = QStringLiteral("10:00:00:05");
        QTest::newRow("missing") << 3 << "CAM3" << false << qint64(900005) << start << 25
                                 << "Camera 3 (CAM3): recording %1 missing: referenced with the show's start "
                                    "10:00:00:05 at 25 fps";
        QTest::newRow("unreadable") << 4 << "notes" << false << qint64(900005) << start << 25
                                    << "Camera 4 (notes): %1 cannot be read as a recording (";
        QTest::newRow("a folder") << 5 << "folder" << false << qint64(900005) << start << 25
                                  << "Camera 5 (folder): %1 is not a file: referenced with the show's start "
                                     "10:00:00:05 at 25 fps";
        QTest::newRow("no timecode") << 7 << "no_timecode" << true << qint64(0) << "00:00:00:00" << 25
                                     << "Camera 7 (no_timecode): %1 has no timecode";
    }

    void resolve()
    {
        QFETCH(int, camera);
        QFETCH(QString, reel);
        QFETCH(bool, probed);
        QFETCH(qint64, startFrame);
        QFETCH(QString, startText);
        QFETCH(int, numerator);
        QFETCH(QString, warning);

        const QList<Recording> recordings =
            RecordingsPattern::resolve(m_folder.filePath(QStringLiteral("{reel}.mov")), {{camera, reel}}, 900005, {25, 1});
        QCOMPARE(recordings.size(), 1);
        const Recording &recording = recordings.first();
        const QString path = m_folder.filePath(reel + QStringLiteral(".mov"));
        QCOMPARE(recording.camera, camera);
        QCOMPARE(recording.path, path);
        QCOMPARE(recording.probed, probed);
        QCOMPARE(recording.startFrame, startFrame);
        QCOMPARE(recording.startText, startText);
        QCOMPARE(recording.rate.numerator, numerator);
        if (warning.isEmpty())
            QCOMPARE(recording.warning, QString());
        else
            QVERIFY2(recording.warning.startsWith(warning.arg(QDir::toNativeSeparators(path))),
                     qPrintable(recording.warning));
        if (!probed)
            QVERIFY2(recording.warning.endsWith(QStringLiteral(": referenced with the show's start 10:00:00:05 at 25 fps")),
                     qPrintable(recording.warning));
    }

    // A missing recording on a drop-frame show starts at the show's drop-frame timecode.
    void resolveMissingAtDropFrame()
    {
        const QList<Recording> recordings = RecordingsPattern::resolve(
            m_folder.filePath(QStringLiteral("{reel}.mov")), {{2, QStringLiteral("CAM2")}, {3, QStringLiteral("CAM3")}},
            1800, {30000, 1001}, true);
        QCOMPARE(recordings.size(), 2);
        for (const Recording &recording : recordings) {
            QVERIFY(!recording.found);
            QCOMPARE(recording.startText, QStringLiteral("00:01:00;02"));
            QVERIFY(recording.dropFrame);
            QVERIFY(recording.ntsc());
            QCOMPARE(recording.timebase(), 30);
            QVERIFY2(recording.warning.endsWith(QStringLiteral("show's start 00:01:00;02 at 29.97 fps")),
                     qPrintable(recording.warning));
        }
        QCOMPARE(recordings[0].camera, 2);
        QCOMPARE(recordings[1].camera, 3);
    }
};

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_media_probe.moc"
