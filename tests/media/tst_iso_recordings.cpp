// The recordings fixture (IsoRecordings.h) that timeline tests look frames up with: a made
// recording shows its camera's colour and each frame's index, and a source timecode finds the
// frame of that timecode, at 25 fps and at 29.97 fps, drop frame and non-drop.

#include "IsoRecordings.h"

#include <QTemporaryDir>
#include <QTest>

class TestIsoRecordings : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // Every frame reads back as its camera and its index.
    void everyFrame_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("timecode");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("extension");

        QTest::newRow("camera 1, 25") << 1 << "25" << "09:59:50:00" << 60 << "mov";
        QTest::newRow("camera 2, 29.97 DF") << 2 << "30000/1001" << "10:00:58;00" << 90 << "mov";
        QTest::newRow("camera 3, 29.97 NDF") << 3 << "30000/1001" << "09:59:50:00" << 40 << "mov";
        QTest::newRow("camera 16, FFV1") << 16 << "25" << "09:59:50:00" << 30 << "mkv";
        // Indexes with the highest of the 16 bits set, and every bit between.
        QTest::newRow("camera 9, many frames") << 9 << "25" << "09:00:00:00" << 1100 << "mov";
    }

    void everyFrame()
    {
        QFETCH(int, camera);
        QFETCH(QString, rate);
        QFETCH(QString, timecode);
        QFETCH(int, frames);
        QFETCH(QString, extension);

        const QString path = m_folder.filePath(QStringLiteral("%1.%2").arg(QTest::currentDataTag(), extension));
        QString error;
        QVERIFY2(IsoRecordings::make(path, {camera, rate, timecode, frames, extension}, &error), qPrintable(error));
        const std::optional<QList<IsoRecordings::Frame>> read = IsoRecordings::frames(path, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->size(), frames);
        for (int k = 0; k < frames; ++k) {
            const IsoRecordings::Frame expected{camera, k};
            if (read->at(k) != expected)
                QFAIL(qPrintable(QStringLiteral("frame %1 shows camera %2, index %3")
                                     .arg(k)
                                     .arg(read->at(k).camera)
                                     .arg(read->at(k).index)));
        }
        const std::optional<IsoRecordings::Start> start = IsoRecordings::start(path, &error);
        QVERIFY2(start, qPrintable(error));
        QCOMPARE(start->timecode, timecode);
    }

    // No two cameras look alike: the colour of each reads back as that camera alone.
    void cameraColours()
    {
        for (int camera = 1; camera <= 16; ++camera) {
            const IsoRecordings::Frame frame = IsoRecordings::frameOf(IsoRecordings::framePixels(camera, 0x8001).constData());
            QCOMPARE(frame.camera, camera);
            QCOMPARE(frame.index, 0x8001);
        }
    }

    // A source timecode finds its frame from the recording's own start timecode.
    void frameAtTimecode_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("index"); // -1: the recording has no frame there

        QTest::newRow("25, first frame") << "25" << "09:59:50:00" << 300 << "09:59:50:00" << 0;
        QTest::newRow("25, over the hour") << "25" << "09:59:50:00" << 300 << "10:00:00:07" << 257;
        QTest::newRow("25, last frame") << "25" << "09:59:50:00" << 300 << "10:00:01:24" << 299;
        QTest::newRow("25, after the end") << "25" << "09:59:50:00" << 300 << "10:00:02:00" << -1;
        QTest::newRow("25, before the start") << "25" << "09:59:50:00" << 300 << "09:59:49:24" << -1;
        // 10:00:59;29 then 10:01:00;02: the labels ;00 and ;01 are not frames.
        QTest::newRow("29.97 DF, before the minute") << "30000/1001" << "10:00:58;00" << 90 << "10:00:59;29" << 59;
        QTest::newRow("29.97 DF, over the minute") << "30000/1001" << "10:00:58;00" << 90 << "10:01:00;02" << 60;
        QTest::newRow("29.97 DF, last frame") << "30000/1001" << "10:00:58;00" << 90 << "10:01:01;01" << 89;
        QTest::newRow("29.97 DF, after the end") << "30000/1001" << "10:00:58;00" << 90 << "10:01:01;02" << -1;
        // Non-drop counts every label.
        QTest::newRow("29.97 NDF, over the minute") << "30000/1001" << "10:00:58:00" << 90 << "10:01:00:00" << 60;
        QTest::newRow("29.97 NDF, last frame") << "30000/1001" << "10:00:58:00" << 90 << "10:01:00:29" << 89;
    }

    void frameAtTimecode()
    {
        QFETCH(QString, rate);
        QFETCH(QString, start);
        QFETCH(int, frames);
        QFETCH(QString, source);
        QFETCH(int, index);

        const QString path = m_folder.filePath(QStringLiteral("at_%1_%2.mov").arg(rate.left(2), start.contains(u';') ? QStringLiteral("df") : QStringLiteral("ndf")));
        QString error;
        if (!QFileInfo::exists(path))
            QVERIFY2(IsoRecordings::make(path, {4, rate, start, frames, QStringLiteral("mov")}, &error),
                     qPrintable(error));
        const std::optional<IsoRecordings::Frame> frame = IsoRecordings::frameAt(path, source, &error);
        if (index < 0) {
            QVERIFY(!frame);
            QVERIFY2(error.contains(QStringLiteral("has no frame at ") + source), qPrintable(error));
            return;
        }
        QVERIFY2(frame, qPrintable(error));
        QCOMPARE(frame->camera, 4);
        QCOMPARE(frame->index, index);
    }
};

QTEST_GUILESS_MAIN(TestIsoRecordings)
#include "tst_iso_recordings.moc"
