/*
 * Checks that the queue lock of a server has one holder at a time, both between two objects in one
 * process and between processes. Acquire takes a folder and a server name, and on refusal leaves a
 * message that the tests compare. The cross-process test forks children that answer by exit status
 * or through pipes.
 */
#include "store/TQueueLock.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(QueueLock, TheSecondHolderIsToldTheQueueIsInUse) {
    TempFolder folder;
    TQueueLock first;
    TQueueLock second;
    std::string message;
    ASSERT_TRUE(first.Acquire(folder.Path(), "news", message)) << message;
    EXPECT_FALSE(second.Acquire(folder.Path(), "news", message));
    EXPECT_EQ(message, "the queue of news is in use by another running program");
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_TRUE(second.Acquire(folder.Path(), "news", message)) << message;
}

// Another process: refused while this one holds the lock; once that
// process has ended (here: exited while holding it), the lock is free.
TEST(QueueLock, HeldAgainstAnotherProcessAndFreedWhenItEnds) {
    TempFolder folder;
    TQueueLock lock;
    std::string message;
    ASSERT_TRUE(lock.Acquire(folder.Path(), "news", message)) << message;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TQueueLock other;
        std::string why;
        const bool refused = !other.Acquire(folder.Path(), "news", why) &&
                             why == "the queue of news is in use by another running program";
        // _exit skips the destructors of the folder and lock copied from the parent and never
        // returns into the test runner. The verdict travels as exit status, because an EXPECT
        // failing in the child would not reach the parent's results.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    lock.Release();

    // The child holds the lock until the parent has tried it, then ends
    // without a Release.
    int ready[2];
    // One pipe for each direction: the child reports on ready whether it got the lock, then waits
    // on tried until the parent lets it end.
    int tried[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(tried), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TQueueLock other;
        std::string why;
        const char held = other.Acquire(folder.Path(), "news", why) ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        char go = 0;
        (void)!read(tried[0], &go, 1);
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(lock.Acquire(folder.Path(), "news", message));
    const char go = 'g';
    ASSERT_EQ(write(tried[1], &go, 1), 1);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(lock.Acquire(folder.Path(), "news", message)) << message;
    for (int fd : {ready[0], ready[1], tried[0], tried[1]}) {
        close(fd);
    }
}

TEST(QueueLock, AFolderThatIsNotThereIsSaid) {
    TQueueLock lock;
    std::string message;
    EXPECT_FALSE(lock.Acquire("/nonexistent/hz/news.NGF/", "news", message));
    // A match at position 0 checks the start only; the reason after the colon is left open.
    EXPECT_EQ(message.rfind("Could not open /nonexistent/hz/news.NGF/queue.lock: ", 0), 0u)
        << message;
}

} // namespace
