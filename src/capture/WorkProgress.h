#pragma once

#include "CaptureDocument.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

#include <QProgressBar>
#include <QWidget>

// The progress of a long piece of work of the capture window (load, make, save, recovery), which
// runs on the user-interface thread: once the work has taken ShowAfterMs, a progress bar shows
// along the bottom of the window (or in a small window of its own while the capture window is not
// shown yet), and from then on the window keeps painting: every UpdateEveryMs the events other
// than the operator's input are handled (device events go on arriving, the window repaints).
// Gone when the object goes.
class WorkProgress final : public DocumentWork {
public:
    static constexpr int ShowAfterMs = 500;
    static constexpr int UpdateEveryMs = 40;

    WorkProgress(QWidget *window, QString what);
    ~WorkProgress() override;
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    void step(qint64 done, qint64 total) override;

    // The bar, once shown.
    QProgressBar *bar() const { return m_bar; }
    // Some work with a progress is running (events handled during it must not start another).
    static bool running() { return s_running > 0; }
    // Tests make the bar show at once.
    static void setShowAfterMs(int ms);

private:
    void show();

    QPointer<QWidget> m_window;
    QString m_what;
    QElapsedTimer m_clock;
    qint64 m_lastUpdate = 0;
    std::unique_ptr<QWidget> m_ownWindow; // while the capture window is not shown
    QPointer<QProgressBar> m_bar;
    bool m_cursorSet = false;
    static int s_running;
    static int s_showAfterMs;
};
