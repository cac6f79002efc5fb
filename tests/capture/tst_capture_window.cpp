// The capture window driven as the operator drives it: buttons, menus, shortcuts, the real
// modal dialogs and the real file dialogs, over a temporary program folder and a fixed clock.
// Here: its start-up and layout, the capture file, the exit.

#include "CaptureWindowTest.h"

class TestCaptureWindow : public CaptureWindowTest {
    Q_OBJECT

private slots:
    // --- Start-up ----------------------------------------------------------------------------

    void startUpReadsTheSettings_data()
    {
        QTest::addColumn<Settings>("current");
        QTest::addColumn<QStringList>("reelNames");
        QTest::addColumn<QStringList>("editTypes");
        QTest::addColumn<QStringList>("keyCaptions");
        QTest::addColumn<bool>("gpo8");

        QStringList reels;
        QStringList types;
        for (int c = 1; c <= 16; ++c) {
            reels << QStringLiteral("CAM%1").arg(c);
            types << QStringLiteral("V");
        }
        const QStringList factoryKeys = {"Keep", "Discard", "Good", "Retake", "Check focus", "Check audio", "Best take", "Note"};
        QTest::newRow("first start: factory values") << Settings() << reels << types << factoryKeys << false;

        QStringList ownReels = reels;
        ownReels[2] = QString();
        ownReels[15] = QStringLiteral("Crane, long lens");
        QStringList ownTypes = types;
        ownTypes[0] = QStringLiteral("A/V");
        QStringList ownKeys = factoryKeys;
        ownKeys[2] = QString();
        ownKeys[7] = QStringLiteral("Retake, focus");
        QTest::newRow("own desktop")
            << Settings{{"reelname3", ""}, {"reelname16", "Crane, long lens"}, {"edittype1", "A/V"},
                                              {"kf4", ""}, {"kf9", "Retake, focus"}, {"GPO8", "1"}}
            << ownReels << ownTypes << ownKeys << true;
    }

    void startUpReadsTheSettings()
    {
        QFETCH(Settings, current);
        QFETCH(QStringList, reelNames);
        QFETCH(QStringList, editTypes);
        QFETCH(QStringList, keyCaptions);
        QFETCH(bool, gpo8);
        if (!current.isEmpty())
            presetCurrent(current);
        QVERIFY(!SettingsFile);

        Tedlf &w = open();
        QVERIFY(SettingsFile); // opened while the window loaded
        QVERIFY(QFile::exists(settingsPath()));
        QCOMPARE(w.objectName(), QStringLiteral("edlf"));
        QCOMPARE(w.windowTitle(), QStringLiteral("edlf"));
        QCOMPARE(w.tcpoz->text(), QStringLiteral("00:00:00:00"));
        QCOMPARE(w.captureList().count(), 0);

        QCOMPARE(w.cameragrid->rowCount(), 17);
        QCOMPARE(w.cameragrid->columnCount(), 3);
        QCOMPARE(w.cameragrid->item(0, 0)->text(), QStringLiteral("Camera"));
        QCOMPARE(w.cameragrid->item(0, 1)->text(), QStringLiteral("Name"));
        QCOMPARE(w.cameragrid->item(0, 2)->text(), QStringLiteral("Edit Type"));
        for (int c = 1; c <= 16; ++c) {
            QCOMPARE(w.cameragrid->item(c, 0)->text(), QString::number(c));
            QCOMPARE(w.cameragrid->item(c, 1)->text(), reelNames[c - 1]);
            QCOMPARE(w.cameragrid->item(c, 2)->text(), editTypes[c - 1]);
            QVERIFY(!(w.cameragrid->item(c, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(w.cameragrid->item(c, 1)->flags() & Qt::ItemIsEditable);
        }
        for (int k = 0; k < 8; ++k) {
            auto *button = w.findChild<QPushButton *>(QStringLiteral("F%1").arg(k + 2));
            QVERIFY(button);
            QCOMPARE(button->text(), keyCaptions[k]);
        }
        QCOMPARE(w.GPO8->isChecked(), gpo8);
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(shown().size(), 0);
    }

    void showStartsTheDevicesAndFocusesComment()
    {
        Tedlf &w = openShown();
        QCOMPARE(m_devices.calls, QStringList{"StartDevices"});
        QCOMPARE(QApplication::focusWidget(), w.Kcomment);
        // Hiding the title bar re-creates and shows the window again: the devices stay as they are.
        w.setAutoHideTitleBar(true);
        w.HideTitleBar();
        QVERIFY(w.TitleBarHidden());
        w.ShowTitleBar();
        QVERIFY(w.isVisible());
        QCOMPARE(m_devices.calls, QStringList{"StartDevices"});
    }

    void aStartUpThatMustEndReadsNoSettings()
    {
        // Without the default settings file the program ends after saying so; the window reads
        // nothing on its way, or every value would be reported missing one by one.
        QVERIFY(QFile::remove(programFile(QStringLiteral("corvane.def"))));
        Tedlf &w = open();
        QVERIFY(SettingsTerminateRequested());
        QVERIFY(!shown().isEmpty());
        for (const DialogScript::Shown &s : shown())
            QVERIFY2(!s.text.startsWith(QLatin1String("Default user value missing")), qPrintable(s.text));
        QCOMPARE(w.cameragrid->item(0, 1)->text(), QStringLiteral("Name"));
        QCOMPARE(w.cameragrid->item(16, 0)->text(), QStringLiteral("16"));
    }

    void timecodesShowWhole()
    {
        // Whatever font stands in for the designed ones, the running timecode and the list's
        // item numbers and timecodes are not cut short.
        Tedlf &w = openShown();
        w.setTimecode(QStringLiteral("23:59:59:24"));
        QVERIFY(w.tcpoz->fontMetrics().horizontalAdvance(w.tcpoz->text()) <= w.tcpoz->contentsRect().width());
        addEvents(w, {{"23:58:58:24", "0001"}});
        // The view elides a text wider than its cell less the focus-frame margins.
        const int margins = 2 * (w.List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.List1) + 1);
        for (int column : {int(CaptureList::ItemColumn), int(CaptureList::ReaderColumn), int(CaptureList::GeneratorColumn)}) {
            const QModelIndex cell = w.captureList().index(0, column);
            const int needed = w.List1->fontMetrics().horizontalAdvance(cell.data().toString()) + margins;
            QVERIFY2(w.List1->visualRect(cell).width() >= needed, qPrintable(QString::number(column)));
        }
    }

    void commandButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("File Name") << "Kfilname" << "File Name" << 4 << true;
        QTest::newRow("Delete") << "kdelete" << "Delete" << 80 << true;
        QTest::newRow("Comment") << "Kcomment" << "Comment" << 156 << true;
        QTest::newRow("Delete All") << "kdeleteall" << "Delete All" << 232 << true;
        QTest::newRow("Make") << "button5" << "Make" << 308 << true;
        QTest::newRow("button6") << "button6" << "button6" << 384 << false;
        QTest::newRow("Make&Save") << "makesave" << "Make&&Save" << 460 << true;
        QTest::newRow("Exit") << "kexit" << "Exit" << 536 << true;
    }

    void commandButtons()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, x);
        QFETCH(bool, enabled);
        Tedlf &w = open();
        auto *button = w.Panel1->findChild<QPushButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->geometry(), QRect(x, 4, 70, 25));
        QCOMPARE(button->isEnabled(), enabled);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("Save GPO") << "GPO1" << "SaveGPO1" << "Save GPO" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("Load GPO") << "GPO1" << "LoadGPO1" << "Load GPO" << QKeySequence(Qt::CTRL | Qt::Key_L);
        QTest::newRow("Make Edl") << "GPO1" << "MakeEdl1" << "Make Edl" << QKeySequence(Qt::CTRL | Qt::Key_M);
        QTest::newRow("Save EDL") << "GPO1" << "SaveEDL1" << "Save EDL" << QKeySequence(Qt::CTRL | Qt::Key_E);
        QTest::newRow("Export Timeline") << "GPO1" << "ExportTimeline1" << QString::fromUtf8("Export Timeline\u2026")
                                         << QKeySequence();
        QTest::newRow("Corvane layout") << "EDLFormat1" << "CorvaneLayout1" << "Corvane layout" << QKeySequence();
        QTest::newRow("CMX 3600") << "EDLFormat1" << "CMX36001" << "CMX 3600" << QKeySequence();
        QTest::newRow("Markers EDL") << "EDLFormat1" << "MarkersEDL1" << "Markers EDL" << QKeySequence();
        QTest::newRow("One EDL per camera") << "EDLFormat1" << "OneEDLPerCamera1" << "One EDL per camera" << QKeySequence();
        QTest::newRow("Clear GPO") << "GPO1" << "cleargpo" << "Clear GPO" << QKeySequence(Qt::CTRL | Qt::Key_G);
        QTest::newRow("Save/Load Desktop") << "GPO1" << "desktop1" << "Save/Load Desktop" << QKeySequence();
        QTest::newRow("Exit") << "GPO1" << "Exit1" << "Exit" << QKeySequence();
        QTest::newRow("Undo") << "Edit1" << "Undo1" << "Undo" << QKeySequence(Qt::CTRL | Qt::Key_Z);
        QTest::newRow("File Name") << "Interface1" << "filename1" << "File Name" << QKeySequence();
        QTest::newRow("USB") << "Interface1" << "USB1" << "USB" << QKeySequence();
        QTest::newRow("GPO8") << "Interface1" << "GPO8" << "GPO8 = Make+Save" << QKeySequence();
        QTest::newRow("English") << "CorvaneManual1" << "English1" << "English" << QKeySequence();
        QTest::newRow("French") << "CorvaneManual1" << "French1" << "French" << QKeySequence();
        QTest::newRow("Orvex-USB Manual") << "Help1" << "Manual1" << "Orvex-USB Manual" << QKeySequence();
        QTest::newRow("Orvex Name Driver") << "Help1" << "OrvexNameDriver1" << "Orvex Name Driver" << QKeySequence();
        QTest::newRow("Online Support") << "Help1" << "OnlineSupport1" << "Online Support" << QKeySequence();
        QTest::newRow("loadtest") << "Help1" << "loadtest1" << "loadtest" << QKeySequence();
        QTest::newRow("About Corvane") << "Help1" << "About1" << "About Corvane" << QKeySequence();
        for (int k = 2; k <= 9; ++k)
            QTest::addRow("F%d", k) << "FunctionMacro1" << QStringLiteral("F%11").arg(k) << QStringLiteral("F%1").arg(k)
                                    << QKeySequence(QStringLiteral("F%1").arg(k));
    }

    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        Tedlf &w = open();
        auto *m = w.findChild<QMenu *>(menu);
        QVERIFY(m);
        QAction *action = nullptr;
        for (QAction *a : m->actions())
            if (a->objectName() == item)
                action = a;
        QVERIFY2(action, qPrintable(item));
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), shortcut);
    }

    void menuBarShowsItsMenus()
    {
        Tedlf &w = open();
        QStringList visible;
        for (QAction *a : w.MainMenu1->actions())
            if (a->isVisible())
                visible << a->text();
        QCOMPARE(visible, QStringList({"File", "Edit", "EDL Format", "Setup", "Help"}));
        QStringList formats;
        for (QAction *a : w.EDLFormat1->actions())
            formats << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(formats, QStringList({"Corvane layout", "CMX 3600", "Markers EDL", "-", "One EDL per camera"}));
        QVERIFY(!w.FunctionMacro1->menuAction()->isVisible());
    }

    void shortcutsWorkWhileTheWindowIsActive()
    {
        Tedlf &w = openShown();
        addEvents(w, {{"10:00:00:00", "0001"}});
        // Ctrl+M makes the EDL: its file-name prompt comes up.
        m_dialogs->then(DialogScript::cancelEntry());
        QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
        QTRY_COMPARE(shown().size(), 1);
        QCOMPARE(shown()[0].text, QStringLiteral("Enter File Name Details"));
        QCOMPARE(memoLines(w).size(), 3);

        // The invisible menu's keys are live (what they do: tst_function_keys).
        activate(w);
        QSignalSpy f5(w.F51, &QAction::triggered);
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(f5.count(), 1);
    }

    void anchorsKeepTheArrangementOnResize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QRect>("resized"); // after growing the client area by 100 x 60
        QTest::newRow("List1") << "List1" << QRect(0, 40, 486, 394) << QRect(0, 40, 486, 454);
        QTest::newRow("cameragrid") << "cameragrid" << QRect(500, 0, 362, 434) << QRect(500, 0, 362, 494);
        QTest::newRow("Panel1") << "Panel1" << QRect(0, 434, 862, 33) << QRect(0, 494, 962, 33);
        QTest::newRow("Memo1") << "Memo1" << QRect(0, 463, 869, 193) << QRect(0, 523, 969, 193);
        QTest::newRow("Panel2") << "Panel2" << QRect(0, 651, 861, 70) << QRect(0, 711, 961, 70);
        QTest::newRow("timecode panel") << "tcpoz" << QRect(0, 0, 504, 33) << QRect(0, 0, 604, 33);
    }

    void anchorsKeepTheArrangementOnResize()
    {
        QFETCH(QString, name);
        QFETCH(QRect, designed);
        QFETCH(QRect, resized);
        Tedlf &w = openShown();
        QWidget *widget = w.findChild<QWidget *>(name);
        QVERIFY(widget);
        if (name == QLatin1String("tcpoz")) {
            QCOMPARE(widget->geometry(), QRect(120, 4, 128, 25));
            widget = widget->parentWidget();
        }
        QCOMPARE(w.centralWidget()->size(), QSize(Tedlf::DesignClientWidth, Tedlf::DesignClientHeight));
        QCOMPARE(widget->geometry(), designed);
        w.resize(w.width() + 100, w.height() + 60);
        QTRY_COMPARE(widget->geometry(), resized);
    }

    // --- Capture file --------------------------------------------------------------------------

    void captureFileRoundTripThroughTheDialogs()
    {
        const QString folder = programFile(QStringLiteral("captures"));
        QVERIFY(QDir().mkpath(folder));
        presetCurrent({{"gpopath", folder}});
        Tedlf &w = openShown();
        addShortShow(w);
        w.captureList().setComment(0, QStringLiteral("Opening wide, house lights down"));
        w.captureList().setComment(2, QStringLiteral("  spaced  "));
        const Rows before = rowsOf(w.captureList());

        m_dialogs->then(DialogScript::acceptProposed());
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown()[0].kind, QStringLiteral("SaveDlg"));
        QCOMPARE(shown()[0].value, QStringLiteral("edlf_8B23"));
        QCOMPARE(shown()[0].folder, QDir(folder).absolutePath());
        const QString file = QDir(folder).filePath(QStringLiteral("edlf_8B23.gpo"));
        QCOMPARE(TestFiles::read(file), QByteArray("0001,0001,10:00:00:00,10:00:00:00,Opening wide, house lights down\r\n"
                                                   "0002,0003,10:00:05:00,10:00:05:00,\r\n"
                                                   "0003,0002,10:00:09:00,10:00:09:00,  spaced  \r\n"
                                                   "0004,0000,10:00:12:00,10:00:12:00,\r\n"));
        QCOMPARE(w.windowTitle(), QStringLiteral("edlf_8B23"));
        QCOMPARE(stored(QStringLiteral("gpopath")), QDir::toNativeSeparators(folder) + QDir::separator());

        QTest::mouseClick(w.kdeleteall, Qt::LeftButton);
        w.setWindowTitle(QStringLiteral("other"));
        activate(w);
        // Load GPO opens in the program's folder with the caption as the proposed name.
        m_dialogs->then(DialogScript::choose(file));
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(shown().size(), 2);
        QCOMPARE(shown()[1].kind, QStringLiteral("OpenDlg"));
        QCOMPARE(shown()[1].folder, QDir(m_dir->path()).absolutePath());
        QCOMPARE(shown()[1].value, QStringLiteral("other"));

        Rows expected = before;
        expected[2].comment = QStringLiteral("spaced"); // surrounding spaces are not kept
        QCOMPARE(rowsOf(w.captureList()), expected);
        QCOMPARE(w.windowTitle(), QStringLiteral("edlf_8B23"));
        // Numbering goes on from the number of rows loaded.
        addEvents(w, {{"10:01:00:00", "0001"}});
        QCOMPARE(w.captureList().text(4, CaptureList::ItemColumn), QStringLiteral("0005"));
    }

    void saveGpoReplaceDeclinedStillRemembersTheFolder()
    {
        const QString folder = programFile(QStringLiteral("captures"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("kept.gpo"));
        QVERIFY(TestFiles::write(file, "old\r\n"));
        Tedlf &w = openShown();
        addShortShow(w);
        m_dialogs->then(DialogScript::choose(file));
        m_dialogs->then(DialogScript::cancel());
        w.savegpoClick();
        QCOMPARE(shown().size(), 2);
        QCOMPARE(shown()[1].text, QStringLiteral("kept.gpo Exists Replace ?"));
        QCOMPARE(TestFiles::read(file), QByteArray("old\r\n"));
        QCOMPARE(w.windowTitle(), QStringLiteral("kept"));
        QCOMPARE(stored(QStringLiteral("gpopath")), QDir::toNativeSeparators(folder) + QDir::separator());
    }

    void loadtestLoadsTheSampleBesideTheProgram_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("sample present") << true;
        QTest::newRow("sample missing") << false;
    }

    void loadtestLoadsTheSampleBesideTheProgram()
    {
        QFETCH(bool, present);
        const QByteArray sample = "0001,0001,10:00:00:00,10:00:00:00,Opening, wide\r\n0002,0000,10:00:04:00,10:00:04:00,\r\n";
        if (present)
            QVERIFY(TestFiles::write(programFile(QStringLiteral("edlf_8b23.gpo")), sample));
        Tedlf &w = openShown();
        addEvents(w, {{"09:00:00:00", "0004"}});
        w.loadtest1->trigger();
        if (present) {
            QCOMPARE(rowsOf(w.captureList()), Rows({eventRow("0001", "0001", "10:00:00:00", "Opening, wide"),
                                                    eventRow("0002", "0000", "10:00:04:00")}));
            QCOMPARE(w.windowTitle(), QStringLiteral("edlf_8b23"));
        } else {
            QCOMPARE(rowsOf(w.captureList()), Rows({eventRow("0001", "0004", "09:00:00:00")}));
            QCOMPARE(w.windowTitle(), QStringLiteral("edlf"));
        }
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(shown().size(), 0);
    }

    // --- Exit ----------------------------------------------------------------------------------

    void exitSequence_data()
    {
        QTest::addColumn<QString>("list"); // "", "rows", "deleted" (rows not saved, then Delete All)
        QTest::addColumn<QString>("answer"); // to the question; empty: none is asked
        QTest::addColumn<bool>("exits");
        QTest::newRow("empty list: no question") << "" << "" << true;
        QTest::newRow("rows, OK") << "rows" << "ok" << true;
        QTest::newRow("rows, Cancel") << "rows" << "cancel" << false;
        // Undo could still bring them back: they are not given up without the question.
        QTest::newRow("rows deleted, not saved, Cancel") << "deleted" << "cancel" << false;
        QTest::newRow("rows deleted, not saved, OK") << "deleted" << "ok" << true;
    }

    void exitSequence()
    {
        QFETCH(QString, list);
        QFETCH(QString, answer);
        QFETCH(bool, exits);
        Tedlf &w = openShown();
        if (!list.isEmpty())
            addShortShow(w);
        if (list == QLatin1String("deleted"))
            w.kdeleteall->click();
        m_devices.calls.clear();
        if (!answer.isEmpty())
            m_dialogs->then(answer == QLatin1String("ok") ? DialogScript::ok() : DialogScript::cancel());
        QSignalSpy timer(w.Timer1, &QTimer::timeout);

        QTest::mouseClick(w.kexit, Qt::LeftButton);
        const bool asked = !answer.isEmpty();
        QCOMPARE(shown().size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(shown()[0].text, QStringLiteral("Exit without saving EDL?"));
            QCOMPARE(shown()[0].caption, QStringLiteral("Exit File"));
        }
        if (!exits) {
            QCOMPARE(m_devices.calls, QStringList());
            QVERIFY(!w.Timer1->isActive());
            QVERIFY(w.isVisible());
            return;
        }
        // The ports close at once; the windows go a second later.
        QCOMPARE(m_devices.calls, QStringList{"StopDevices"});
        QVERIFY(w.isVisible());
        QVERIFY(timer.wait(5000));
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(m_devices.calls, QStringList({"StopDevices", "CloseInput", "CloseWindow", "StopDevices"}));
        // The program's own close keeps the settings file as it is (no close message).
        QVERIFY(SettingsFile);
    }

    void closingTheWindowAsksNothing()
    {
        Tedlf &w = openShown();
        addShortShow(w);
        m_devices.calls.clear();
        QVERIFY(w.close());
        QCOMPARE(shown().size(), 0);
        QCOMPARE(m_devices.calls, QStringList{"StopDevices"});
        QVERIFY(!SettingsFile); // closed with the close message
    }

    void closingWhileEditingTheGridKeepsTheEdit()
    {
        Tedlf &w = openShown();
        QTableWidget *grid = w.cameragrid;
        grid->setFocus();
        grid->editItem(grid->item(2, 2));
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && grid->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("A/V"));
        QVERIFY(w.close());
        QCOMPARE(stored(QStringLiteral("edittype2")), QStringLiteral("A/V"));
    }
};

QTEST_MAIN(TestCaptureWindow)
#include "tst_capture_window.moc"
