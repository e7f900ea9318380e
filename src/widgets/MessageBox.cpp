#include "widgets/MessageBox.h"

#include "widgets/Buttons.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QVBoxLayout>

namespace {

struct Seam {
    QMutex mutex;
    QList<bool> answers;
    QList<MessageBox::Answered> history;
};

Seam& seam() {
    static Seam instance;
    return instance;
}

constexpr int kCardMinWidth = 380;
constexpr int kCardMaxWidth = 540;

} // namespace

MessageBox::MessageBox(const QString& title, const QString& content, QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setWindowTitle(title);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("messageBoxCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#messageBoxCard { background: white; border: 1px solid #D8D8D8;"
                                        " border-radius: 10px; }"));
    card_->setMinimumWidth(kCardMinWidth);
    card_->setMaximumWidth(kCardMaxWidth);
    outer->addWidget(card_, 0, Qt::AlignCenter);

    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    textLayout_ = new QVBoxLayout;
    textLayout_->setContentsMargins(24, 22, 24, 22);
    textLayout_->setSpacing(12);
    titleLabel_ = new QLabel(title, card_);
    titleLabel_->setFont(Theme::font(13, QFont::DemiBold));
    titleLabel_->setWordWrap(true);
    contentLabel_ = new QLabel(content, card_);
    contentLabel_->setFont(Theme::font(10));
    contentLabel_->setWordWrap(true);
    contentLabel_->setTextFormat(Qt::PlainText);
    contentLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textLayout_->addWidget(titleLabel_);
    textLayout_->addWidget(contentLabel_);
    cardLayout->addLayout(textLayout_);

    auto* buttonArea = new QWidget(card_);
    buttonArea->setObjectName(QStringLiteral("messageBoxButtons"));
    buttonArea->setAttribute(Qt::WA_StyledBackground);
    buttonArea->setStyleSheet(
        QStringLiteral("#messageBoxButtons { background: #F3F3F3; border-top: 1px solid #E5E5E5;"
                       " border-bottom-left-radius: 10px; border-bottom-right-radius: 10px; }"));
    buttonLayout_ = new QHBoxLayout(buttonArea);
    buttonLayout_->setContentsMargins(24, 18, 24, 18);
    buttonLayout_->setSpacing(12);
    yesButton_ = new PrimaryPushButton(QStringLiteral("确定"), buttonArea);
    cancelButton_ = new PushButton(QStringLiteral("取消"), buttonArea);
    yesButton_->setMinimumWidth(110);
    cancelButton_->setMinimumWidth(110);
    buttonLayout_->addWidget(yesButton_, 1);
    buttonLayout_->addWidget(cancelButton_, 1);
    cardLayout->addWidget(buttonArea);

    connect(yesButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    yesButton_->setDefault(true);

    if (parent) {
        parent->window()->installEventFilter(this);
    }
}

void MessageBox::setContentRichText(bool richText) {
    contentLabel_->setTextFormat(richText ? Qt::RichText : Qt::PlainText);
    contentLabel_->setOpenExternalLinks(richText);
    contentLabel_->setTextInteractionFlags(richText ? Qt::TextBrowserInteraction : Qt::TextSelectableByMouse);
}

void MessageBox::setContentStyleSheet(const QString& styleSheet) {
    contentLabel_->setStyleSheet(styleSheet);
}

int MessageBox::exec() {
    {
        Seam& s = seam();
        QMutexLocker lock(&s.mutex);
        if (!s.answers.isEmpty()) {
            const bool answer = s.answers.takeFirst();
            s.history.append({titleLabel_->text(), contentLabel_->text(), yesButton_->text(),
                              cancelButton_->text(), !cancelButton_->isHidden(), answer});
            setResult(answer ? Accepted : Rejected);
            return result();
        }
    }
    return QDialog::exec();
}

void MessageBox::setNextAnswers(const QList<bool>& answers) {
    Seam& s = seam();
    QMutexLocker lock(&s.mutex);
    s.answers = answers;
}

int MessageBox::pendingAnswers() {
    Seam& s = seam();
    QMutexLocker lock(&s.mutex);
    return static_cast<int>(s.answers.size());
}

QList<MessageBox::Answered> MessageBox::takeHistory() {
    Seam& s = seam();
    QMutexLocker lock(&s.mutex);
    return std::exchange(s.history, {});
}

void MessageBox::paintEvent(QPaintEvent*) {
    if (!parentWidget()) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 76));
}

void MessageBox::showEvent(QShowEvent* event) {
    coverParent();
    QDialog::showEvent(event);
}

bool MessageBox::eventFilter(QObject* watched, QEvent* event) {
    if (parentWidget() && watched == parentWidget()->window() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible()) {
        coverParent();
    }
    return QDialog::eventFilter(watched, event);
}

void MessageBox::coverParent() {
    const QWidget* parent = parentWidget();
    if (!parent || !parent->window()->isVisible()) {
        adjustSize();
        return;
    }
    const QWidget* window = parent->window();
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}
