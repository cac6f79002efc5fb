// The capture window's controls: where each one goes, and how they grow with the font in use
// and with the window; its menus.

#include "CaptureWindow.h"

#include "AnchorLayout.h"
#include "CameraTable.h"
#include "CaptureListFollower.h"
#include "KxSettings.h"
#include "LinesView.h"
#include "MenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Capture list columns: width, the narrowest a column may be dragged to, and the text it was
// designed to show whole.
struct ListColumn {
    int width;
    int minimum;
    const char *fullText;
};
constexpr ListColumn ListColumns[CaptureList::ColumnCount] = {
    {34, 8, "0000"}, {50, 12, "0000"}, {70, 40, "00:00:00:00"}, {70, 40, "00:00:00:00"}, {1200, 0, ""}};

const QString TimecodeText = QStringLiteral("00:00:00:00");

constexpr int GridRows = CameraTable::CameraCount + 1;
constexpr int GridColumns = 3;
constexpr int GridColumnWidths[GridColumns] = {50, 232, 75};
constexpr int GridNameColumn = 1;
constexpr int GridRowHeight = 24;

// The line height of the designed font (8 point at 96 dpi); a font in use that is taller makes
// every designed size larger by the same ratio.
constexpr double DesignFontHeight = 13.0;

// Designed places inside the panels.
const QRect TimecodePlace(120, 4, 128, 25);
const QRect LostEventsPlace(256, 4, 240, 25);
constexpr int TimecodePixels = 21;
constexpr int CommandButtonY = 4, CommandButtonWidth = 70, CommandButtonHeight = 25, CommandButtonPitch = 76;
constexpr int KeyLabelHeight = 22, KeyButtonY = 24, KeyButtonHeight = 25, KeyLabelPixels = 19;
// Room kept between buttons that grew to their captions.
constexpr int ButtonGap = 3;
// The capture list keeps at least this many rows on screen when the window is made small.
constexpr int MinimumListRows = 3;

// Function-key buttons F2 to F9 in Panel2: x and width; all 25 high at y = 24.
struct KeyPlace {
    int x;
    int width;
};
constexpr KeyPlace FunctionKeyPlaces[8] = {{0, 68}, {75, 73}, {151, 68}, {226, 68},
                                           {302, 68}, {377, 68}, {453, 68}, {528, 68}};

// The camera grid's cells take the text while it is typed, so that the EDL uses what the grid
// shows even while a cell is being edited.
class LiveEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            auto *self = const_cast<LiveEditDelegate *>(this);
            connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
        }
        return editor;
    }
};

QPushButton *commandButton(QWidget *panel, const char *name, const QString &caption, int x)
{
    auto *button = new QPushButton(caption, panel);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, CommandButtonY, CommandButtonWidth, CommandButtonHeight);
    return button;
}

// The width a push button needs to show its caption whole in its font: the text's advance and
// the margins its style draws around the text.
int buttonWidthFor(const QPushButton *button, int height)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = QRect(0, 0, 200, height);
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QString shown = button->text();
    shown.replace(QLatin1String("&&"), QLatin1String("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return button->fontMetrics().horizontalAdvance(shown) + (200 - contents.width()) + 2;
}

QMenu *subMenu(QWidget *parent, const char *name, const QString &caption)
{
    auto *menu = new QMenu(caption, parent);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

namespace {
// Which sides of the client area a widget keeps its distance to as the window is resized.
using A = AnchorLayout;
} // namespace

void Tedlf::buildLayout()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    m_layout = new AnchorLayout(QSize(DesignClientWidth, DesignClientHeight), client);
    // Top to bottom, as the window shows them; arrangeForFont sizes them for the font in use.
    buildTimecodePanel(client);
    buildCaptureListView(client);
    buildCameraGrid(client);
    buildCommandPanel(client);
    buildMemo(client);
    buildFunctionKeys(client);
    setCentralWidget(client);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    List1->installEventFilter(this);
    List1->viewport()->installEventFilter(this);
}

// The running timecode, with the lost-events line beside it.
void Tedlf::buildTimecodePanel(QWidget *client)
{
    auto *timecodePanel = new QFrame(client);
    timecodePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_layout->addWidget(timecodePanel, QRect(0, 0, 504, 33), A::Left | A::Top | A::Right);

    tcpoz = new QLabel(QStringLiteral("00:00:00:00"), timecodePanel);
    tcpoz->setObjectName(QStringLiteral("tcpoz"));
    tcpoz->setGeometry(TimecodePlace);
    tcpoz->setAutoFillBackground(true);
    QPalette lime = tcpoz->palette();
    lime.setColor(QPalette::Window, QColor(0, 255, 0));
    lime.setColor(QPalette::WindowText, Qt::black);
    tcpoz->setPalette(lime);
    m_timecodePanel = timecodePanel;

    lostevents = new QLabel(timecodePanel);
    lostevents->setObjectName(QStringLiteral("lostevents"));
    {
        QPalette red = lostevents->palette();
        red.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
        lostevents->setPalette(red);
    }
    lostevents->hide();
}

// The capture list: whole rows selected, sorted only by a click on a heading.
void Tedlf::buildCaptureListView(QWidget *client)
{
    List1 = new QTableView(client);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setModel(&captureList());
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setShowGrid(true);
    List1->setWordWrap(false);
    List1->setSortingEnabled(false); // header clicks sort once, through List1ColumnClick
    List1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    {
        QHeaderView *rows = List1->verticalHeader();
        rows->hide();
        // One fixed height for every row: the view never measures rows, whatever their number.
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setMinimumSectionSize(1);
        QHeaderView *columns = List1->horizontalHeader();
        columns->setSectionsClickable(true);
        columns->setHighlightSections(false);
        columns->setSortIndicatorShown(false);
        columns->setStretchLastSection(false);
        columns->setMinimumSectionSize(0);
        // Column widths: arrangeForFont.
        connect(columns, &QHeaderView::sectionResized, this, [columns](int section, int, int size) {
            if (section >= 0 && section < CaptureList::ColumnCount && size < ListColumns[section].minimum)
                columns->resizeSection(section, ListColumns[section].minimum);
        });
    }
    m_layout->addWidget(List1, QRect(0, 40, 486, 394), A::Left | A::Top | A::Bottom);
    m_follower = new CaptureListFollower(List1);
}

// The camera table: reel name and edit type of each camera, edited in place.
void Tedlf::buildCameraGrid(QWidget *client)
{
    cameragrid = new QTableWidget(GridRows, GridColumns, client);
    cameragrid->setObjectName(QStringLiteral("cameragrid"));
    cameragrid->horizontalHeader()->hide();
    cameragrid->verticalHeader()->hide();
    // The columns always fit across; the 16 cameras scroll when the window is too low for them.
    cameragrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cameragrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cameragrid->setShowGrid(true);
    cameragrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    cameragrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    cameragrid->setItemDelegate(new LiveEditDelegate(cameragrid));
    cameragrid->verticalHeader()->setMinimumSectionSize(1);
    cameragrid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    cameragrid->horizontalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < GridColumns; ++c)
        cameragrid->setColumnWidth(c, GridColumnWidths[c]);
    // The name column takes the width the other two leave, so that the edit type keeps its room
    // beside the scroll bar when one shows.
    cameragrid->horizontalHeader()->setSectionResizeMode(GridNameColumn, QHeaderView::Stretch);
    for (int r = 0; r < GridRows; ++r) {
        for (int c = 0; c < GridColumns; ++c) {
            auto *item = new QTableWidgetItem;
            if (r == 0 || c == 0) {
                // Headings and camera numbers: fixed cells, neither editable nor selectable.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(cameragrid->palette().button());
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            }
            cameragrid->setItem(r, c, item);
        }
    }
    cameragrid->setCurrentCell(1, 1);
    m_layout->addWidget(cameragrid, QRect(500, 0, 362, 434), A::Left | A::Top | A::Bottom);
}

// The command buttons below the list.
void Tedlf::buildCommandPanel(QWidget *client)
{
    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Kfilname = commandButton(Panel1, "Kfilname", QStringLiteral("File Name"), 4);
    kdelete = commandButton(Panel1, "kdelete", QStringLiteral("Delete"), 80);
    Kcomment = commandButton(Panel1, "Kcomment", QStringLiteral("Comment"), 156);
    kdeleteall = commandButton(Panel1, "kdeleteall", QStringLiteral("Delete All"), 232);
    button5 = commandButton(Panel1, "button5", QStringLiteral("Make"), 308);
    button6 = commandButton(Panel1, "button6", QStringLiteral("button6"), 384);
    button6->setEnabled(false);
    makesave = commandButton(Panel1, "makesave", QStringLiteral("Make&&Save"), 460);
    kexit = commandButton(Panel1, "kexit", QStringLiteral("Exit"), 536);
    m_commandButtons = {Kfilname, kdelete, Kcomment, kdeleteall, button5, button6, makesave, kexit};
    m_layout->addWidget(Panel1, QRect(0, 434, 862, 33), A::Left | A::Right | A::Bottom);
}

// The EDL made, read-only, in a fixed-pitch font.
void Tedlf::buildMemo(QWidget *client)
{
    Memo1 = new LinesView(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("EDL"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont(QStringLiteral("Courier New"));
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setFixedPitch(true);
    memoFont.setPointSize(8);
    Memo1->setFont(memoFont);
    m_layout->addWidget(Memo1, QRect(0, 463, 869, 193), A::Left | A::Right | A::Bottom);
}

// The function-key panel: F2 to F9, each a caption above its button.
void Tedlf::buildFunctionKeys(QWidget *client)
{
    Panel2 = new QFrame(client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    QFont keyFont = font();
    keyFont.setBold(true);
    keyFont.setPixelSize(19);
    QPushButton **keys[8] = {&F2, &F3, &F4, &F5, &F6, &F7, &F8, &F9};
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("F%1").arg(i + 2);
        const KeyPlace place = FunctionKeyPlaces[i];
        auto *label = new QLabel(name, Panel2);
        label->setObjectName(QStringLiteral("Label") + name);
        label->setFont(keyFont);
        label->setGeometry(place.x + 4, 0, place.width - 4, KeyLabelHeight);
        m_keyLabels[static_cast<size_t>(i)] = label;
        auto *button = new QPushButton(Panel2);
        button->setObjectName(name);
        button->setGeometry(place.x, KeyButtonY, place.width, KeyButtonHeight);
        // The buttons act on the mouse button going down, not on a click: activating a focused
        // button from the keyboard does nothing.
        button->installEventFilter(this);
        // A click leaves the keyboard focus where it was: in the list, the row chosen there
        // stays the one the keys comment.
        button->setFocusPolicy(Qt::TabFocus);
        *keys[i] = button;
        m_functionKeys[static_cast<size_t>(i)] = button;
    }
    F2->setText(QStringLiteral("Keep"));
    F3->setText(QStringLiteral("Discard"));
    m_layout->addWidget(Panel2, QRect(0, 651, 861, 70), A::Left | A::Right | A::Bottom);
}

void Tedlf::changeEvent(QEvent *event)
{
    TKxForm::changeEvent(event);
    // A desktop's own font for the window (its font size and name) comes through here.
    if (event->type() == QEvent::FontChange && m_layout)
        arrangeForFont();
}

void Tedlf::arrangeForFont()
{
    // A font taller than the designed one takes every designed size up by the same ratio; then
    // each button grows further where its caption needs it.
    const double scale = std::max(1.0, QFontMetricsF(font()).height() / DesignFontHeight);
    const double before = m_layout->scale();
    m_layout->setScale(scale);
    auto scaled = [this](const QRect &designed) { return m_layout->scaled(designed); };
    auto pixels = [scale](int designed) { return qRound(designed * scale); };

    // The sans that stands in for a missing Tahoma can be wider: the label keeps its designed
    // size and the font shrinks until the frames show.
    tcpoz->setGeometry(scaled(TimecodePlace));
    QFont timecodeFont(QStringLiteral("Tahoma"));
    timecodeFont.setStyleHint(QFont::SansSerif);
    timecodeFont.setBold(true);
    timecodeFont.setPixelSize(pixels(TimecodePixels));
    while (timecodeFont.pixelSize() > 8
           && QFontMetrics(timecodeFont).horizontalAdvance(TimecodeText) > tcpoz->contentsRect().width())
        timecodeFont.setPixelSize(timecodeFont.pixelSize() - 1);
    tcpoz->setFont(timecodeFont);
    // Lost events are told beside the timecode, a little smaller.
    lostevents->setGeometry(scaled(LostEventsPlace));
    QFont lostFont = timecodeFont;
    lostFont.setPixelSize(std::max(8, timecodeFont.pixelSize() - 5));
    lostevents->setFont(lostFont);

    int right = 0;
    for (size_t i = 0; i < m_commandButtons.size(); ++i) {
        QPushButton *button = m_commandButtons[i];
        const QRect designed = scaled(QRect(4 + CommandButtonPitch * int(i), CommandButtonY, CommandButtonWidth,
                                            CommandButtonHeight));
        const int width = std::max(designed.width(), buttonWidthFor(button, designed.height()));
        const int x = i == 0 ? designed.x() : std::max(designed.x(), right + pixels(ButtonGap));
        button->setGeometry(x, designed.y(), width, designed.height());
        right = x + width;
    }
    m_commandExtent = right + pixels(4);

    QFont keyFont = font();
    keyFont.setBold(true);
    keyFont.setPixelSize(pixels(KeyLabelPixels));
    for (QLabel *label : m_keyLabels)
        label->setFont(keyFont);
    layoutFunctionKeys();

    fitCameraGrid();

    // The capture list: as designed, unless the font in use needs more to show the column's text
    // whole (the view elides what does not fit: a timecode would lose its frames).
    List1->verticalHeader()->setDefaultSectionSize(List1->fontMetrics().height() + 4);
    QHeaderView *columns = List1->horizontalHeader();
    const int textMargins = 2 * (List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List1) + 1) + 1;
    const int headerMargins = 2 * List1->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, columns) + 2;
    for (int c = 0; c < CaptureList::ColumnCount; ++c) {
        const int needed = std::max(List1->fontMetrics().horizontalAdvance(QLatin1String(ListColumns[c].fullText)) + textMargins,
                                    columns->fontMetrics().horizontalAdvance(captureList().headerData(c, Qt::Horizontal).toString())
                                        + headerMargins);
        columns->resizeSection(c, std::max(pixels(ListColumns[c].width), needed));
    }

    updateMinimumSize();
    // A window sized for the previous font keeps its proportions.
    if (before != scale && isVisible())
        resize(qRound(width() * scale / before), qRound(height() * scale / before));
}

void Tedlf::fitCameraGrid()
{
    // The camera table's rows and columns, at least as high as its font and as wide as the texts
    // of its fixed cells (the headings and the camera numbers), the grid line included.
    const double scale = m_layout->scale();
    const QFontMetrics metrics(cameragrid->font());
    const int cellMargins = 2 * (cameragrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cameragrid) + 1) + 2;
    cameragrid->verticalHeader()->setDefaultSectionSize(std::max(qRound(GridRowHeight * scale), metrics.height() + 4));
    for (int c = 0; c < GridColumns; ++c) {
        if (c == GridNameColumn)
            continue; // what the others leave
        int widest = 0;
        for (int r = 0; r < GridRows; ++r) {
            if (!(cameragrid->item(r, c)->flags() & Qt::ItemIsEditable))
                widest = std::max(widest, metrics.horizontalAdvance(cameragrid->item(r, c)->text()));
        }
        cameragrid->setColumnWidth(c, std::max(qRound(GridColumnWidths[c] * scale), widest + cellMargins));
    }
}

void Tedlf::layoutFunctionKeys()
{
    // Each key at its designed place, or further right and wider where its caption needs more
    // room; its "F" label goes with it.
    const double scale = m_layout->scale();
    auto scaled = [this](const QRect &designed) { return m_layout->scaled(designed); };
    int right = 0;
    for (size_t i = 0; i < m_functionKeys.size(); ++i) {
        const KeyPlace place = FunctionKeyPlaces[i];
        const QRect designed = scaled(QRect(place.x, KeyButtonY, place.width, KeyButtonHeight));
        QPushButton *key = m_functionKeys[i];
        const int width = std::max(designed.width(), buttonWidthFor(key, designed.height()));
        const int x = i == 0 ? designed.x() : std::max(designed.x(), right + qRound(ButtonGap * scale));
        key->setGeometry(x, designed.y(), width, designed.height());
        const QRect label = scaled(QRect(place.x + 4, 0, place.width - 4, KeyLabelHeight));
        m_keyLabels[i]->setGeometry(x + (label.x() - designed.x()), label.y(), width - (label.x() - designed.x()),
                                    std::max(label.height(), m_keyLabels[i]->fontMetrics().height()));
        right = x + width;
    }
    m_keysExtent = right;
    updateMinimumSize();
}

void Tedlf::updateMinimumSize()
{
    // Made small, the window keeps every button and the camera table's width whole and a few
    // rows of the capture list; the lists and the memo give up their room first.
    const double scale = m_layout->scale();
    auto pixels = [scale](int designed) { return qRound(designed * scale); };
    const int width = std::max({m_commandExtent + pixels(DesignClientWidth - 862), m_keysExtent + pixels(DesignClientWidth - 861),
                                pixels(862), tcpoz->geometry().right() + pixels(4) + pixels(DesignClientWidth - 504)});
    const int listHeight = pixels(394);
    const int rows = List1->verticalHeader()->defaultSectionSize() * MinimumListRows + List1->horizontalHeader()->height();
    const int height = pixels(DesignClientHeight) - listHeight + std::min(listHeight, rows + 4);
    centralWidget()->setMinimumSize(width, height);
}

void Tedlf::buildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    GPO1 = subMenu(this, "GPO1", QStringLiteral("File"));
    SaveGPO1 = menuItem(GPO1, "SaveGPO1", QStringLiteral("Save GPO"), QKeySequence(Qt::CTRL | Qt::Key_S));
    LoadGPO1 = menuItem(GPO1, "LoadGPO1", QStringLiteral("Load GPO"), QKeySequence(Qt::CTRL | Qt::Key_L));
    MakeEdl1 = menuItem(GPO1, "MakeEdl1", QStringLiteral("Make Edl"), QKeySequence(Qt::CTRL | Qt::Key_M));
    SaveEDL1 = menuItem(GPO1, "SaveEDL1", QStringLiteral("Save EDL"), QKeySequence(Qt::CTRL | Qt::Key_E));
    ExportTimeline1 = menuItem(GPO1, "ExportTimeline1", QStringLiteral("Export Timeline\u2026"));
    cleargpo = menuItem(GPO1, "cleargpo", QStringLiteral("Clear GPO"), QKeySequence(Qt::CTRL | Qt::Key_G));
    desktop1 = menuItem(GPO1, "desktop1", QStringLiteral("Save/Load Desktop"));
    Exit1 = menuItem(GPO1, "Exit1", QStringLiteral("Exit"));
    MainMenu1->addMenu(GPO1);

    Edit1 = subMenu(this, "Edit1", QStringLiteral("Edit"));
    Undo1 = menuItem(Edit1, "Undo1", QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Undo1->setEnabled(false);
    MainMenu1->addMenu(Edit1);

    EDLFormat1 = subMenu(this, "EDLFormat1", QStringLiteral("EDL Format"));
    CorvaneLayout1 = menuItem(EDLFormat1, "CorvaneLayout1", QStringLiteral("Corvane layout"));
    CMX36001 = menuItem(EDLFormat1, "CMX36001", QStringLiteral("CMX 3600"));
    MarkersEDL1 = menuItem(EDLFormat1, "MarkersEDL1", QStringLiteral("Markers EDL"));
    auto *layouts = new QActionGroup(this);
    for (QAction *layout : {CorvaneLayout1, CMX36001, MarkersEDL1}) {
        layout->setCheckable(true);
        layouts->addAction(layout);
    }
    CorvaneLayout1->setChecked(true);
    EDLFormat1->addSeparator();
    OneEDLPerCamera1 = menuItem(EDLFormat1, "OneEDLPerCamera1", QStringLiteral("One EDL per camera"));
    OneEDLPerCamera1->setCheckable(true);
    MainMenu1->addMenu(EDLFormat1);

    Interface1 = subMenu(this, "Interface1", QStringLiteral("Setup"));
    filename1 = menuItem(Interface1, "filename1", QStringLiteral("File Name"));
    USB1 = menuItem(Interface1, "USB1", QStringLiteral("USB"));
    GPO8 = menuItem(Interface1, "GPO8", QStringLiteral("GPO8 = Make+Save"));
    GPO8->setCheckable(true);
    MainMenu1->addMenu(Interface1);

    Help1 = subMenu(this, "Help1", QStringLiteral("Help"));
    CorvaneManual1 = subMenu(Help1, "CorvaneManual1", QStringLiteral("Corvane Manual"));
    English1 = menuItem(CorvaneManual1, "English1", QStringLiteral("English"));
    French1 = menuItem(CorvaneManual1, "French1", QStringLiteral("French"));
    CorvaneManual1->menuAction()->setObjectName(QStringLiteral("CorvaneManual1Item"));
    Help1->addMenu(CorvaneManual1);
    Manual1 = menuItem(Help1, "Manual1", QStringLiteral("Orvex-USB Manual"));
    OrvexNameDriver1 = menuItem(Help1, "OrvexNameDriver1", QStringLiteral("Orvex Name Driver"));
    OnlineSupport1 = menuItem(Help1, "OnlineSupport1", QStringLiteral("Online Support"));
    loadtest1 = menuItem(Help1, "loadtest1", QStringLiteral("loadtest"));
    Help1->addSeparator();
    About1 = menuItem(Help1, "About1", QStringLiteral("About Corvane"));
    MainMenu1->addMenu(Help1);

    FunctionMacro1 = subMenu(this, "FunctionMacro1", QStringLiteral("Function Key Macro"));
    QAction **macros[8] = {&F21, &F31, &F41, &F51, &F61, &F71, &F81, &F91};
    const Qt::Key keys[8] = {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5,
                             Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9};
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = QStringLiteral("F%11").arg(i + 2).toLatin1();
        *macros[i] = menuItem(FunctionMacro1, name.constData(), QStringLiteral("F%1").arg(i + 2), QKeySequence(keys[i]));
        // A hidden menu's items take no shortcuts; the window itself carries them.
        addAction(*macros[i]);
    }
    MainMenu1->addMenu(FunctionMacro1)->setVisible(false);
}

void Tedlf::fillCameraGrid()
{
    const QString headings[GridColumns] = {QStringLiteral("Camera"), QStringLiteral("Name"), QStringLiteral("Edit Type")};
    for (int c = 0; c < GridColumns; ++c)
        cameragrid->item(0, c)->setText(headings[c]);
    if (SettingsFile && !SettingsTerminateRequested()) {
        const CameraTable table = CameraTable::read([](const QString &key) { return SettingsFile->GetString(key); });
        for (int camera = 1; camera <= CameraTable::CameraCount; ++camera) {
            cameragrid->item(camera, 1)->setText(table.reelName(camera));
            cameragrid->item(camera, 2)->setText(table.editType(camera));
        }
    }
    for (int camera = 1; camera <= CameraTable::CameraCount; ++camera)
        cameragrid->item(camera, 0)->setText(QString::number(camera));
    fitCameraGrid();
}

