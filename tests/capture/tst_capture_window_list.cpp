// The capture window's list as the operator works on it while rows arrive: device events and
// the GPO8 trigger, deleting, clearing, comments, following new rows, sorting, the selection.

#include "CaptureWindowTest.h"

class TestCaptureWindowList : public CaptureWindowTest {
    Q_OBJECT

private slots:
    // --- Capture list --------------------------------------------------------------------------

    void gpo8Option_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<bool>("trigger");
        QTest::newRow("option off: camera 8 is a row") << false << "0080" << false;
        QTest::newRow("option on: camera 8 alone") << true << "0080" << true;
        QTest::newRow("option on: camera 8 with others") << true << "0181" << true;
        QTest::newRow("option on: other cameras") << true << "0101" << false;
    }

    void gpo8Option()
    {
        QFETCH(bool, option);
        QFETCH(QString, camera);
        QFETCH(bool, trigger);
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"GPO8", option ? "1" : "0"}, {"edlpath", folder}});
        Tedlf &w = open();
        addShortShow(w);

        w.AddGpoEvent(QStringLiteral("10:00:20:00"), QStringLiteral("10:00:20:00"), camera);
        // A trigger runs once control is back in the event loop, never inside the device's drain.
        QCOMPARE(w.gpo8TriggerWaiting(), trigger);
        QTRY_VERIFY(!w.gpo8TriggerWaiting());
        const QString file = QDir(folder).filePath(QStringLiteral("show_81123-1430_05.edl"));
        if (!trigger) {
            QCOMPARE(w.captureList().count(), 5);
            QCOMPARE(w.captureList().rowTexts(4), Row({"0005", camera, "10:00:20:00", "10:00:20:00", ""}));
            QVERIFY(!QFile::exists(file));
            return;
        }
        // Made and saved without a dialog, then cleared; the trigger itself is no row anywhere.
        QCOMPARE(shown().size(), 0);
        QCOMPARE(w.captureList().count(), 0);
        QCOMPARE(TestFiles::read(file), crlf(shortShowEdl(QStringLiteral("show"))));
        QCOMPARE(memoLines(w), shortShowEdl(QStringLiteral("show")));
        QCOMPARE(w.windowTitle(), QStringLiteral("show_81123-1430_05"));
        QCOMPARE(stored(QStringLiteral("edlpath")), QDir::toNativeSeparators(folder) + QDir::separator());
        QCOMPARE(m_errors, QStringList());
    }

    void gpo8TriggerOnAnEmptyListDoesNothing()
    {
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"GPO8", "1"}, {"edlpath", folder}});
        Tedlf &w = open();
        w.AddGpoEvent(QStringLiteral("10:00:20:00"), QStringLiteral("10:00:20:00"), QStringLiteral("0080"));
        QCOMPARE(w.captureList().count(), 0);
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        QVERIFY(w.Memo1->toPlainText().isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("edlf"));
    }

    void gpo8TriggerClearsOnlyAfterTheFileIsWritten_data()
    {
        QTest::addColumn<QString>("answer"); // to the replace question; "fail": the write fails
        QTest::addColumn<bool>("cleared");
        QTest::newRow("replacement declined") << "cancel" << false;
        QTest::newRow("replacement accepted") << "ok" << true;
        QTest::newRow("write fails") << "fail" << false;
    }

    void gpo8TriggerClearsOnlyAfterTheFileIsWritten()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("show_81123-1430_05.edl"));
        if (answer == QLatin1String("fail"))
            QVERIFY(QDir().mkpath(file)); // a folder where the file should go: the write fails
        else
            QVERIFY(TestFiles::write(file, "old\r\n"));
        presetCurrent({{"GPO8", "1"}, {"edlpath", folder}});
        Tedlf &w = open();
        addShortShow(w);
        const Rows before = rowsOf(w.captureList());

        m_dialogs->then(answer == QLatin1String("cancel") ? DialogScript::cancel() : DialogScript::ok());
        w.AddGpoEvent(QStringLiteral("10:00:20:00"), QStringLiteral("10:00:20:00"), QStringLiteral("0080"));
        QTRY_VERIFY(!w.gpo8TriggerWaiting());
        // A failed write is told to the operator.
        QCOMPARE(m_errors.size(), answer == QLatin1String("fail") ? 1 : 0);
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown()[0].kind, QStringLiteral("query"));
        QCOMPARE(shown()[0].text, QStringLiteral("show_81123-1430_05.edl Exists Replace ?"));
        QCOMPARE(shown()[0].caption, QStringLiteral("Replace"));

        if (cleared) {
            QCOMPARE(w.captureList().count(), 0);
            QCOMPARE(TestFiles::read(file), crlf(shortShowEdl(QStringLiteral("show"))));
        } else {
            // The rows as they were.
            QCOMPARE(rowsOf(w.captureList()), before);
            if (answer == QLatin1String("cancel"))
                QCOMPARE(TestFiles::read(file), QByteArray("old\r\n"));
        }
    }

    void eventsDuringTheReplaceQuestionAreKept()
    {
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("show_81123-1430_05.edl"));
        QVERIFY(TestFiles::write(file, "old\r\n"));
        presetCurrent({{"GPO8", "1"}, {"edlpath", folder}});
        Tedlf &w = open();
        addShortShow(w);

        // While the question is open the device goes on: a row (a trigger meanwhile waits until
        // this make-and-save has ended: tst_capture_safety).
        m_dialogs->then(DialogScript::during(
            [&w] { w.AddGpoEvent(QStringLiteral("10:00:30:00"), QStringLiteral("10:00:30:00"), QStringLiteral("0004")); },
            DialogScript::ok()));
        w.AddGpoEvent(QStringLiteral("10:00:20:00"), QStringLiteral("10:00:20:00"), QStringLiteral("0080"));
        QTRY_VERIFY(!w.gpo8TriggerWaiting());

        QCOMPARE(shown().size(), 1);
        QCOMPARE(TestFiles::read(file), crlf(shortShowEdl(QStringLiteral("show"))));
        QCOMPARE(rowsOf(w.captureList()), Rows({eventRow("0005", "0004", "10:00:30:00")}));
    }

    void aBurstOfEventsReachesTheViewAsOneInsertion()
    {
        Tedlf &w = openShown();
        QSignalSpy inserted(&w.captureList(), &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 50; ++i)
            w.AddGpoEvent(QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00"), QStringLiteral("0001"));
        QCOMPARE(w.captureList().count(), 50);
        QTRY_COMPARE(w.List1->model()->rowCount(), 50);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(w.captureList().text(49, CaptureList::ItemColumn), QStringLiteral("0050"));
    }

    void aChangeWhileRowsArriveIsCompleteAtOnce()
    {
        // What the list's observer (the capture journal) is told, with the groups it closes.
        struct Recorder : CaptureListObserver {
            QStringList seen;
            void rowAppended(const CaptureList &, int row) override { seen << QStringLiteral("A%1").arg(row); }
            void commentSet(const CaptureList &, int row) override { seen << QStringLiteral("C%1").arg(row); }
            void rowsDeleted(const QList<int> &) override { seen << QStringLiteral("D"); }
            void cleared() override { seen << QStringLiteral("X"); }
            void sorted(int) override { seen << QStringLiteral("S"); }
            void changesDone() override { seen << QStringLiteral("|"); }
        } recorder;
        Tedlf &w = openShown();
        w.captureList().setObserver(&recorder);
        w.AddGpoEvent(QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00"), QStringLiteral("0001"));
        w.AddGpoEvent(QStringLiteral("10:00:01:00"), QStringLiteral("10:00:01:00"), QStringLiteral("0002"));
        w.SetLastComment(QStringLiteral("Keep"));
        // The comment is shown at once, so its group is closed at once, after the rows before it.
        QCOMPARE(recorder.seen, QStringList({"A0", "A1", "|", "C1", "|"}));
        QCOMPARE(w.List1->model()->rowCount(), 2);
        w.captureList().setObserver(nullptr);
    }

    void addGpoEventRefusesAStateThatIsNotHexadecimal()
    {
        Tedlf &w = open();
        addEvents(w, {{"10:00:00:00", "0001"}});
        try {
            w.AddGpoEvent(QStringLiteral("10:00:01:00"), QStringLiteral("10:00:01:00"), QStringLiteral("00G1"));
            QFAIL("no error");
        } catch (const CorvaneError &e) {
            QCOMPARE(e.message(), QStringLiteral("'$00G1' is not a valid integer value"));
        }
        QCOMPARE(w.captureList().count(), 1);
    }

    void deleteRemovesExactlyTheSelectedRows_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("itemsLeft");
        QTest::newRow("nothing selected") << QList<int>() << QStringList({"0001", "0002", "0003", "0004", "0005", "0006", "0007"});
        QTest::newRow("rows 3 to 5") << QList<int>{3, 4, 5} << QStringList({"0001", "0002", "0003", "0007"});
        QTest::newRow("rows 1 and 4") << QList<int>{1, 4} << QStringList({"0001", "0003", "0004", "0006", "0007"});
        QTest::newRow("first and last") << QList<int>{0, 6} << QStringList({"0002", "0003", "0004", "0005", "0006"});
    }

    void deleteRemovesExactlyTheSelectedRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, itemsLeft);
        Tedlf &w = openShown();
        for (int i = 0; i < 7; ++i)
            w.AddGpoEvent(QStringLiteral("10:00:0%1:00").arg(i), QStringLiteral("10:00:0%1:00").arg(i), QStringLiteral("0001"));
        w.captureList().announcePendingRows();
        select(w, selected);
        QTest::mouseClick(w.kdelete, Qt::LeftButton);
        QCOMPARE(column(w.captureList(), CaptureList::ItemColumn), itemsLeft);
        QCOMPARE(shown().size(), 0);
        QCOMPARE(m_errors, QStringList());
    }

    void clearingTheList_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("Delete All never asks") << "kdeleteall" << 3 << "" << false << 0;
        QTest::newRow("Clear GPO, OK") << "cleargpo" << 3 << "ok" << true << 0;
        QTest::newRow("Clear GPO, Cancel") << "cleargpo" << 3 << "cancel" << true << 3;
        QTest::newRow("Clear GPO on an empty list") << "cleargpo" << 0 << "" << false << 0;
    }

    void clearingTheList()
    {
        QFETCH(QString, how);
        QFETCH(int, rows);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(int, rowsLeft);
        Tedlf &w = openShown();
        for (int i = 0; i < rows; ++i)
            w.AddGpoEvent(QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00"), QStringLiteral("0001"));
        if (answer == QLatin1String("ok"))
            m_dialogs->then(DialogScript::ok());
        else if (answer == QLatin1String("cancel"))
            m_dialogs->then(DialogScript::cancel());
        if (how == QLatin1String("kdeleteall"))
            QTest::mouseClick(w.kdeleteall, Qt::LeftButton);
        else
            QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(w.captureList().count(), rowsLeft);
        QCOMPARE(shown().size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(shown()[0].text, QStringLiteral("Erase GPO Capture List?"));
            QCOMPARE(shown()[0].caption, QStringLiteral("Clear List"));
        }
    }

    void commentChangesTheFirstSelectedRow_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("answer"); // empty: the entry is cancelled
        QTest::addColumn<QString>("offered"); // the entry's default
        QTest::addColumn<QStringList>("comments");
        QTest::newRow("button, one row") << QList<int>{1} << "Wide, slow" << "" << QStringList({"", "Wide, slow", "old"});
        QTest::newRow("button, two rows") << QList<int>{2, 1} << "Keep" << "" << QStringList({"", "Keep", "old"});
        QTest::newRow("button, cancelled") << QList<int>{2} << "" << "old" << QStringList({"", "", "old"});
        QTest::newRow("button, replaced") << QList<int>{2} << "new" << "old" << QStringList({"", "", "new"});
        QTest::newRow("button, nothing selected") << QList<int>() << "x" << "" << QStringList({"", "", "old"});
        QTest::newRow("too long") << QList<int>{0} << QString(300, QLatin1Char('c')) << ""
                                  << QStringList({QString(255, QLatin1Char('c')), "", "old"});
    }

    void commentChangesTheFirstSelectedRow()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, answer);
        QFETCH(QString, offered);
        QFETCH(QStringList, comments);
        Tedlf &w = openShown();
        addEvents(w, {{"10:00:00:00", "0001"}, {"10:00:01:00", "0006"}, {"10:00:02:00", "8004"}});
        w.SetLastComment(QStringLiteral("old"));
        select(w, selected);
        m_dialogs->then(answer.isEmpty() ? DialogScript::cancelEntry() : DialogScript::enter(answer));
        // The dialog names the row it is for.
        const QStringList rowsTold = {QStringLiteral("Item 0001 at 10:00:00:00, camera 1"),
                                      QStringLiteral("Item 0002 at 10:00:01:00, cameras 2, 3"),
                                      QStringLiteral("Item 0003 at 10:00:02:00, cameras 3, 16")};

        QTest::mouseClick(w.Kcomment, Qt::LeftButton);

        QCOMPARE(column(w.captureList(), CaptureList::CommentColumn), comments);
        if (selected.isEmpty()) {
            QCOMPARE(shown().size(), 0);
        } else {
            QCOMPARE(shown().size(), 1);
            QCOMPARE(shown()[0].caption, QStringLiteral("Title Details"));
            QCOMPARE(shown()[0].text, QStringLiteral("Update Comment\n") + rowsTold[sorted(selected).first()]);
            QCOMPARE(shown()[0].value, offered);
            QCOMPARE(w.selectedRows(), sorted(selected));
        }
    }

    // A click with another button than the left one selects the row under the pointer, alone,
    // and comments it; on empty space the selection stays and decides, and with nothing selected
    // nothing happens.
    void rightClickCommentsTheRowUnderThePointer_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("clicked"); // -1: the empty space below the rows
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("commented"); // -1: no dialog
        QTest::newRow("another row selected") << QList<int>{4} << 7 << Qt::RightButton << 7;
        QTest::newRow("nothing selected") << QList<int>() << 2 << Qt::RightButton << 2;
        QTest::newRow("the selected row") << QList<int>{5} << 5 << Qt::RightButton << 5;
        QTest::newRow("inside a selection of several") << QList<int>{1, 2, 3} << 3 << Qt::RightButton << 3;
        QTest::newRow("middle button") << QList<int>{0} << 6 << Qt::MiddleButton << 6;
        QTest::newRow("empty space, a row selected") << QList<int>{4} << -1 << Qt::RightButton << 4;
        QTest::newRow("empty space, nothing selected") << QList<int>() << -1 << Qt::RightButton << -1;
    }

    void rightClickCommentsTheRowUnderThePointer()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, clicked);
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, commented);
        Tedlf &w = openShown();
        QStringList before;
        for (int i = 0; i < 8; ++i) {
            const QString tc = QStringLiteral("10:00:0%1:00").arg(i);
            w.AddGpoEvent(tc, tc, QStringLiteral("0001"));
            before << QStringLiteral("c%1").arg(i);
        }
        w.captureList().announcePendingRows();
        for (int i = 0; i < 8; ++i)
            w.captureList().setComment(i, before[i]);
        select(w, selected);
        m_dialogs->then(DialogScript::enter(QStringLiteral("Wide")));

        const QRect rows = w.List1->visualRect(w.captureList().index(7, CaptureList::CameraColumn));
        QVERIFY(rows.bottom() + 20 < w.List1->viewport()->height()); // there is empty space below
        const QPoint at = clicked >= 0 ? w.List1->visualRect(w.captureList().index(clicked, CaptureList::CameraColumn)).center()
                                       : QPoint(rows.center().x(), rows.bottom() + 10);
        QTest::mouseClick(w.List1->viewport(), button, {}, at);

        QStringList expected = before;
        if (commented >= 0)
            expected[commented] = QStringLiteral("Wide");
        QCOMPARE(column(w.captureList(), CaptureList::CommentColumn), expected);
        if (commented < 0) {
            QCOMPARE(shown().size(), 0);
            QCOMPARE(w.selectedRows(), QList<int>());
        } else {
            QCOMPARE(shown().size(), 1);
            QCOMPARE(shown()[0].text, QStringLiteral("Update Comment\nItem 000%1 at 10:00:0%2:00, camera 1").arg(commented + 1).arg(commented));
            QCOMPARE(shown()[0].value, before[commented]); // the comment of the row it is for
            QCOMPARE(w.selectedRows(), clicked >= 0 ? QList<int>{clicked} : sorted(selected));
        }
    }

    // Rows arriving while the view is at its end scroll it: the newest row is always in view.
    // Scrolled up by the operator, the view stays where it is; back at the end, it follows again.
    void theListFollowsNewRowsWhileAtItsEnd()
    {
        Tedlf &w = openShown();
        CaptureList &list = w.captureList();
        auto inView = [&w](int row) {
            return w.List1->viewport()->rect().contains(w.List1->visualRect(w.captureList().index(row, 0)));
        };
        auto arrive = [&w, &list](int n) {
            const QString tc = QStringLiteral("10:%1:00:00").arg(n % 60, 2, 10, QLatin1Char('0'));
            w.AddGpoEvent(tc, tc, QStringLiteral("0001"));
            // Shown by the window's own announcement, as on a show.
            QTRY_COMPARE(list.rowCount(), list.count());
        };
        for (int n = 0; n < 100; ++n) {
            arrive(n);
            QVERIFY2(inView(n), qPrintable(QStringLiteral("row %1 not in view").arg(n)));
        }
        QVERIFY(!inView(0));
        QVERIFY(w.listFollower()->following());

        // The operator drags the scroll bar to the top: the view stays there while rows come.
        w.List1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        QVERIFY(inView(0));
        QVERIFY(!w.listFollower()->following());
        const int top = w.List1->verticalScrollBar()->value();
        for (int n = 100; n < 110; ++n) {
            arrive(n);
            QCOMPARE(w.List1->verticalScrollBar()->value(), top);
            QVERIFY(inView(0));
            QVERIFY(!inView(n));
        }
        // Back at the end: following again.
        w.List1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        QVERIFY(inView(109));
        for (int n = 110; n < 115; ++n) {
            arrive(n);
            QVERIFY(inView(n));
        }
        // A smaller window shows fewer rows, still down to the newest.
        const int rowsShown = w.List1->viewport()->height();
        w.resize(w.width(), w.height() - 100);
        QTRY_VERIFY(w.List1->viewport()->height() < rowsShown);
        QTRY_VERIFY(inView(114));
    }

    // While the operator works in the list (the pointer over it, a row chosen there) rows keep
    // coming but the view stays put and a "Follow" control shows; leaving the list, the End key
    // or the control bring the newest rows back into view.
    void followingPausesWhileTheOperatorWorksInTheList_data()
    {
        QTest::addColumn<QString>("hold");   // "pointer" or "chosen row"
        QTest::addColumn<QString>("resume"); // "leave", "End", "control" or "rest" (pointer only)
        for (const char *hold : {"pointer", "chosen row"}) {
            for (const char *resume : {"leave", "End", "control"})
                QTest::addRow("%s, %s", hold, resume) << hold << resume;
        }
        // A mouse put down over the list while the operator watches the show.
        QTest::addRow("pointer, resting") << "pointer" << "rest";
    }

    void followingPausesWhileTheOperatorWorksInTheList()
    {
        QFETCH(QString, hold);
        QFETCH(QString, resume);
        const bool rest = resume == QLatin1String("rest");
        // Long enough for the rows below to arrive while the pointer holds the list.
        CaptureListFollower::setPointerRestMs(60000);
        const auto restored = qScopeGuard([] { CaptureListFollower::setPointerRestMs(CaptureListFollower::PointerRestMs); });
        Tedlf &w = openShown();
        activate(w);
        CaptureList &list = w.captureList();
        QScrollBar *bar = w.List1->verticalScrollBar();
        auto arrive = [&w, &list](int from, int to) {
            for (int n = from; n < to; ++n) {
                const QString tc = QStringLiteral("10:%1:00:00").arg(n % 60, 2, 10, QLatin1Char('0'));
                w.AddGpoEvent(tc, tc, QStringLiteral("0001"));
            }
            QTRY_COMPARE(list.rowCount(), list.count());
        };
        auto inView = [&w](int row) {
            return w.List1->viewport()->rect().contains(w.List1->visualRect(w.captureList().index(row, 0)));
        };
        arrive(0, 60);
        QVERIFY(inView(59));
        QVERIFY(w.listFollower()->followControl()->isHidden());

        const int chosen = 57;
        if (hold == QLatin1String("pointer")) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(w.List1, &enter);
        } else {
            QTest::mouseClick(w.List1->viewport(), Qt::LeftButton, {},
                              w.List1->visualRect(list.index(chosen, CaptureList::CameraColumn)).center());
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w.List1, &leave); // the row chosen holds the view by itself
            QVERIFY(w.List1->hasFocus());
        }
        QVERIFY(w.listFollower()->paused());
        const int top = bar->value();
        const QModelIndex topRow = w.List1->indexAt(QPoint(5, 5));
        arrive(60, 80);
        QCOMPARE(bar->value(), top);
        QCOMPARE(w.List1->indexAt(QPoint(5, 5)), topRow);
        QVERIFY(!inView(79));
        QVERIFY(w.listFollower()->followControl()->isVisible());
        QVERIFY(w.List1->viewport()->geometry().contains(w.listFollower()->followControl()->geometry()));
        // The keys comment the chosen row while the operator is at it, else the newest one.
        QCOMPARE(w.listFollower()->markedRow(), hold == QLatin1String("pointer") ? 79 : chosen);

        if (rest) {
            // A last move of the pointer, then no more: the rest ends the hold by itself.
            CaptureListFollower::setPointerRestMs(50);
            QTest::mouseMove(w.List1->viewport(), QPoint(20, 20));
            QVERIFY(w.listFollower()->paused());
            QTRY_VERIFY(!w.listFollower()->paused());
        } else if (resume == QLatin1String("leave")) {
            if (hold == QLatin1String("pointer")) {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(w.List1, &leave);
            } else {
                w.Kcomment->setFocus();
            }
        } else if (resume == QLatin1String("End")) {
            w.List1->setFocus();
            QTest::keyClick(w.List1, Qt::Key_End);
        } else {
            QTest::mouseClick(w.listFollower()->followControl(), Qt::LeftButton);
        }
        QVERIFY(!w.listFollower()->paused());
        QVERIFY(inView(79));
        QVERIFY(w.listFollower()->followControl()->isHidden());
        QCOMPARE(w.listFollower()->markedRow(), 79);
        if (resume != QLatin1String("leave"))
            QCOMPARE(w.selectedRows(), QList<int>());
        arrive(80, 90);
        QVERIFY(inView(89));
    }

    // A comment dialog holds the view still and keeps to its row, by identity: rows arriving
    // below and a row deleted above while the operator types do not move the comment elsewhere.
    void theCommentDialogKeepsToItsRow()
    {
        Tedlf &w = openShown();
        CaptureList &list = w.captureList();
        for (int n = 0; n < 60; ++n) {
            const QString tc = QStringLiteral("10:%1:00:00").arg(n, 2, 10, QLatin1Char('0'));
            w.AddGpoEvent(tc, tc, QStringLiteral("0001"));
        }
        list.announcePendingRows();
        const int chosen = 55;
        const QString item = list.text(chosen, CaptureList::ItemColumn);
        int viewDuring = -1;
        bool controlDuring = false;
        m_dialogs->then(DialogScript::during(
            [&] {
                const int top = w.List1->verticalScrollBar()->value();
                for (int n = 0; n < 20; ++n)
                    w.AddGpoEvent(QStringLiteral("11:00:00:00"), QStringLiteral("11:00:00:00"), QStringLiteral("0002"));
                list.announcePendingRows();
                list.deleteRows({0});
                viewDuring = w.List1->verticalScrollBar()->value() - top;
                controlDuring = w.listFollower()->followControl()->isVisible();
            },
            DialogScript::enter(QStringLiteral("Wide"))));
        QTest::mouseClick(w.List1->viewport(), Qt::RightButton, {},
                          w.List1->visualRect(list.index(chosen, CaptureList::CameraColumn)).center());
        QCOMPARE(shown().size(), 1);
        QVERIFY(shown()[0].text.endsWith(QStringLiteral("Item ") + item + QStringLiteral(" at 10:55:00:00, camera 1")));
        QVERIFY(viewDuring <= 0); // the deleted row above may move it up by one row, never down
        QVERIFY(controlDuring);
        QStringList commented;
        for (int row = 0; row < list.count(); ++row) {
            if (!list.text(row, CaptureList::CommentColumn).isEmpty())
                commented << list.text(row, CaptureList::ItemColumn) + QLatin1Char('=') + list.text(row, CaptureList::CommentColumn);
        }
        QCOMPARE(commented, QStringList{item + QStringLiteral("=Wide")});
    }

    // The row F2 to F9 comment (the last one) is marked: an amber frame and background, not the
    // selection's colour; the mark moves to each new row.
    void theFunctionKeyRowIsMarked()
    {
        Tedlf &w = openShown();
        addEvents(w, {{"10:00:00:00", "0001"}, {"10:00:01:00", "0002"}, {"10:00:02:00", "0003"}});
        QCOMPARE(w.listFollower()->markedRow(), 2);
        // Pixels of a row: on the frame line at its top, and inside its empty comment cell.
        auto pixels = [&w](int row) {
            const QImage image = w.List1->viewport()->grab().toImage();
            const QRect cell = w.List1->visualRect(w.captureList().index(row, CaptureList::CommentColumn));
            const int x = std::min(cell.left() + 40, w.List1->viewport()->width() - 5);
            return std::pair{image.pixelColor(x, cell.top()), image.pixelColor(x, cell.center().y())};
        };
        QCOMPARE(pixels(2).first, CaptureListFollower::MarkFrame);
        QCOMPARE(pixels(2).second, CaptureListFollower::MarkBackground);
        for (int row : {0, 1}) {
            QVERIFY(pixels(row).first != CaptureListFollower::MarkFrame);
            QVERIFY(pixels(row).second != CaptureListFollower::MarkBackground);
        }
        // Selected, the row shows the selection and keeps its frame.
        select(w, {2});
        QCOMPARE(pixels(2).first, CaptureListFollower::MarkFrame);
        QVERIFY(pixels(2).second != CaptureListFollower::MarkBackground);

        addEvents(w, {{"10:00:03:00", "0000"}});
        QCOMPARE(w.listFollower()->markedRow(), 3);
        QCOMPARE(pixels(3).first, CaptureListFollower::MarkFrame);
        QVERIFY(pixels(2).first != CaptureListFollower::MarkFrame);
        // F5 writes to the marked row.
        activate(w);
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(w.captureList().text(3, CaptureList::CommentColumn), WindowSettings::FactoryCaptions[3]);
    }

    void headerClickSortsOnce()
    {
        Tedlf &w = openShown();
        addEvents(w, {{"10:00:03:00", "000B"}, {"10:00:01:00", "0002"}, {"10:00:02:00", "000a"}, {"10:00:00:00", "0001"}});
        QHeaderView *header = w.List1->horizontalHeader();
        const auto clickHeader = [&](int section) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                     header->height() / 2));
        };
        clickHeader(CaptureList::CameraColumn);
        QCOMPARE(column(w.captureList(), CaptureList::CameraColumn), QStringList({"0001", "0002", "000a", "000B"}));
        clickHeader(CaptureList::ReaderColumn);
        QCOMPARE(column(w.captureList(), CaptureList::ItemColumn), QStringList({"0004", "0002", "0003", "0001"}));
        // Sorting is a one-off: later rows go to the end.
        addEvents(w, {{"09:00:00:00", "0001"}});
        QCOMPARE(w.captureList().text(4, CaptureList::ReaderColumn), QStringLiteral("09:00:00:00"));
        QVERIFY(!w.List1->isSortingEnabled());
    }

    void keyReleaseShowsTheSelectionInTheCaption_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("caption");
        QTest::newRow("two rows") << QList<int>{3, 4} << "M3C2";
        QTest::newRow("scattered") << QList<int>{4, 1} << "M1C2";
        QTest::newRow("nothing") << QList<int>() << "invalid";
    }

    void keyReleaseShowsTheSelectionInTheCaption()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, caption);
        Tedlf &w = openShown();
        for (int i = 0; i < 6; ++i)
            w.AddGpoEvent(QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00"), QStringLiteral("0001"));
        w.captureList().announcePendingRows();
        w.List1->setFocus();
        select(w, selected);
        QTest::keyRelease(w.List1, Qt::Key_Shift);
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(QApplication::focusWidget() == w.Kcomment, selected.isEmpty());
    }
};

QTEST_MAIN(TestCaptureWindowList)
#include "tst_capture_window_list.moc"
