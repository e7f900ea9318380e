#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Modal message box over its parent window: the window is dimmed and a card in the middle shows the
// title, the content and a button row with the confirm (yesButton) and cancel buttons. Callers relabel
// or hide the buttons and may add to the button row. exec() returns non-zero when confirmed.
//
// Tests answer boxes without showing them: setNextAnswers({true, false}) makes the next exec() calls
// return those answers at once, in order; what each answered box showed is kept for takeHistory().
class MessageBox : public QDialog {
    Q_OBJECT
public:
    MessageBox(const QString& title, const QString& content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* contentLabel() const { return contentLabel_; }
    QPushButton* yesButton() const { return yesButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QHBoxLayout* buttonLayout() const { return buttonLayout_; }
    QVBoxLayout* textLayout() const { return textLayout_; }

    // Shows the content as rich text (links open in the browser) or as plain text.
    void setContentRichText(bool richText);
    void setContentStyleSheet(const QString& styleSheet);

    int exec() override;

    struct Answered {
        QString title;
        QString content;
        QString yesText;
        QString cancelText;
        bool cancelVisible = true;
        bool answer = false;
    };
    static void setNextAnswers(const QList<bool>& answers);
    static int pendingAnswers();
    static QList<Answered> takeHistory();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverParent();

    QWidget* card_;
    QLabel* titleLabel_;
    QLabel* contentLabel_;
    QPushButton* yesButton_;
    QPushButton* cancelButton_;
    QHBoxLayout* buttonLayout_;
    QVBoxLayout* textLayout_;
};
