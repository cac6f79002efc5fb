#pragma once

#include <QApplication>

// The application object: catches what escapes an event handler at the event loop.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
