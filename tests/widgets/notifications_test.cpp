// Info bars, message boxes, state tool tips, teaching tips and the tool-tip filter.
#include "widgets/InfoBar.h"
#include "widgets/MessageBox.h"
#include "widgets/StateToolTip.h"
#include "widgets/TeachingTip.h"
#include "widgets/ToolTipFilter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

QWidget* shown_window(QSize size = {500, 400}) {
    auto* window = new QWidget;
    window->resize(size);
    window->show();
    return window;
}

} // namespace

TEST(ShowInfoBar, StyleAndPlacementFollowTheOutcome) {
    const struct {
        bool success;
        const char* background;
        FluentIcon icon;
    } cases[] = {
        {true, "#b5d2b0", FluentIcon::Accept},
        {false, "#f3d399", FluentIcon::Close},
    };
    std::unique_ptr<QWidget> window(shown_window());
    for (const auto& c : cases) {
        QPointer<InfoBar> bar = show_info_bar(window.get(), "已保存", c.success);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->backgroundColor().name(), c.background) << c.success;
        EXPECT_EQ(bar->icon(), c.icon);
        EXPECT_EQ(bar->content(), "已保存");
        EXPECT_TRUE(bar->title().isEmpty());
        EXPECT_FALSE(bar->isClosable());
        EXPECT_FALSE(bar->closeButton()->isVisibleTo(bar));
        EXPECT_EQ(bar->duration(), 2000);
        EXPECT_EQ(bar->position(), InfoBarPosition::BottomRight);
        EXPECT_EQ(bar->parentWidget(), window.get());

        const QRect area = window->rect();
        EXPECT_TRUE(area.contains(bar->geometry())) << "inside the parent";
        EXPECT_GT(bar->geometry().center().x(), area.center().x());
        EXPECT_GT(bar->geometry().center().y(), area.center().y());
        EXPECT_LT(area.right() - bar->geometry().right(), 40);
        EXPECT_LT(area.bottom() - bar->geometry().bottom(), 40);

        QSignalSpy closed(bar.data(), &InfoBar::closed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); })) << "the bar goes away by itself";
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST(ShowInfoBar, RisesAboveTheControlsItWouldCover) {
    std::unique_ptr<QWidget> window(shown_window());
    auto* button = new QPushButton("测试工具", window.get());
    button->setGeometry(340, 330, 130, 40);
    auto* hint = new QLabel("双击服务器即可设为当前服务器", window.get());
    hint->setGeometry(200, 280, 290, 30);
    button->show();
    hint->show();

    QPointer<InfoBar> first = show_info_bar(window.get(), "已复制", true);
    QPointer<InfoBar> second = show_info_bar(window.get(), "操作失败，请手动尝试关闭", false);
    for (const InfoBar* bar : {first.data(), second.data()}) {
        EXPECT_FALSE(bar->geometry().intersects(button->geometry())) << bar->content().toStdString();
        EXPECT_FALSE(bar->geometry().intersects(hint->geometry())) << bar->content().toStdString();
        EXPECT_TRUE(window->rect().contains(bar->geometry()));
        EXPECT_LT(window->rect().right() - bar->geometry().right(), 40) << "still at the right edge";
    }
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    EXPECT_LT(first->geometry().bottom(), hint->geometry().top()) << "as low as it can be, just above";
    EXPECT_GT(first->geometry().bottom(), hint->geometry().top() - 20);
    first->close();
    second->close();

    // With controls from top to bottom there is no clear place: the bar keeps its corner.
    auto* column = new QPushButton("整列", window.get());
    column->setGeometry(300, 0, 200, 400);
    column->show();
    QPointer<InfoBar> cornered = show_info_bar(window.get(), "已保存", true);
    EXPECT_LT(window->rect().bottom() - cornered->geometry().bottom(), 40);
    cornered->close();
}

TEST(InfoBar, BarsAtOnePositionStackAndCloseOnRequest) {
    std::unique_ptr<QWidget> window(shown_window());
    QPointer<InfoBar> first = InfoBar::create(FluentIcon::Flag, "", "公告一", window.get(), Qt::Horizontal,
                                              true, InfoBar::kForever, InfoBarPosition::Top);
    QPointer<InfoBar> second = InfoBar::create(FluentIcon::Flag, "标题", "公告二", window.get(),
                                               Qt::Horizontal, true, InfoBar::kForever, InfoBarPosition::Top);
    first->setCustomBackgroundColor(QColor("#B5D2B0"), QColor("#B5D2B0"));
    EXPECT_EQ(InfoBar::barsOn(window.get()), QList<InfoBar*>({first.data(), second.data()}));
    EXPECT_LT(first->geometry().top(), 40);
    EXPECT_GE(second->geometry().top(), first->geometry().bottom()) << "the second bar sits below the first";
    EXPECT_TRUE(second->titleLabel()->isVisibleTo(second));

    QTest::qWait(300);
    ASSERT_TRUE(first) << "a bar without time-out stays";
    QSignalSpy closed(first.data(), &InfoBar::closed);
    first->closeButton()->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(InfoBar::barsOn(window.get()), QList<InfoBar*>({second.data()}));
    EXPECT_LT(second->geometry().top(), 40) << "the remaining bar moves up";

    const QString longText = QString("很长的公告内容").repeated(20);
    QPointer<InfoBar> wide = InfoBar::create(FluentIcon::Flag, "", longText, window.get(), Qt::Horizontal,
                                             false, InfoBar::kForever, InfoBarPosition::BottomLeft);
    QPointer<InfoBar> narrow =
        InfoBar::create(FluentIcon::Flag, "", "新公告：服务器维护将于今晚进行", window.get(), Qt::Horizontal,
                        false, InfoBar::kForever, InfoBarPosition::BottomRight);
    EXPECT_TRUE(window->rect().contains(wide->geometry())) << "long text wraps inside the parent";
    EXPECT_GT(wide->height(), narrow->height());
    EXPECT_LT(narrow->contentLabel()->height(), 2 * narrow->contentLabel()->fontMetrics().height())
        << "text that fits stays on one line";
    wide->close();
    narrow->close();

    window->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_NEAR(second->geometry().center().x(), 350, 1) << "a top bar stays centred when the parent grows";
}

TEST(InfoBar, ClosableAnnouncementShowsItsWholeText) {
    std::unique_ptr<QWidget> window(shown_window());
    const QString text =
        QStringLiteral("服务器将于今晚 23:00 维护，届时将暂停连接约三十分钟，请提前做好准备，感谢理解与支持");
    QPointer<InfoBar> bar = InfoBar::create(FluentIcon::Flag, QString(), text, window.get(), Qt::Horizontal,
                                            true, InfoBar::kForever, InfoBarPosition::Top);
    bar->setCustomBackgroundColor(QColor("#B5D2B0"), QColor("#B5D2B0"));
    QApplication::processEvents();
    const QLabel* label = bar->contentLabel();
    EXPECT_TRUE(window->rect().contains(bar->geometry()));
    // The label must be tall enough for its text at the width it got: nothing is cut off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->width() << " wide";
    EXPECT_TRUE(label->wordWrap() || label->width() >= label->sizeHint().width())
        << bar->width() << " bar, " << label->width() << " label, " << label->sizeHint().width() << " hint";
    bar->close();
}

TEST(MessageBox, QueuedAnswersReturnAtOnceAndRecordWhatWasShown) {
    std::unique_ptr<QWidget> window(shown_window());
    MessageBox::setNextAnswers({true, false});
    ASSERT_EQ(MessageBox::pendingAnswers(), 2);

    MessageBox confirm("Lanvoy 有新版本 1.1", "修复若干问题", window.get());
    confirm.yesButton()->setText("更新");
    confirm.cancelButton()->setText("取消");
    EXPECT_TRUE(confirm.exec());
    EXPECT_FALSE(confirm.isVisible());

    MessageBox notice("关于延迟", "<span style='color:#FC7763'>说明</span>", window.get());
    notice.setContentRichText(true);
    notice.cancelButton()->hide();
    notice.yesButton()->setText("确定");
    notice.buttonLayout()->addStretch(1);
    EXPECT_FALSE(notice.exec());
    EXPECT_EQ(notice.contentLabel()->textFormat(), Qt::RichText);

    EXPECT_EQ(MessageBox::pendingAnswers(), 0);
    const QList<MessageBox::Answered> history = MessageBox::takeHistory();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].title, "Lanvoy 有新版本 1.1");
    EXPECT_EQ(history[0].yesText, "更新");
    EXPECT_EQ(history[0].cancelText, "取消");
    EXPECT_TRUE(history[0].cancelVisible);
    EXPECT_TRUE(history[0].answer);
    EXPECT_EQ(history[1].title, "关于延迟");
    EXPECT_FALSE(history[1].cancelVisible);
    EXPECT_FALSE(history[1].answer);
    EXPECT_TRUE(MessageBox::takeHistory().isEmpty());
}

TEST(MessageBox, ButtonsAnswerAShownBox) {
    std::unique_ptr<QWidget> window(shown_window());
    for (const bool confirm : {true, false}) {
        MessageBox box("标题", "内容", window.get());
        QTimer::singleShot(50, &box, [&] { (confirm ? box.yesButton() : box.cancelButton())->click(); });
        EXPECT_EQ(box.exec() != 0, confirm);
        EXPECT_EQ(box.geometry().size(), window->size()) << "the box dims the whole parent window";
    }
}

TEST(StateToolTip, DoneStateClosesItselfShortlyAfter) {
    std::unique_ptr<QWidget> window(shown_window());
    QPointer<StateToolTip> tip = new StateToolTip("", "", window.get());
    tip->setContentVisible(false);
    tip->setTitle("正在安装虚拟网卡");
    tip->show();
    QSignalSpy closed(tip.data(), &StateToolTip::closed);
    EXPECT_EQ(tip->title(), "正在安装虚拟网卡");
    EXPECT_FALSE(tip->contentLabel()->isVisibleTo(tip));
    QTest::qWait(StateToolTip::kCloseDelayMs + 200);
    ASSERT_TRUE(tip) << "a busy tip stays";

    tip->setState(true);
    EXPECT_TRUE(tip->isDone());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.isNull(); }));
    EXPECT_EQ(closed.count(), 1);
}

TEST(TeachingTip, OpensOnTheSideAwayFromItsTailAndClosesAfterItsDuration) {
    std::unique_ptr<QWidget> window(shown_window());
    auto* target = new QPushButton("自动分配", window.get());
    target->setGeometry(200, 150, 100, 30);
    target->show();
    const QRect t(target->mapToGlobal(QPoint(0, 0)), target->size());
    const struct {
        TailPosition tail;
        std::function<bool(const QRect&)> placed;
    } cases[] = {
        {TailPosition::Top, [&](const QRect& g) { return g.top() > t.bottom(); }},
        {TailPosition::Bottom, [&](const QRect& g) { return g.bottom() < t.top(); }},
        {TailPosition::Left, [&](const QRect& g) { return g.left() > t.right(); }},
        {TailPosition::Right, [&](const QRect& g) { return g.right() < t.left(); }},
    };
    for (const auto& c : cases) {
        QPointer<TeachingTip> tip =
            TeachingTip::create(target, "如果自动分配失效\n请尝试自定义虚拟局域网IP", 300, c.tail);
        EXPECT_TRUE(c.placed(tip->geometry())) << static_cast<int>(c.tail);
        EXPECT_EQ(tip->parentWidget(), target);
        EXPECT_TRUE(tip->title().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tip.isNull(); }));
    }
}

TEST(ToolTipFilter, ShowsTheToolTipAboveTheWidgetAndHidesOnLeave) {
    std::unique_ptr<QWidget> window(shown_window());
    auto* button = new QPushButton("P", window.get());
    button->setGeometry(200, 200, 32, 32);
    button->setToolTip("服务器Ping测试");
    button->show();
    auto* filter = new ToolTipFilter(button, 0, ToolTipPosition::Top);
    button->installEventFilter(filter);
    ASSERT_EQ(filter->visibleToolTip(), nullptr);

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return filter->visibleToolTip() != nullptr; }, 1000));
    auto* tip = qobject_cast<QLabel*>(filter->visibleToolTip());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "服务器Ping测试");
    EXPECT_LE(tip->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(filter->visibleToolTip(), nullptr);
}
