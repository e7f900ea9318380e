#pragma once

#include "edge/EdgeSession.h"

#include <QWidget>

class QScrollBar;
class TextEdit;

// The log page: edge's reformatted output of the current run. It follows the newest line until
// the user scrolls back; the clock resumes following some seconds after the last scroll.
class Interface_Log : public QWidget, public LogFollow {
    Q_OBJECT
public:
    explicit Interface_Log(QWidget* parent = nullptr);

    TextEdit* LogEdit;
    QScrollBar* scrollbar;

signals:
    void append_log_signal(const QString& line);
    void clear_log_signal(const QString& text);
    void resume_log_signal();

public slots:
    void on_scrollbar_moved();
    void on_LogBox_changed(const QString& line);
    // Opening a secondary window gives the log view the plain "font-size:10pt;" style, dropping
    // its rounded white frame.
    void restyle_for_secondary_window();

private:
    void replace_log(const QString& text);
    void resume_following();

    bool has_lines_ = false;
};
