// The capture window's EDL: Make, the camera table it uses, Save EDL and Make&Save (with their
// dialogs, progress and full disks), the EDL Format menu and the timeline export.

#include "CaptureWindowTest.h"
#include "IsoRecordings.h"
#include "RecordingsPanel.h"

#include <QListWidget>
#include <QUrl>

class TestCaptureWindowEdl : public CaptureWindowTest {
    Q_OBJECT

private slots:
    // --- EDL -----------------------------------------------------------------------------------

    void makeFillsTheMemo_data()
    {
        QTest::addColumn<QString>("answer"); // empty: the prompt is cancelled
        QTest::addColumn<QString>("title");
        QTest::newRow("new details") << "concert" << "concert";
        QTest::newRow("prompt cancelled") << "" << "show";
    }

    void makeFillsTheMemo()
    {
        QFETCH(QString, answer);
        QFETCH(QString, title);
        Tedlf &w = openShown();
        addShortShow(w);
        m_dialogs->then(answer.isEmpty() ? DialogScript::cancelEntry() : DialogScript::enter(answer));
        QTest::mouseClick(w.button5, Qt::LeftButton);

        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown()[0].caption, QStringLiteral("Title Details"));
        QCOMPARE(shown()[0].text, QStringLiteral("Enter File Name Details"));
        QCOMPARE(shown()[0].value, QStringLiteral("show"));
        QCOMPARE(memoLines(w), shortShowEdl(title));
        QCOMPARE(w.edlLines(), shortShowEdl(title));
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(stored(QStringLiteral("filename")), title);
        QVERIFY(w.Memo1->isReadOnly());
        QVERIFY(w.Memo1->font().fixedPitch());
    }

    void makeOnAnEmptyListDoesNothing()
    {
        Tedlf &w = openShown();
        addShortShow(w);
        m_dialogs->then(DialogScript::cancelEntry());
        w.MakeEDLClick();
        const QString before = w.Memo1->toPlainText();
        QTest::mouseClick(w.kdeleteall, Qt::LeftButton);
        QTest::mouseClick(w.button5, Qt::LeftButton);
        QCOMPARE(shown().size(), 1); // the first Make only
        QCOMPARE(w.Memo1->toPlainText(), before);
    }

    void aConversionErrorKeepsTheLinesMadeSoFar()
    {
        Tedlf &w = openShown();
        CaptureList &list = w.captureList();
        fill(list, {eventRow("0001", "0001", "10:00:00:00"), eventRow("0002", "0000", "10:00:01:00"),
                    eventRow("0003", "zz", "10:00:02:00", "bad"), eventRow("0004", "0000", "10:00:03:00")});
        m_dialogs->then(DialogScript::cancelEntry());
        QTest::mouseClick(w.button5, Qt::LeftButton);

        QCOMPARE(m_errors, QStringList{"'$zz' is not a valid integer value"});
        QCOMPARE(memoLines(w), QStringList({titleLine(QStringLiteral("show")), QStringLiteral("FCM: EBU"),
                                            QStringLiteral("0001  CAM1  V         C  10:00:00:00  10:00:01:00  10:00:00:00  10:00:01:00")}));
        QCOMPARE(list.count(), 4);
    }

    void cameraGridEditsAreStoredAndUsed()
    {
        Tedlf &w = openShown();
        addShortShow(w);
        QTableWidget *grid = w.cameragrid;
        grid->setFocus();
        grid->setCurrentCell(1, 1);
        grid->editItem(grid->item(1, 1));
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && grid->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Host, wide"));
        // The grid shows what is typed at once: an EDL made now uses it.
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("Host, wide"));
        QCOMPARE(stored(QStringLiteral("reelname1")), QStringLiteral("<absent>"));

        // Clicking a button takes the focus out of the grid: the values are stored first.
        m_dialogs->then(DialogScript::enter(QStringLiteral("late show")));
        QTest::mouseClick(w.button5, Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("reelname1")), QStringLiteral("Host, wide"));
        for (int c = 2; c <= 16; ++c) {
            QCOMPARE(stored(QStringLiteral("reelname%1").arg(c)), QStringLiteral("CAM%1").arg(c));
            QCOMPARE(stored(QStringLiteral("edittype%1").arg(c)), QStringLiteral("V"));
        }
        QCOMPARE(memoLines(w), shortShowEdl(QStringLiteral("late show"), QStringLiteral("Host, wide")));
    }

    // Shorter than its rows (as in a small window), the camera table scrolls down to the camera
    // chosen, with a scroll bar, and back up; its columns never scroll sideways, the edit type
    // whole beside the scroll bar.
    void cameraGridScrollsDownNeverSideways()
    {
        Tedlf &w = openShown();
        QTableWidget *grid = w.cameragrid;
        grid->resize(grid->width(), 120);
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
        grid->setFocus();
        grid->setCurrentCell(15, 2);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), 16);
        QVERIFY(grid->verticalScrollBar()->value() > 0);
        QVERIFY(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(16, 2))));
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
        QCOMPARE(grid->columnAt(0), 0);
        grid->setCurrentCell(1, 2);
        QVERIFY(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(1, 2))));
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(grid->rowAt(0), 0); // the headings
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
    }

    // --- Saving the EDL ------------------------------------------------------------------------

    void saveEdlWritesTheMemo()
    {
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"edlpath", folder}});
        Tedlf &w = openShown();
        addShortShow(w);
        m_dialogs->then(DialogScript::cancelEntry());
        w.MakeEDLClick();
        m_clock.set(Moment.addSecs(60));
        activate(w);

        // Ctrl+E: the details prompt (new details change the name, not the title already made),
        // then the save dialog, which proposes the name in the "edlpath" folder.
        m_dialogs->then(DialogScript::enter(QStringLiteral("encore")));
        m_dialogs->then(DialogScript::acceptProposed());
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);

        QCOMPARE(shown().size(), 3);
        const DialogScript::Shown dialog = shown()[2];
        QCOMPARE(dialog.kind, QStringLiteral("SaveDlg"));
        QCOMPARE(dialog.value, QStringLiteral("encore_81123-1431_05"));
        QCOMPARE(dialog.folder, QDir(folder).absolutePath());
        const QString file = QDir(folder).filePath(QStringLiteral("encore_81123-1431_05.edl"));
        QCOMPARE(TestFiles::read(file), crlf(shortShowEdl(QStringLiteral("show"))));
        QCOMPARE(w.windowTitle(), QStringLiteral("encore_81123-1431_05"));
        QCOMPARE(stored(QStringLiteral("edlpath")), QDir::toNativeSeparators(folder) + QDir::separator());
        QCOMPARE(w.captureList().count(), 4); // Save EDL leaves the list alone
    }

    void saveEdlChoices_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("replace"); // the answer to the replace question
        QTest::addColumn<bool>("cancelDialog");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("remembered"); // edlpath and caption changed
        const QByteArray edl = crlf({titleLine(QStringLiteral("show")), QStringLiteral("FCM: EBU")});
        QTest::newRow("dialog cancelled") << false << "" << true << QByteArray() << false;
        QTest::newRow("new file") << false << "" << false << edl << true;
        QTest::newRow("replace declined") << true << "cancel" << false << QByteArray("old\r\n") << true;
        QTest::newRow("replace accepted") << true << "ok" << false << edl << true;
    }

    void saveEdlChoices()
    {
        QFETCH(bool, exists);
        QFETCH(QString, replace);
        QFETCH(bool, cancelDialog);
        QFETCH(QByteArray, content);
        QFETCH(bool, remembered);
        const QString folder = programFile(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("take2.edl"));
        if (exists)
            QVERIFY(TestFiles::write(file, "old\r\n"));
        Tedlf &w = openShown();
        // A one-row list whose camera is off: an EDL of the two header lines.
        addEvents(w, {{"10:00:00:00", "0000"}});
        m_dialogs->then(DialogScript::cancelEntry());
        w.MakeEDLClick();

        m_dialogs->then(DialogScript::cancelEntry());
        if (cancelDialog) {
            m_dialogs->then(DialogScript::reject());
        } else {
            m_dialogs->then(DialogScript::choose(QDir(folder).filePath(QStringLiteral("take2"))));
            if (!replace.isEmpty())
                m_dialogs->then(replace == QLatin1String("ok") ? DialogScript::ok() : DialogScript::cancel());
        }
        w.SaveClick();

        QCOMPARE(m_dialogs->pending(), 0);
        QCOMPARE(TestFiles::read(file), content);
        QCOMPARE(w.windowTitle(), remembered ? QStringLiteral("take2") : QStringLiteral("show"));
        QCOMPARE(stored(QStringLiteral("edlpath")),
                 remembered ? QDir::toNativeSeparators(folder) + QDir::separator() : QStringLiteral("<absent>"));
        if (!replace.isEmpty()) {
            QCOMPARE(shown().last().text, QStringLiteral("take2.edl Exists Replace ?"));
            QCOMPARE(shown().last().caption, QStringLiteral("Replace"));
        }
    }

    // A title with a dot: the dialog would add no extension to the proposed name, so the window
    // does; the replace question and the caption name the file that is written.
    void savedNamesKeepTheirExtensionWhenTheTitleHasADot_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("exists");
        QTest::newRow("Save EDL, new file") << "edl" << false;
        QTest::newRow("Save EDL, replaced") << "edl" << true;
        QTest::newRow("Save GPO, new file") << "gpo" << false;
        QTest::newRow("Save GPO, replaced") << "gpo" << true;
    }

    void savedNamesKeepTheirExtensionWhenTheTitleHasADot()
    {
        QFETCH(QString, command);
        QFETCH(bool, exists);
        const bool edl = command == QLatin1String("edl");
        const QString folder = programFile(QStringLiteral("show"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"filename", "Final 1.2"}, {"edlpath", folder}, {"gpopath", folder}});
        const QString name = edl ? QStringLiteral("Final 1.2_81123-1430_05") : QStringLiteral("Final 1.2_8B23");
        const QString file = QDir(folder).filePath(name + (edl ? QStringLiteral(".edl") : QStringLiteral(".gpo")));
        if (exists)
            QVERIFY(TestFiles::write(file, "old\r\n"));
        Tedlf &w = openShown();
        addShortShow(w);
        m_dialogs->then(DialogScript::cancelEntry()); // the title stays "Final 1.2"
        w.MakeEDLClick();
        QCOMPARE(w.windowTitle(), QStringLiteral("Final 1.2"));

        if (edl)
            m_dialogs->then(DialogScript::cancelEntry());
        m_dialogs->then(DialogScript::acceptProposed());
        if (exists)
            m_dialogs->then(DialogScript::ok());
        if (edl)
            w.SaveClick();
        else
            w.savegpoClick();

        QCOMPARE(m_dialogs->pending(), 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
        QVERIFY(TestFiles::read(file) != "old\r\n");
        QCOMPARE(w.windowTitle(), name);
        const DialogScript::Shown dialog = shown()[exists ? shown().size() - 2 : shown().size() - 1];
        QCOMPARE(dialog.kind, QStringLiteral("SaveDlg"));
        QCOMPARE(dialog.value, name);
        if (exists) {
            QCOMPARE(shown().last().kind, QStringLiteral("query"));
            QCOMPARE(shown().last().text, QFileInfo(file).fileName() + QStringLiteral(" Exists Replace ?"));
        }
    }

    void saveEdlBeforeAnyEdlWritesAnEmptyFile()
    {
        Tedlf &w = openShown();
        const QString file = programFile(QStringLiteral("empty.edl"));
        m_dialogs->then(DialogScript::cancelEntry());
        m_dialogs->then(DialogScript::choose(file));
        w.SaveEDL1->trigger();
        QVERIFY(QFile::exists(file));
        QCOMPARE(TestFiles::read(file), QByteArray());
    }

    // The memo is a view over the EDL's bytes that selects and copies as a read-only text edit:
    // with the keyboard, the mouse, Ctrl+A and Ctrl+C.
    void memoSelectsAndCopies()
    {
        Tedlf &w = openShown();
        addShortShow(w);
        m_dialogs->then(DialogScript::cancelEntry());
        QTest::mouseClick(w.button5, Qt::LeftButton);
        const QStringList lines = shortShowEdl(QStringLiteral("show"));
        QCOMPARE(w.Memo1->lineCount(), lines.size());
        QCOMPARE(w.edlText(), crlf(lines));

        activate(w);
        w.Memo1->setFocus();
        QTRY_VERIFY(w.Memo1->hasFocus());
        QTest::keyClick(w.Memo1, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(w.Memo1->selectedText(), lines[0] + QLatin1Char('\n'));
        QTest::keyClick(w.Memo1, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(w.Memo1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), lines[0] + QLatin1Char('\n') + lines[1]);

        // A click puts the caret on the line clicked; Shift and a click further down select to it.
        const QFontMetrics metrics(w.Memo1->viewport()->font());
        const int y = metrics.lineSpacing() / 2;
        QTest::mouseClick(w.Memo1->viewport(), Qt::LeftButton, {}, QPoint(1, y + 2 * metrics.lineSpacing()));
        QVERIFY(!w.Memo1->hasSelection());
        QCOMPARE(w.Memo1->cursorPosition().line, 2);
        QTest::mouseClick(w.Memo1->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(1, y + 3 * metrics.lineSpacing()));
        QCOMPARE(w.Memo1->selectedText(), lines[2] + QLatin1Char('\n'));

        QTest::keyClick(w.Memo1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.Memo1->selectedText(), w.Memo1->toPlainText());
        QCOMPARE(w.Memo1->toPlainText(), lines.join(QLatin1Char('\n')));
        // Ctrl+End goes to the end of the last line, scrolling it into view.
        QTest::keyClick(w.Memo1, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w.Memo1->cursorPosition().line, lines.size() - 1);
    }

    // Long work shows its progress and lets events other than the operator's in: the window
    // repaints, and a device event arriving while Make&Save makes the EDL is not in the EDL and
    // stays in the list when the rows made into the file go.
    void longMakeAndSaveShowsProgressAndKeepsArrivingRows()
    {
        WorkProgress::setShowAfterMs(0);
        const auto restore = qScopeGuard([] { WorkProgress::setShowAfterMs(WorkProgress::ShowAfterMs); });
        Tedlf &w = openShown();
        constexpr int Made = 60000;
        for (int i = 0; i < Made; ++i)
            w.captureList().appendEvent(QStringLiteral("10:00:00:00"), QStringLiteral("10:00:00:00"),
                                        i % 2 ? QStringLiteral("0000") : QStringLiteral("0001"));
        bool barShown = false;
        bool arrived = false;
        QTimer meanwhile;
        meanwhile.setInterval(0);
        connect(&meanwhile, &QTimer::timeout, &w, [&] {
            if (arrived || !WorkProgress::running())
                return;
            auto *bar = w.findChild<QProgressBar *>(QStringLiteral("WorkProgress"));
            barShown = bar && bar->isVisible();
            w.AddGpoEvent(QStringLiteral("11:00:00:00"), QStringLiteral("11:00:00:00"), QStringLiteral("0002"));
            arrived = true;
        });
        meanwhile.start();
        const QString file = programFile(QStringLiteral("long.edl"));
        m_dialogs->then(DialogScript::choose(file));
        QTest::mouseClick(w.makesave, Qt::LeftButton);
        meanwhile.stop();

        QVERIFY(arrived);
        QVERIFY(barShown);
        QVERIFY(!w.findChild<QProgressBar *>(QStringLiteral("WorkProgress")));
        QCOMPARE(rowsOf(w.captureList()), Rows({eventRow(QString::number(Made + 1), "0002", "11:00:00:00")}));
        const QByteArray saved = TestFiles::read(file);
        QCOMPARE(saved, w.edlText());
        QCOMPARE(saved.count("\r\n"), 2 + Made / 2);
        QVERIFY(!saved.contains("11:00:00:00"));
    }

    void makeAndSave_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved: list cleared") << true;
        QTest::newRow("dialog cancelled: list kept") << false;
    }

    void makeAndSave()
    {
        QFETCH(bool, save);
        Tedlf &w = openShown();
        addShortShow(w);
        const QString file = programFile(QStringLiteral("made.edl"));
        // No details prompt: straight to the dialog. A device event while it is open is kept.
        m_dialogs->then(DialogScript::during(
            [&w] { w.AddGpoEvent(QStringLiteral("10:00:40:00"), QStringLiteral("10:00:40:00"), QStringLiteral("0002")); },
            save ? DialogScript::choose(file) : DialogScript::reject()));
        QTest::mouseClick(w.makesave, Qt::LeftButton);

        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown()[0].kind, QStringLiteral("SaveDlg"));
        QCOMPARE(shown()[0].value, QStringLiteral("show_81123-1430_05"));
        QCOMPARE(memoLines(w), shortShowEdl(QStringLiteral("show")));
        if (save) {
            QCOMPARE(TestFiles::read(file), crlf(shortShowEdl(QStringLiteral("show"))));
            QCOMPARE(rowsOf(w.captureList()), Rows({eventRow("0005", "0002", "10:00:40:00")}));
        } else {
            QVERIFY(!QFile::exists(file));
            QCOMPARE(w.captureList().count(), 5);
        }
    }

    // Make while capture goes on adds no row to the list. A Make&Save (its button, or the GPO8
    // trigger) with a camera on air leaves the list starting with a row that puts it on again
    // where the saved EDL ends: that file and the next EDL hold every frame from the first
    // switch to the last between them.
    void splitEdlsCoverEveryFrame_data()
    {
        QTest::addColumn<bool>("trigger");
        QTest::newRow("Make&Save button") << false;
        QTest::newRow("GPO8 trigger") << true;
    }

    void splitEdlsCoverEveryFrame()
    {
        QFETCH(bool, trigger);
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"GPO8", "1"}, {"edlpath", folder}});
        Tedlf &w = openShown();
        const auto cut = [&w](const char *timecode, const char *camera) {
            w.AddGpoEvent(QLatin1String(timecode), QLatin1String(timecode), QLatin1String(camera));
            w.captureList().announcePendingRows();
        };
        cut("10:00:00:00", "0001");
        cut("10:00:04:10", "0003");
        cut("10:00:07:00", "0002");

        const Rows before = rowsOf(w.captureList());
        m_dialogs->then(DialogScript::cancelEntry());
        w.MakeEDLClick();
        QVERIFY(w.edlText().contains("10:00:07:00"));
        QCOMPARE(rowsOf(w.captureList()), before);
        cut("10:00:11:05", "0004");
        const Row split = w.captureList().rowTexts(3);

        QString file = QDir(folder).filePath(QStringLiteral("show_81123-1430_05.edl"));
        if (trigger) {
            cut("10:00:12:00", "0080");
            QTRY_VERIFY(!w.gpo8TriggerWaiting());
        } else {
            file = QDir(folder).filePath(QStringLiteral("first.edl"));
            // A switch while the file is chosen stays for the next EDL.
            m_dialogs->then(DialogScript::during([&] { cut("10:00:13:00", "0001"); }, DialogScript::choose(file)));
            QTest::mouseClick(w.makesave, Qt::LeftButton);
        }
        QCOMPARE(m_errors, QStringList());
        const QByteArray first = TestFiles::read(file);
        QVERIFY(!first.isEmpty());
        QVERIFY(!first.contains("10:00:13:00"));
        // The list goes on from the cameras on air at the end of the file, at its last moment.
        QVERIFY(w.captureList().count() >= 1);
        const Row restated = w.captureList().rowTexts(0);
        QCOMPARE(restated.camera, split.camera);
        QCOMPARE(restated.reader, split.reader);
        QCOMPARE(restated.generator, split.generator);
        QCOMPARE(restated.comment, QString());

        if (trigger)
            cut("10:00:13:00", "0001");
        cut("10:00:16:00", "0002");
        cut("10:00:18:20", "0001");
        const QStringList items = column(w.captureList(), CaptureList::ItemColumn);
        QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), items.size());
        m_dialogs->then(DialogScript::cancelEntry());
        w.MakeEDLClick();
        const QByteArray second = w.edlText();

        // Record in and out of every event of both EDLs, in frames at 25 a second.
        const QRegularExpression timecode(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d)"));
        const auto frames = [](const QRegularExpressionMatch &m) {
            return ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 25
                   + m.captured(4).toInt();
        };
        QList<QPair<int, int>> spans;
        for (const QByteArray &edl : {first, second}) {
            for (const QString &line : QString::fromLatin1(edl).split(QStringLiteral("\r\n"))) {
                QList<QRegularExpressionMatch> times;
                for (const QRegularExpressionMatch &m : timecode.globalMatch(line))
                    times.append(m);
                if (times.size() == 4)
                    spans.append({frames(times[2]), frames(times[3])});
            }
        }
        std::sort(spans.begin(), spans.end());
        const int start = ((10 * 60) * 60) * 25;
        const int end = start + 18 * 25 + 20;
        QVERIFY(!spans.isEmpty());
        QCOMPARE(spans.first().first, start);
        int covered = start;
        for (const auto &[in, out] : std::as_const(spans)) {
            QVERIFY2(in <= covered, qPrintable(QStringLiteral("no event from frame %1 to %2 after the first switch").arg(covered - start).arg(in - start)));
            covered = std::max(covered, out);
        }
        QCOMPARE(covered, end);
    }

    // Saving onto a full disk: the failure is told with the system's reason, the old file stays
    // whole, and nothing that depended on the save happens (Make&Save keeps its rows).
    void savingOntoAFullDiskKeepsTheRowsAndTheOldFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Make&Save") << "makesave";
        QTest::newRow("Save EDL") << "saveedl";
        QTest::newRow("Save GPO") << "savegpo";
    }

    void savingOntoAFullDiskKeepsTheRowsAndTheOldFile()
    {
        QFETCH(QString, command);
        SmallFileSystem disk;
        SKIP_UNLESS_MOUNTED(disk);
        const QString file = disk.filePath(command == QLatin1String("savegpo") ? QStringLiteral("made.gpo")
                                                                               : QStringLiteral("made.edl"));
        QVERIFY(TestFiles::write(file, "old\r\n"));
        QVERIFY(disk.fill() > 0);
        Tedlf &w = openShown();
        addShortShow(w);
        const Rows before = rowsOf(w.captureList());
        if (command == QLatin1String("saveedl")) {
            m_dialogs->then(DialogScript::cancelEntry());
            w.MakeEDLClick();
            m_dialogs->then(DialogScript::cancelEntry()); // the file-name details
        }
        m_dialogs->then(DialogScript::choose(file));
        m_dialogs->then(DialogScript::ok()); // replace it
        if (command == QLatin1String("makesave"))
            QTest::mouseClick(w.makesave, Qt::LeftButton);
        else if (command == QLatin1String("saveedl"))
            w.SaveEDL1->trigger();
        else
            w.SaveGPO1->trigger();
        QCOMPARE(m_errors, QStringList{"Cannot write file " + file + ": No space left on device"});
        QCOMPARE(TestFiles::read(file), QByteArray("old\r\n"));
        QCOMPARE(filesIn(disk.path()), QStringList{QFileInfo(file).fileName()});
        QCOMPARE(rowsOf(w.captureList()), before);
    }

    // A device gone turns the timecode panel red with "NO DEVICE", whatever timecode comes
    // meanwhile; back, the last timecode shows again. Lost events are counted beside it.
    void deviceHealthShows()
    {
        Tedlf &w = openShown();
        const QColor lime = w.tcpoz->palette().color(QPalette::Window);
        w.setTimecode(QStringLiteral("10:00:00:00"));
        QVERIFY(!w.lostevents->isVisible());

        w.setDeviceHealth(true, 0);
        QCOMPARE(w.tcpoz->text(), QStringLiteral("NO DEVICE"));
        QCOMPARE(w.tcpoz->palette().color(QPalette::Window), QColor(255, 0, 0));
        QVERIFY(!w.lostevents->isVisible());
        w.setTimecode(QStringLiteral("10:00:01:00"));
        QCOMPARE(w.tcpoz->text(), QStringLiteral("NO DEVICE"));

        w.setDeviceHealth(false, 3);
        QCOMPARE(w.tcpoz->text(), QStringLiteral("10:00:01:00"));
        QCOMPARE(w.tcpoz->palette().color(QPalette::Window), lime);
        QVERIFY(w.lostevents->isVisible());
        QCOMPARE(w.lostevents->text(), QStringLiteral("3 EVENTS LOST"));
        w.setDeviceHealth(false, 1);
        QCOMPARE(w.lostevents->text(), QStringLiteral("1 EVENT LOST"));
    }

    void gpo8ItemTogglesTheStoredOption()
    {
        Tedlf &w = openShown();
        QVERIFY(!w.GPO8->isChecked());
        w.GPO8->trigger();
        QVERIFY(w.GPO8->isChecked());
        QCOMPARE(stored(QStringLiteral("GPO8")), QStringLiteral("1"));
        w.GPO8->trigger();
        QVERIFY(!w.GPO8->isChecked());
        QCOMPARE(stored(QStringLiteral("GPO8")), QStringLiteral("0"));
    }

    // --- EDL Format menu and timeline export ----------------------------------------------------

    void edlFormatMenuKeepsTheChoice()
    {
        Tedlf &w = openShown();
        // Out of the box: today's layout, one EDL.
        QVERIFY(w.CorvaneLayout1->isChecked());
        QVERIFY(!w.CMX36001->isChecked());
        QVERIFY(!w.OneEDLPerCamera1->isChecked());
        QCOMPARE(w.edlOptions().layout, EdlLayout::Corvane);

        w.CMX36001->trigger();
        QVERIFY(w.CMX36001->isChecked());
        QVERIFY(!w.CorvaneLayout1->isChecked());
        QCOMPARE(stored(QStringLiteral("edlformat")), QStringLiteral("cmx3600"));
        w.OneEDLPerCamera1->trigger();
        QCOMPARE(stored(QStringLiteral("edlpercamera")), QStringLiteral("1"));
        QCOMPARE(w.edlOptions().layout, EdlLayout::Cmx3600);
        QVERIFY(w.edlOptions().perCamera);
        w.MarkersEDL1->trigger();
        QVERIFY(w.MarkersEDL1->isChecked());
        QVERIFY(!w.CMX36001->isChecked());
        QCOMPARE(stored(QStringLiteral("edlformat")), QStringLiteral("markers"));
        QCOMPARE(w.edlOptions().layout, EdlLayout::Markers);
        w.CorvaneLayout1->trigger();
        w.OneEDLPerCamera1->trigger();
        QCOMPARE(stored(QStringLiteral("edlformat")), QStringLiteral("corvane"));
        QCOMPARE(stored(QStringLiteral("edlpercamera")), QStringLiteral("0"));
        QCOMPARE(m_errors, QStringList());
    }

    void edlFormatIsReadAtStart_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("cmx");
        QTest::addColumn<bool>("markers");
        QTest::newRow("cmx3600") << "cmx3600" << true << false;
        QTest::newRow("letter case") << "CMX3600" << true << false;
        QTest::newRow("markers") << "markers" << false << true;
        QTest::newRow("unknown: the Corvane layout") << "avid" << false << false;
    }

    void edlFormatIsReadAtStart()
    {
        QFETCH(QString, format);
        QFETCH(bool, cmx);
        QFETCH(bool, markers);
        presetCurrent({{"edlformat", format}, {"edlpercamera", "1"}});
        Tedlf &w = open();
        QCOMPARE(w.CMX36001->isChecked(), cmx);
        QCOMPARE(w.MarkersEDL1->isChecked(), markers);
        QCOMPARE(w.CorvaneLayout1->isChecked(), !cmx && !markers);
        QVERIFY(w.OneEDLPerCamera1->isChecked());
        QCOMPARE(shown().size(), 0);
    }

    void makeFollowsTheEdlFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("perCamera");
        QTest::addColumn<QString>("comment"); // of the third row, where camera 1 goes off
        QTest::addColumn<QStringList>("memo");
        const QString title = QStringLiteral("late show");
        QStringList corvaneSplit = shortShowEdl(title).mid(0, 3);
        corvaneSplit << QString() << shortShowEdl(title).mid(0, 2) << shortShowEdl(title).mid(3);
        QTest::newRow("corvane") << "corvane" << false << "" << shortShowEdl(title);
        QTest::newRow("corvane per camera") << "corvane" << true << "" << corvaneSplit;
        QTest::newRow("cmx3600") << "cmx3600" << false << "" << shortShowCmx(title);
        QTest::newRow("cmx3600 per camera")
            << "cmx3600" << true << "" << shortShowCmxCamera(title, 1) + QStringList{QString()} + shortShowCmxCamera(title, 2);
        // At the frame of the row, one frame long, at the rate of the settings (25).
        QTest::newRow("markers") << "markers" << false << "Singer, hold"
                                 << QStringList{"TITLE: late show",
                                                "FCM: NON-DROP FRAME",
                                                "",
                                                "001  001      V     C        10:00:09:00 10:00:09:01 10:00:09:00 10:00:09:01  ",
                                                " |C:ResolveColorBlue |M:Singer, hold |D:1",
                                                ""};
    }

    // Make, then Save EDL: one file, or <name>_<reel>.edl for each camera used.
    void makeFollowsTheEdlFormat()
    {
        QFETCH(QString, format);
        QFETCH(bool, perCamera);
        QFETCH(QString, comment);
        QFETCH(QStringList, memo);
        presetCurrent({{"edlformat", format}, {"edlpercamera", perCamera ? "1" : "0"}});
        Tedlf &w = openShown();
        addShortShow(w);
        if (!comment.isEmpty())
            w.captureList().setComment(2, comment);
        m_dialogs->then(DialogScript::enter(QStringLiteral("late show")));
        QTest::mouseClick(w.button5, Qt::LeftButton);
        QCOMPARE(memoLines(w), memo);
        QCOMPARE(m_errors, QStringList());

        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        m_dialogs->then(DialogScript::cancelEntry());
        m_dialogs->then(DialogScript::choose(QDir(folder).filePath(QStringLiteral("take"))));
        w.SaveEDL1->trigger();
        QCOMPARE(m_dialogs->pending(), 0);
        QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
        if (!perCamera) {
            QCOMPARE(written, QStringList{"take.edl"});
            QCOMPARE(TestFiles::read(QDir(folder).filePath(written[0])), crlf(memo));
            return;
        }
        QCOMPARE(written, QStringList({"take_CAM1.edl", "take_CAM2.edl"}));
        const qsizetype gap = memo.indexOf(QString());
        QCOMPARE(TestFiles::read(QDir(folder).filePath(written[0])), crlf(memo.mid(0, gap)));
        QCOMPARE(TestFiles::read(QDir(folder).filePath(written[1])), crlf(memo.mid(gap + 1)));
        QCOMPARE(w.windowTitle(), QStringLiteral("take"));
    }

    // One EDL per camera: every file that would be replaced is asked about before any is written.
    void perCameraSaveAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("declined") << "cancel";
        QTest::newRow("accepted") << "ok";
    }

    void perCameraSaveAsksBeforeReplacing()
    {
        QFETCH(QString, answer);
        presetCurrent({{"edlformat", "cmx3600"}, {"edlpercamera", "1"}});
        Tedlf &w = openShown();
        addShortShow(w);
        const QString file1 = programFile(QStringLiteral("made_CAM1.edl"));
        const QString file2 = programFile(QStringLiteral("made_CAM2.edl"));
        QVERIFY(TestFiles::write(file2, "old\r\n"));
        m_dialogs->then(DialogScript::choose(programFile(QStringLiteral("made.edl"))));
        m_dialogs->then(answer == QLatin1String("ok") ? DialogScript::ok() : DialogScript::cancel());
        QTest::mouseClick(w.makesave, Qt::LeftButton);

        QCOMPARE(shown().size(), 2);
        QCOMPARE(shown()[1].text, QStringLiteral("made_CAM2.edl Exists Replace ?"));
        if (answer == QLatin1String("ok")) {
            QCOMPARE(TestFiles::read(file1), crlf(shortShowCmxCamera(QStringLiteral("show"), 1)));
            QCOMPARE(TestFiles::read(file2), crlf(shortShowCmxCamera(QStringLiteral("show"), 2)));
            QCOMPARE(w.captureList().count(), 0);
        } else {
            QVERIFY(!QFile::exists(file1));
            QCOMPARE(TestFiles::read(file2), QByteArray("old\r\n"));
            QCOMPARE(w.captureList().count(), 4);
        }
    }

    // The GPO8 trigger follows the format too: no dialog, files in "edlpath".
    void gpo8TriggerFollowsTheEdlFormat()
    {
        const QString folder = programFile(QStringLiteral("edl"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"GPO8", "1"}, {"edlpath", folder}, {"edlformat", "cmx3600"}, {"edlpercamera", "1"}});
        Tedlf &w = open();
        addShortShow(w);
        w.AddGpoEvent(QStringLiteral("10:00:20:00"), QStringLiteral("10:00:20:00"), QStringLiteral("0080"));
        QTRY_VERIFY(!w.gpo8TriggerWaiting());
        QCOMPARE(shown().size(), 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 QStringList({"show_81123-1430_05_CAM1.edl", "show_81123-1430_05_CAM2.edl"}));
        QCOMPARE(TestFiles::read(QDir(folder).filePath(QStringLiteral("show_81123-1430_05_CAM2.edl"))),
                 crlf(shortShowCmxCamera(QStringLiteral("show"), 2)));
        QCOMPARE(w.captureList().count(), 0);
    }

    // A row the CMX 3600 layout cannot take stops Make with the reason; the list stays.
    void cmx3600MakeTellsARowItCannotTake()
    {
        presetCurrent({{"edlformat", "cmx3600"}});
        Tedlf &w = openShown();
        fill(w.captureList(), {eventRow("0001", "0001", "10:00:05:00"), eventRow("0002", "0000", "10:00:04:00")});
        m_dialogs->then(DialogScript::cancelEntry());
        QTest::mouseClick(w.button5, Qt::LeftButton);
        QCOMPARE(m_errors, QStringList{"Row 2: timecode 10:00:04:00 is earlier than 10:00:05:00 of the row before; the rows "
                                       "must be in time order"});
        QVERIFY(w.Memo1->toPlainText().isEmpty());
        QCOMPARE(w.captureList().count(), 2);
    }

    void exportTimeline_data()
    {
        QTest::addColumn<QString>("chosen"); // the name given in the dialog
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("file"); // what is written
        QTest::newRow("otio by its extension") << "cut.otio" << "" << "cut.otio";
        QTest::newRow("xml by its extension") << "cut.xml" << "" << "cut.xml";
        QTest::newRow("xml by the filter") << "cut" << "Final Cut Pro 7 XML (*.xml)" << "cut.xml";
        QTest::newRow("otio by the filter") << "cut" << "" << "cut.otio";
    }

    void exportTimeline()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QFETCH(QString, file);
        const QString folder = programFile(QStringLiteral("timelines"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"timelinepath", folder}, {"edlfps", "30"}});
        Tedlf &w = openShown();
        addShortShow(w);
        const Rows before = rowsOf(w.captureList());
        m_dialogs->then([&](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog); files && !filter.isEmpty())
                files->selectNameFilter(filter);
            DialogScript::choose(QDir(folder).filePath(chosen))(dialog);
        });
        w.ExportTimeline1->trigger();
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown()[0].value, QStringLiteral("show_81123-1430_05"));
        QCOMPARE(shown()[0].folder, QDir(folder).absolutePath());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file});
        QCOMPARE(rowsOf(w.captureList()), before); // no closing row, nothing removed
        QCOMPARE(stored(QStringLiteral("timelinepath")), QDir::toNativeSeparators(folder) + QDir::separator());

        // The timeline of the list at the rate of the settings.
        CaptureList list;
        fill(list, before);
        const Timeline timeline = Timeline::fromCapture(list, standardCameras(), QStringLiteral("show"), 30);
        const QByteArray expected = file.endsWith(QLatin1String(".xml")) ? Fcp7XmlWriter::write(timeline)
                                                                         : OtioWriter::write(timeline);
        QCOMPARE(TestFiles::read(QDir(folder).filePath(file)), expected);
    }

    // Export Timeline asks for the recordings pattern of the desktop under the file's name and
    // lists each camera's file as found or missing; the pattern entered is stored in the desktop.
    void exportTimelineRecordings()
    {
        const QString folder = programFile(QStringLiteral("timelines"));
        const QString iso = programFile(QStringLiteral("iso"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(iso));
        QString error;
        QVERIFY2(IsoRecordings::make(QDir(iso).filePath(QStringLiteral("CAM1.mov")),
                                     {1, QStringLiteral("25"), QStringLiteral("09:59:50:00"), 5, QStringLiteral("mov")}, &error),
                 qPrintable(error));
        QVERIFY(TestFiles::write(QDir(iso).filePath(QStringLiteral("cam2.mov")), "not a recording\n"));
        const QString byReel = QDir(iso).filePath(QStringLiteral("{reel}.mov"));
        const QString byNumber = QDir(iso).filePath(QStringLiteral("cam{camera}.mov"));
        presetCurrent({{"timelinepath", folder}, {"recordings", byReel}});
        Tedlf &w = openShown();
        addShortShow(w);

        const auto lines = [](RecordingsPanel *panel) {
            QStringList texts;
            for (int i = 0; i < panel->list()->count(); ++i)
                texts << panel->list()->item(i)->text();
            return texts;
        };
        const auto file = [&iso](const char *name) { return QDir::toNativeSeparators(QDir(iso).filePath(QLatin1String(name))); };
        QStringList firstCheck;
        QStringList secondCheck;
        QString shownPattern;
        m_dialogs->then([&](QDialog *dialog) {
            auto *panel = dialog->findChild<RecordingsPanel *>();
            if (!panel || !panel->isVisible()) {
                dialog->done(-1);
                return;
            }
            shownPattern = panel->field()->text();
            // Checked as the dialog opens.
            QTRY_VERIFY(!panel->checking() && !lines(panel).startsWith(QStringLiteral("Checking\u2026")));
            firstCheck = lines(panel);
            panel->field()->setText(byNumber);
            QTest::mouseClick(panel->checkButton(), Qt::LeftButton);
            QTRY_VERIFY(!panel->checking());
            secondCheck = lines(panel);
            DialogScript::choose(QDir(folder).filePath(QStringLiteral("cut.otio")))(dialog);
        });
        w.ExportTimeline1->trigger();
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(shownPattern, byReel);
        QCOMPARE(firstCheck, (QStringList{QStringLiteral("Camera 1 (CAM1): %1: found").arg(file("CAM1.mov")),
                                          QStringLiteral("Camera 2 (CAM2): %1: missing").arg(file("CAM2.mov"))}));
        QCOMPARE(secondCheck, (QStringList{QStringLiteral("Camera 1 (CAM1): %1: missing").arg(file("cam1.mov")),
                                           QStringLiteral("Camera 2 (CAM2): %1: unreadable").arg(file("cam2.mov"))}));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("cut.otio"))));
        QCOMPARE(stored(QStringLiteral("recordings")), byNumber);
        // The recordings the timeline writers take: every camera's, found or not.
        const QList<Recording> &recordings = w.document().timelineRecordings();
        QCOMPARE(recordings.size(), 2);
        QCOMPARE(recordings[0].path, QDir(iso).filePath(QStringLiteral("cam1.mov")));
        QVERIFY(!recordings[0].found);
        QCOMPARE(recordings[0].startText, QStringLiteral("10:00:00:00"));
        QVERIFY(recordings[1].found && !recordings[1].probed);
        // The file written references them.
        const QByteArray written = TestFiles::read(QDir(folder).filePath(QStringLiteral("cut.otio")));
        for (const char *name : {"cam1.mov", "cam2.mov"})
            QVERIFY2(written.contains("\"target_url\": \"" + QUrl::fromLocalFile(QDir(iso).filePath(QLatin1String(name))).toEncoded() + '"'),
                     written.left(2000).constData());
        QVERIFY(!written.contains("MissingReference"));

        // The next export shows the pattern stored; another save has no recordings field.
        m_dialogs->reset();
        QString shownAgain;
        m_dialogs->then([&](QDialog *dialog) {
            if (auto *panel = dialog->findChild<RecordingsPanel *>(); panel && panel->isVisible())
                shownAgain = panel->field()->text();
            dialog->reject();
        });
        w.ExportTimeline1->trigger();
        QCOMPARE(shownAgain, byNumber);
        bool panelInSave = true;
        m_dialogs->then([&](QDialog *dialog) {
            auto *panel = dialog->findChild<RecordingsPanel *>();
            panelInSave = panel && panel->isVisible();
            dialog->reject();
        });
        w.SaveGPO1->trigger();
        QCOMPARE(m_dialogs->shown().size(), 2);
        QVERIFY(!panelInSave);
    }

    // A pattern that cannot name the recordings is told, and nothing is written.
    void exportTimelineRecordingsPatternRefused()
    {
        const QString folder = programFile(QStringLiteral("timelines"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"timelinepath", folder}});
        Tedlf &w = openShown();
        addShortShow(w);
        QStringList firstCheck;
        m_dialogs->then([&](QDialog *dialog) {
            if (auto *panel = dialog->findChild<RecordingsPanel *>()) {
                panel->field()->setText(QStringLiteral("/shows/iso/show.mov"));
                QTest::mouseClick(panel->checkButton(), Qt::LeftButton);
                QTRY_VERIFY(!panel->checking());
                for (int i = 0; i < panel->list()->count(); ++i)
                    firstCheck << panel->list()->item(i)->text();
            }
            DialogScript::choose(QDir(folder).filePath(QStringLiteral("cut.otio")))(dialog);
        });
        w.ExportTimeline1->trigger();
        const QString problem =
            QStringLiteral("The recordings pattern /shows/iso/show.mov has neither {reel} nor {camera}: every camera "
                           "would have the same file");
        QCOMPARE(firstCheck, QStringList{problem});
        QCOMPARE(shown().size(), 2);
        QCOMPARE(shown()[1].kind, QStringLiteral("message"));
        QCOMPARE(shown()[1].text, problem);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    void exportTimelineOfRowsItCannotTake()
    {
        Tedlf &w = openShown();
        // Frame 27 at the factory 25 frames a second.
        addEvents(w, {{"10:00:00:27", "0001"}, {"10:00:01:00", "0000"}});
        w.ExportTimeline1->trigger();
        QCOMPARE(m_errors, QStringList{"Timecode 10:00:00:27 has more frames than 25 a second"});
        QCOMPARE(shown().size(), 0); // told before any file is asked for

        w.captureList().clear();
        w.ExportTimeline1->trigger(); // an empty list: nothing
        QCOMPARE(shown().size(), 0);
    }
};

QTEST_MAIN(TestCaptureWindowEdl)
#include "tst_capture_window_edl.moc"
