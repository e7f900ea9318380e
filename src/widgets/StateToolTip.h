#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// Small floating panel over a parent: a busy indicator, a title line and a content line. In its done
// state it shows a check mark and closes (deletes) itself shortly after.
class StateToolTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 1000;

    StateToolTip(const QString& title, const QString& content, QWidget* parent);

    void setTitle(const QString& title);
    void setContent(const QString& content);
    QString title() const;
    QString content() const;
    void setContentVisible(bool visible);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* contentLabel() const { return contentLabel_; }

    // true: done (check mark, closes itself after kCloseDelayMs); false: busy again.
    void setState(bool done);
    bool isDone() const { return done_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* titleLabel_;
    QLabel* contentLabel_;
    QWidget* indicator_;
    QTimer* spin_;
    QTimer* closeTimer_;
    int angle_ = 0;
    bool done_ = false;
};
