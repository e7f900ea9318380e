#pragma once

#include <QWidget>

#include <atomic>

class QScrollBar;
class TextEdit;

// The log page: edge's reformatted output of the current run. It follows the newest line until
// the user scrolls back; the clock resumes following some seconds after the last scroll.
class Interface_Log : public QWidget {
    Q_OBJECT
public:
    explicit Interface_Log(QWidget* parent = nullptr);

    TextEdit* LogEdit;
    QScrollBar* scrollbar;

    // Written on the GUI thread, read by the clock on the scheduler's thread.
    std::atomic<double> last_scroll_time;
    std::atomic<bool> log_paused{false};

    // Wall-clock time in seconds with fractions, the unit of last_scroll_time.
    static double now_seconds();

signals:
    void append_log_signal(const QString& line);
    void clear_log_signal(const QString& text);
    void resume_log_signal();

public slots:
    void on_scrollbar_moved();
    void on_LogBox_changed(const QString& line);

private:
    void replace_log(const QString& text);
    void resume_following();

    bool has_lines_ = false;
};
