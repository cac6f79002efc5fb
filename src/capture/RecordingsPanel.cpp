#include "RecordingsPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <memory>

RecordingsPanel::RecordingsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordingsPanel"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("&Recordings:"), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("RecordingsEdit"));
    m_field->setPlaceholderText(QStringLiteral("/shows/gala/iso/{reel}.mov"));
    m_field->setToolTip(QStringLiteral("Each camera's recording: {reel} stands for its reel, {camera} for its number"));
    label->setBuddy(m_field);
    m_checkButton = new QPushButton(QStringLiteral("C&heck"), this);
    m_checkButton->setObjectName(QStringLiteral("RecordingsCheck"));
    m_checkButton->setAutoDefault(false);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("RecordingsList"));
    m_list->setMaximumHeight(m_list->fontMetrics().height() * 6);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_field, 0, 1);
    grid->addWidget(m_checkButton, 0, 2);
    grid->addWidget(m_list, 1, 0, 1, 3);
    connect(m_checkButton, &QPushButton::clicked, this, &RecordingsPanel::runCheck);
    connect(m_field, &QLineEdit::returnPressed, this, &RecordingsPanel::runCheck);
}

RecordingsPanel::~RecordingsPanel()
{
    finish();
}

void RecordingsPanel::start(const QString &pattern, Check check)
{
    finish();
    m_check = std::move(check);
    m_field->setText(pattern);
    m_list->clear();
    if (!pattern.trimmed().isEmpty())
        runCheck();
}

QString RecordingsPanel::pattern() const
{
    return m_field->text();
}

void RecordingsPanel::finish()
{
    m_again = false;
    if (m_thread)
        m_thread->wait();
    // Its lines, still on their way, are not shown.
    m_thread = nullptr;
    ++m_generation;
}

void RecordingsPanel::runCheck()
{
    if (!m_check)
        return;
    if (m_thread) {
        m_again = true;
        return;
    }
    const QString pattern = m_field->text().trimmed();
    if (pattern.isEmpty()) {
        m_list->clear();
        return;
    }
    m_list->clear();
    m_list->addItem(QStringLiteral("Checking\u2026"));
    auto lines = std::make_shared<QStringList>();
    QThread *thread = QThread::create([check = m_check, pattern, lines] { *lines = check(pattern); });
    m_thread = thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, lines, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_thread = nullptr;
        m_list->clear();
        m_list->addItems(*lines);
        if (m_again) {
            m_again = false;
            runCheck();
        }
    });
    thread->start();
}
