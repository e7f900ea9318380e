#pragma once

#include <QWidget>

class QLabel;

// On/off switch with an optional text beside it (the on text or the off text, by state).
class SwitchButton : public QWidget {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    // Emits checkedChanged only when the state changes.
    void setChecked(bool checked);
    void toggle() { setChecked(!checked_); }

    void setOnText(const QString& text);
    void setOffText(const QString& text);
    QString onText() const { return onText_; }
    QString offText() const { return offText_; }
    // The text shown now.
    QString text() const;

signals:
    void checkedChanged(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QWidget* indicator_;
    QLabel* label_;
    QString onText_;
    QString offText_;
    bool checked_ = false;
};
