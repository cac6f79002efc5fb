#pragma once

#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

// The recordings pattern of Export Timeline, under the file dialog's name: the pattern's field,
// "Check", and the list that tells each camera's file as found or missing. The check runs on a
// thread of its own (reading a recording may take a moment), its lines shown when it ends; the
// pattern is checked as the dialog opens and at each "Check".
class RecordingsPanel : public QWidget {
    Q_OBJECT
public:
    using Check = std::function<QStringList(const QString &pattern)>;

    explicit RecordingsPanel(QWidget *parent = nullptr);
    ~RecordingsPanel() override;

    // Shows pattern in the field and checks it with check.
    void start(const QString &pattern, Check check);
    QString pattern() const;
    // The check running now ends first.
    void finish();

    QLineEdit *field() const { return m_field; }
    QPushButton *checkButton() const { return m_checkButton; }
    QListWidget *list() const { return m_list; }
    // A check is running.
    bool checking() const { return m_thread != nullptr; }

private:
    void runCheck();

    QLineEdit *m_field;
    QPushButton *m_checkButton;
    QListWidget *m_list;
    Check m_check;
    QPointer<QThread> m_thread;
    bool m_again = false; // checked again once the running check ends
    int m_generation = 0; // a check's lines are shown only while no later start or finish came
};
