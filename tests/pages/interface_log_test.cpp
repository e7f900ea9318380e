#include "widgets/TextEdits.h"

#include "pages/Interface_Log.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>

#include <thread>

namespace {

class LogPageTest : public testing::Test {
protected:
    void SetUp() override {
        page.resize(400, 240);
        page.show();
    }

    // Emits from a worker thread, as the reader thread and the clock do, then lets the GUI apply it.
    template <typename Emit> void fromWorker(Emit emitter) {
        std::thread(emitter).join();
        QCoreApplication::processEvents();
    }

    void appendLines(int count, int first = 0) {
        fromWorker([&] {
            for (int i = first; i < first + count; ++i) {
                emit page.append_log_signal(QStringLiteral("line %1").arg(i));
            }
        });
    }

    QScrollBar* bar() const { return page.scrollbar; }
    bool atBottom() const { return bar()->value() == bar()->maximum(); }

    Interface_Log page;
};

} // namespace

TEST_F(LogPageTest, ViewSettings) {
    EXPECT_EQ(page.LogEdit->styleSheet(), "font-size:10pt;border-radius: 8px;background-color: #fff;");
    EXPECT_TRUE(page.LogEdit->isReadOnly());
    EXPECT_EQ(page.LogEdit->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(page.LogEdit->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(page.LogEdit->document()->documentMargin(), 6);
    EXPECT_EQ(page.scrollbar, page.LogEdit->verticalScrollBar());
    EXPECT_FALSE(page.log_paused.load());
}

TEST_F(LogPageTest, FollowsNewLinesInOrderAndKeepsThemLiteral) {
    appendLines(200);
    ASSERT_GT(bar()->maximum(), 0) << "the view must overflow for the test to mean anything";
    EXPECT_TRUE(atBottom());
    EXPECT_FALSE(page.log_paused.load());
    const QTextDocument* doc = page.LogEdit->document();
    EXPECT_EQ(doc->blockCount(), 200);
    EXPECT_EQ(doc->firstBlock().text(), "line 0");
    EXPECT_EQ(doc->lastBlock().text(), "line 199");

    fromWorker([&] { emit page.append_log_signal("<b>peer</b> & <unknown>"); });
    EXPECT_EQ(doc->lastBlock().text(), "<b>peer</b> & <unknown>");
    EXPECT_TRUE(atBottom());
}

TEST_F(LogPageTest, ScrollingBackPausesAndNewLinesDoNotMoveTheView) {
    appendLines(200);
    const double before = page.last_scroll_time.load();
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_TRUE(page.log_paused.load());
    EXPECT_GE(page.last_scroll_time.load(), before);
    const int held = bar()->value();
    const double scrolled_at = page.last_scroll_time.load();

    appendLines(50, 200);
    EXPECT_EQ(bar()->value(), held);
    EXPECT_LT(bar()->value(), bar()->maximum());
    EXPECT_TRUE(page.log_paused.load());
    EXPECT_EQ(page.last_scroll_time.load(), scrolled_at) << "appending while paused is no scroll movement";
}

TEST_F(LogPageTest, ScrollingBackToTheBottomResumesAtOnce) {
    appendLines(200);
    bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_TRUE(page.log_paused.load());
    bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_FALSE(page.log_paused.load());
    appendLines(20, 200);
    EXPECT_TRUE(atBottom());
}

TEST_F(LogPageTest, ResumeSignalReturnsToTheEndAndFollowsAgain) {
    appendLines(200);
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    appendLines(20, 200);
    ASSERT_TRUE(page.log_paused.load());
    const double paused_at = page.last_scroll_time.load();

    fromWorker([&] { emit page.resume_log_signal(); });
    EXPECT_FALSE(page.log_paused.load());
    EXPECT_TRUE(atBottom());
    EXPECT_GE(page.last_scroll_time.load(), paused_at);

    appendLines(20, 220);
    EXPECT_TRUE(atBottom());
    EXPECT_EQ(page.LogEdit->document()->lastBlock().text(), "line 239");
}

TEST_F(LogPageTest, ClearEmptiesTheLogAndLeavesItFollowing) {
    appendLines(200);
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(page.log_paused.load());

    fromWorker([&] { emit page.clear_log_signal(""); });
    EXPECT_TRUE(page.LogEdit->toPlainText().isEmpty());
    EXPECT_FALSE(page.log_paused.load());

    appendLines(1, 500);
    EXPECT_EQ(page.LogEdit->toPlainText(), "line 500") << "no empty paragraph before the first line";
}
