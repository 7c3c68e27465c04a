// The message and error line: who may replace what, what is logged, and the
// 25-step expiry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/mainwindow.h"
#include "foundation/messageline.h"
#include "app_fixture.h"
#include "foundation/log.h"

namespace twk::testing {
namespace {

class MessageLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        root = makeTempFolder("twk-msg");
        ASSERT_FALSE(root.empty());
        fs::current_path(root);
        gf_openLog();
        gf_resetMessageLine();
    }
    void TearDown() override
    {
        gf_resetMessageLine();
        gf_closeLog();
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The log lines written after the header.
    std::vector<std::string> logLines()
    {
        gf_flushLog();
        std::ifstream in(root / "Log.txt");
        std::vector<std::string> lines;
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            gf_messageTick();
    }
    fs::path previous;
    fs::path root;
};

TEST_F(MessageLine, MessageIsShownAndLoggedOnRequest)
{
    gf_showMessage("first", true);
    gf_showMessage("second", false);
    EXPECT_EQ(gf_messageLineState().messageText, "second");
    EXPECT_EQ(logLines(), std::vector<std::string>{"first"});
}

TEST_F(MessageLine, ErrorBlocksMessagesAndClearing)
{
    gf_showMessage("before", false);
    gf_showError("broken");
    MessageLineState state = gf_messageLineState();
    EXPECT_EQ(state.errorText, "broken");
    EXPECT_EQ(state.messageText, "");
    EXPECT_EQ(state.postedAt, 0);

    gf_showMessage("ignored", true);
    gf_clearMessage();
    state = gf_messageLineState();
    EXPECT_EQ(state.errorText, "broken");
    EXPECT_EQ(state.messageText, "");
    EXPECT_EQ(logLines(), std::vector<std::string>{"Error broken"}) << "a blocked message is not logged";

    // The expiry never clears an error.
    ticks(100);
    EXPECT_EQ(gf_messageLineState().errorText, "broken");
}

TEST_F(MessageLine, SecondErrorReplacesTheFirst)
{
    gf_showError("one");
    gf_showError("two");
    EXPECT_EQ(gf_messageLineState().errorText, "two");
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Error one", "Error two"}));
}

TEST_F(MessageLine, ClearingTheErrorLetsMessagesThrough)
{
    gf_showError("broken");
    gf_clearError();
    EXPECT_EQ(gf_messageLineState().errorText, "");
    gf_showMessage("after", false);
    EXPECT_EQ(gf_messageLineState().messageText, "after");
}

TEST_F(MessageLine, EmptyMessageClearsWithoutLogging)
{
    gf_showMessage("something", false);
    gf_showMessage("", true);
    const MessageLineState state = gf_messageLineState();
    EXPECT_EQ(state.messageText, "");
    EXPECT_EQ(state.postedAt, 0);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(MessageLine, MessagePostedAtSecondTenExpiresAtThirtyFive)
{
    ticks(10);
    gf_showMessage("ten", false);
    EXPECT_EQ(gf_messageLineState().postedAt, 10);
    ticks(24);
    ASSERT_EQ(gf_messageLineState().seconds, 34);
    EXPECT_EQ(gf_messageLineState().messageText, "ten");
    ticks(1);
    const MessageLineState state = gf_messageLineState();
    EXPECT_EQ(state.seconds, 35);
    EXPECT_EQ(state.messageText, "");
    EXPECT_EQ(state.postedAt, 0);
}

TEST_F(MessageLine, MessageBeforeTheFirstStepExpiresAtTwentySix)
{
    gf_showMessage("early", false);
    EXPECT_EQ(gf_messageLineState().postedAt, 1);
    ticks(25);
    EXPECT_EQ(gf_messageLineState().messageText, "early");
    ticks(1);
    EXPECT_EQ(gf_messageLineState().messageText, "");
}

TEST_F(MessageLine, NewMessageRestartsItsAge)
{
    ticks(10);
    gf_showMessage("old", false);
    ticks(20);
    gf_showMessage("new", false);
    ticks(24);
    EXPECT_EQ(gf_messageLineState().messageText, "new");
    ticks(1);
    EXPECT_EQ(gf_messageLineState().messageText, "");
}

TEST_F(MessageLine, ResetEmptiesBothTextsAndTheAge)
{
    ticks(5);
    gf_showError("broken");
    gf_resetMessageLine();
    const MessageLineState state = gf_messageLineState();
    EXPECT_EQ(state.errorText, "");
    EXPECT_EQ(state.messageText, "");
    EXPECT_EQ(state.seconds, 0);
    EXPECT_EQ(state.postedAt, 0);
}

// Posting from many threads while the expiry steps: the line stays
// consistent (no counting message without a text, none left uncounted).
TEST_F(MessageLine, PostingWhileTheExpiryStepsKeepsTheLineConsistent)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&stop, t] {
            for (int i = 0; !stop.load(); ++i) {
                gf_showMessage(i % 7 == 0 ? std::string() : "message " + std::to_string(t), false);
                const MessageLineState state = gf_messageLineState();
                EXPECT_EQ(state.messageText.empty(), state.postedAt == 0);
            }
        });
    for (int i = 0; i < 20000; ++i)
        gf_messageTick();
    stop = true;
    for (std::thread& poster : posters)
        poster.join();
    const MessageLineState state = gf_messageLineState();
    EXPECT_EQ(state.messageText.empty(), state.postedAt == 0);
}

// The step that ends a message's life counts the second and clears the
// message in one go: no other thread ever finds the line with that second
// counted and the expired message still on it (a message posted in such a
// gap would be wiped by the step). Each round another thread looks at the
// line as often as it can while one step runs.
TEST_F(MessageLine, ExpiringStepCountsAndClearsInOneGo)
{
    constexpr int rounds = 2000;
    std::atomic<int> go{0};
    std::atomic<int> watching{0};
    std::atomic<int> stepped{0};
    std::atomic<int> finished{0};
    std::atomic<int> expiringSecond{0};
    int halfDone = 0;
    std::thread watcher([&] {
        for (int round = 1; round <= rounds; ++round) {
            while (go.load() < round)
                std::this_thread::yield();
            watching = round;
            while (stepped.load() < round) {
                std::unique_lock lock(mainWindow.messageMutex, std::try_to_lock);
                if (lock && mainWindow.messageAge.seconds == expiringSecond.load() &&
                    mainWindow.messageText == "old")
                    ++halfDone;
            }
            finished = round;
        }
    });
    gf_messageTick(); // from now on a message posted lives 25 steps
    for (int round = 1; round <= rounds; ++round) {
        gf_showMessage("old", false);
        ticks(24); // the next step ends the message's life
        expiringSecond = gf_messageLineState().seconds + 1;
        go = round;
        while (watching.load() < round)
            std::this_thread::yield();
        gf_messageTick();
        stepped = round;
        while (finished.load() < round)
            std::this_thread::yield();
        EXPECT_EQ(gf_messageLineState().messageText, "") << round;
    }
    watcher.join();
    EXPECT_EQ(halfDone, 0) << "the line was seen between the step's test and its clearing";
}

} // namespace
} // namespace twk::testing
