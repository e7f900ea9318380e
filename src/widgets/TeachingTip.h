#pragma once

#include "widgets/Icons.h"

#include <QPointer>
#include <QWidget>

class QLabel;

// The side of the tip that carries the tail pointing at the target: Top means the tip opens below it.
enum class TailPosition { Top, Bottom, Left, Right };

// A bubble pointing at a widget with a short text; it closes (deletes) itself after its duration.
class TeachingTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kForever = -1;

    // The tip is owned by parent (the target when parent is null) and floats above every window.
    static TeachingTip* create(QWidget* target, const QString& content, int duration = 1000,
                               TailPosition tail = TailPosition::Bottom, QWidget* parent = nullptr,
                               const QString& title = {});

    TeachingTip(QWidget* target, const QString& title, const QString& content, int duration,
                TailPosition tail, QWidget* parent);

    QString title() const;
    QString content() const;
    int duration() const { return duration_; }
    TailPosition tailPosition() const { return tail_; }
    QWidget* target() const { return target_; }

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> target_;
    QLabel* titleLabel_;
    QLabel* contentLabel_;
    int duration_;
    TailPosition tail_;
};
