#include "EdlTimecode.h"
#include "FrameRate.h"

#include <QTest>

namespace {

EdlTimecode tc(const char *text)
{
    const std::optional<EdlTimecode> parsed = EdlTimecode::parse(QString::fromLatin1(text));
    if (!parsed)
        qFatal("bad timecode in a test: %s", text);
    return *parsed;
}

} // namespace

// Timecode arithmetic of the EDL and timeline layouts: parsing, frame counts at the common rates,
// the step over midnight.
class TestEdlTimecode : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "10:00:04:12" << true;
        QTest::newRow("last moment of a day") << "23:59:59:99" << true;
        QTest::newRow("hours 24") << "24:00:00:00" << false;
        QTest::newRow("minutes 60") << "10:60:00:00" << false;
        QTest::newRow("seconds 60") << "10:00:60:00" << false;
        QTest::newRow("hexadecimal byte") << "1A:00:00:00" << false;
        QTest::newRow("drop-frame separator") << "10:00:00;00" << false;
        QTest::newRow("one digit") << "1:00:00:00" << false;
        QTest::newRow("trailing text") << "10:00:00:00:99" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank around") << " 10:00:00:0" << false;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<EdlTimecode> parsed = EdlTimecode::parse(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(parsed->text(), text);
    }

    void frameCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("one hour at 24") << "01:00:00:00" << 24 << qint64(86400);
        QTest::newRow("one hour at 25") << "01:00:00:00" << 25 << qint64(90000);
        QTest::newRow("one hour at 30") << "01:00:00:00" << 30 << qint64(108000);
        QTest::newRow("10:00:04:12 at 25") << "10:00:04:12" << 25 << qint64(900112);
        QTest::newRow("last frame of the day at 24") << "23:59:59:23" << 24 << qint64(24 * 86400 - 1);
        QTest::newRow("last frame of the day at 25") << "23:59:59:24" << 25 << qint64(25 * 86400 - 1);
        QTest::newRow("last frame of the day at 30") << "23:59:59:29" << 30 << qint64(30 * 86400 - 1);
        QTest::newRow("midnight") << "00:00:00:00" << 30 << qint64(0);
    }

    // Frame counts both ways.
    void frameCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, rate);
        QFETCH(qint64, frames);
        const EdlTimecode time = *EdlTimecode::parse(text);
        QVERIFY(time.fitsRate(rate));
        QCOMPARE(time.frameCount(rate), frames);
        QCOMPARE(EdlTimecode::fromFrameCount(frames, rate), time);
        QCOMPARE(EdlTimecode::fromFrameCount(frames, rate).text(), text);
    }

    void fitsRate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("fits");
        QTest::newRow("frame 23 at 24") << "10:00:00:23" << 24 << true;
        QTest::newRow("frame 24 at 24") << "10:00:00:24" << 24 << false;
        QTest::newRow("frame 24 at 25") << "10:00:00:24" << 25 << true;
        QTest::newRow("frame 25 at 25") << "10:00:00:25" << 25 << false;
        QTest::newRow("frame 29 at 30") << "10:00:00:29" << 30 << true;
        QTest::newRow("rate 0") << "10:00:00:00" << 0 << false;
        QTest::newRow("rate 101") << "10:00:00:00" << 101 << false;
    }

    void fitsRate()
    {
        QFETCH(QString, text);
        QFETCH(int, rate);
        QFETCH(bool, fits);
        QCOMPARE(EdlTimecode::parse(text)->fitsRate(rate), fits);
    }

    void continuing_data()
    {
        QTest::addColumn<QString>("reference"); // as text, may be past 23 hours
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("expected");
        QTest::newRow("later the same day") << "10:00:00:00" << "10:00:05:00" << "10:00:05:00";
        QTest::newRow("same moment") << "10:00:00:00" << "10:00:00:00" << "10:00:00:00";
        QTest::newRow("past midnight") << "23:59:50:00" << "00:00:02:00" << "24:00:02:00";
        QTest::newRow("one frame past midnight") << "23:59:59:24" << "00:00:00:00" << "24:00:00:00";
        QTest::newRow("on the next day") << "24:00:02:00" << "00:10:00:00" << "24:10:00:00";
        QTest::newRow("second midnight") << "47:59:00:00" << "00:01:00:00" << "48:01:00:00";
        // Less than half a day back: the clock went back, not round.
        QTest::newRow("a second back") << "10:00:05:00" << "10:00:04:00" << "10:00:04:00";
        QTest::newRow("almost half a day back") << "22:00:00:00" << "10:00:00:01" << "10:00:00:01";
        QTest::newRow("half a day back counts as forward") << "22:00:00:00" << "10:00:00:00" << "34:00:00:00";
        QTest::newRow("back over midnight on the next day") << "24:00:05:00" << "23:59:59:00" << "23:59:59:00";
    }

    void continuing()
    {
        QFETCH(QString, reference);
        QFETCH(QString, next);
        QFETCH(QString, expected);
        const QStringList fields = reference.split(QLatin1Char(':'));
        const EdlTimecode ref = EdlTimecode::fromFields(fields[0].toInt(), fields[1].toInt(), fields[2].toInt(),
                                                        fields[3].toInt());
        QCOMPARE(EdlTimecode::parse(next)->continuing(ref).text(), expected);
    }

    // A clip across midnight has its true length at every rate.
    void durationAcrossMidnight_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("frames"); // from 23:59:59:20 to 00:00:00:05
        QTest::newRow("24") << 24 << qint64(4 + 5);
        QTest::newRow("25") << 25 << qint64(5 + 5);
        QTest::newRow("30") << 30 << qint64(10 + 5);
    }

    void durationAcrossMidnight()
    {
        QFETCH(int, rate);
        QFETCH(qint64, frames);
        const EdlTimecode in = tc("23:59:59:20");
        const EdlTimecode out = tc("00:00:00:05").continuing(in);
        QCOMPARE(out.text(), QStringLiteral("24:00:00:05"));
        QCOMPARE(EdlTimecode::framesBetween(in, out, rate), frames);
        QVERIFY(in < out);
    }

    void ordering()
    {
        QVERIFY(tc("10:00:00:01") > tc("10:00:00:00"));
        QVERIFY(tc("10:00:01:00") > tc("10:00:00:99"));
        QVERIFY(tc("09:59:59:99") < tc("10:00:00:00"));
        QCOMPARE(tc("10:00:00:00"), EdlTimecode::fromFields(10, 0, 0, 0));
    }
    void frameRateNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // empty: refused
        QTest::addColumn<int>("timebase");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::newRow("23.976") << "23.976" << "23.976" << 24 << 24000 << 1001;
        QTest::newRow("23.98") << "23.98" << "23.976" << 24 << 24000 << 1001;
        QTest::newRow("24") << "24" << "24" << 24 << 24 << 1;
        QTest::newRow("25") << "25" << "25" << 25 << 25 << 1;
        QTest::newRow("29.97") << "29.97" << "29.97" << 30 << 30000 << 1001;
        QTest::newRow("29.97 NDF") << "29.97NDF" << "29.97" << 30 << 30000 << 1001;
        QTest::newRow("29.97 DF") << "29.97DF" << "29.97 DF" << 30 << 30000 << 1001;
        QTest::newRow("29.97 df, blank") << "29.97 df" << "29.97 DF" << 30 << 30000 << 1001;
        QTest::newRow("30") << "30" << "30" << 30 << 30 << 1;
        QTest::newRow("50") << "50" << "50" << 50 << 50 << 1;
        QTest::newRow("59.94 DF") << "59.94DF" << "59.94 DF" << 60 << 60000 << 1001;
        QTest::newRow("60") << "60" << "60" << 60 << 60 << 1;
        QTest::newRow("whole 1") << "1" << "1" << 1 << 1 << 1;
        QTest::newRow("whole 100") << "100" << "100" << 100 << 100 << 1;
        QTest::newRow("0") << "0" << "" << 0 << 0 << 0;
        QTest::newRow("101") << "101" << "" << 0 << 0 << 0;
        QTest::newRow("25 DF") << "25DF" << "" << 0 << 0 << 0;
        QTest::newRow("30 DF") << "30DF" << "" << 0 << 0 << 0;
        QTest::newRow("23.976 DF") << "23.976DF" << "" << 0 << 0 << 0;
        QTest::newRow("other decimal") << "29.5" << "" << 0 << 0 << 0;
        QTest::newRow("sign") << "+25" << "" << 0 << 0 << 0;
        QTest::newRow("empty") << "" << "" << 0 << 0 << 0;
        QTest::newRow("DF alone") << "DF" << "" << 0 << 0 << 0;
    }

    void frameRateNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, timebase);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        const std::optional<FrameRate> rate = FrameRate::parse(text);
        QCOMPARE(rate.has_value(), !name.isEmpty());
        if (!rate)
            return;
        QCOMPARE(rate->name(), name);
        QCOMPARE(rate->timebase(), timebase);
        QCOMPARE(rate->numerator(), numerator);
        QCOMPARE(rate->denominator(), denominator);
        // A name reads back as the same rate, and the picture rate as a fraction too.
        QCOMPARE(FrameRate::parse(rate->name()), rate);
        QCOMPARE(FrameRate::fromRational(numerator, denominator, rate->dropFrame()), rate);
    }

    // Known frame counts of drop-frame timecode: two numbers (four at 59.94) dropped at each minute
    // but every tenth, so that an hour of timecode is an hour of the clock.
    void dropFrameCounts_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("start") << "29.97DF" << "00:00:00;00" << qint64(0);
        QTest::newRow("last of minute 0") << "29.97DF" << "00:00:59;29" << qint64(1799);
        QTest::newRow("first of minute 1") << "29.97DF" << "00:01:00;02" << qint64(1800);
        QTest::newRow("minute 10 keeps 00") << "29.97DF" << "00:10:00;00" << qint64(17982);
        QTest::newRow("one hour") << "29.97DF" << "01:00:00;00" << qint64(107892);
        QTest::newRow("last of the day") << "29.97DF" << "23:59:59;29" << qint64(2589407);
        QTest::newRow("non-drop hour") << "29.97" << "01:00:00:00" << qint64(108000);
        QTest::newRow("59.94 minute 1") << "59.94DF" << "00:01:00;04" << qint64(3600);
        QTest::newRow("59.94 hour") << "59.94DF" << "01:00:00;00" << qint64(215784);
        QTest::newRow("23.976 hour") << "23.976" << "01:00:00:00" << qint64(86400);
    }

    void dropFrameCounts()
    {
        QFETCH(QString, rate);
        QFETCH(QString, text);
        QFETCH(qint64, frames);
        const FrameRate frameRate = *FrameRate::parse(rate);
        const EdlTimecode timecode = frameRate.timecode(frames);
        QCOMPARE(frameRate.text(timecode), text);
        QVERIFY(frameRate.fits(timecode));
        QCOMPARE(frameRate.frameCount(timecode), frames);
    }

    // Every frame of a day at each drop-frame rate: counting and numbering agree, numbers go up by
    // one frame at a time, and no dropped number is ever given.
    void dropFrameRoundTripsEveryFrame_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::newRow("29.97 DF") << "29.97DF";
        QTest::newRow("59.94 DF") << "59.94DF";
    }

    void dropFrameRoundTripsEveryFrame()
    {
        QFETCH(QString, rate);
        const FrameRate frameRate = *FrameRate::parse(rate);
        EdlTimecode before = frameRate.timecode(0);
        for (qint64 frame = 1; frame < frameRate.framesPerDay(); ++frame) {
            const EdlTimecode timecode = frameRate.timecode(frame);
            if (!frameRate.fits(timecode) || frameRate.frameCount(timecode) != frame || !(before < timecode))
                QFAIL(qPrintable(QStringLiteral("frame %1 is %2").arg(frame).arg(frameRate.text(timecode))));
            before = timecode;
        }
        QCOMPARE(frameRate.text(frameRate.timecode(frameRate.framesPerDay())), QStringLiteral("24:00:00;00"));
    }

    void droppedNumbersDoNotFit()
    {
        const FrameRate df = *FrameRate::parse(u"29.97DF");
        QVERIFY(!df.fits(tc("00:01:00:00")));
        QVERIFY(!df.fits(tc("00:01:00:01")));
        QVERIFY(df.fits(tc("00:01:00:02")));
        QVERIFY(df.fits(tc("00:10:00:00")));
        QVERIFY(!df.fits(tc("00:00:00:30")));
        QVERIFY(FrameRate::parse(u"29.97")->fits(tc("00:01:00:00")));
    }
};

QTEST_GUILESS_MAIN(TestEdlTimecode)
#include "tst_edl_timecode.moc"
