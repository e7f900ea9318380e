#include "widgets/GroupedSettingCard.h"

#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

SettingRow::SettingRow(FluentIcon icon, const QString& title, const QString& description, QWidget* control,
                       int stretch, QWidget* parent)
    : QWidget(parent), control_(control) {
    rowLayout_ = new QHBoxLayout(this);
    rowLayout_->setContentsMargins(20, 12, 20, 12);
    rowLayout_->setSpacing(16);

    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedSize(18, 18);
    iconLabel_->setPixmap(fluent_icon(icon, Theme::kText).pixmap(18, 18));
    rowLayout_->addWidget(iconLabel_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(Theme::font(10));
    descriptionLabel_ = new QLabel(description, this);
    descriptionLabel_->setFont(Theme::font(9));
    descriptionLabel_->setStyleSheet(QStringLiteral("color: #606060;"));
    texts->addWidget(titleLabel_);
    texts->addWidget(descriptionLabel_);
    rowLayout_->addLayout(texts, stretch > 0 ? 1 : 1);

    if (control) {
        // Screen readers name the row's control by the row's title (which may be a link).
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(QTextDocumentFragment::fromHtml(title).toPlainText());
        control->setParent(this);
        rowLayout_->addWidget(control, stretch,
                              stretch > 0 ? Qt::Alignment() : Qt::AlignRight | Qt::AlignVCenter);
    }
}

GroupedSettingCard::GroupedSettingCard(const QString& title, QWidget* parent) : HeaderCard(title, parent) {
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->setSpacing(0);
}

SettingRow* GroupedSettingCard::addGroup(FluentIcon icon, const QString& title, const QString& description,
                                         QWidget* control, int stretch) {
    if (!rows_.isEmpty()) {
        auto* line = new QFrame(bodyView());
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: #EAEAEA; border: none; margin: 0 20px;"));
        bodyLayout()->addWidget(line);
    }
    auto* row = new SettingRow(icon, title, description, control, stretch, bodyView());
    bodyLayout()->addWidget(row);
    rows_.append(row);
    return row;
}
