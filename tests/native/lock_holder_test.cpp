// The process that holds a file's lock, and ending that process only: a
// pid that holds no lock, or no longer holds it, is never signalled.
#include "webkit-host/profile/lock_holder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that holds the write lock on `path` when `locks`, and
// that otherwise only sleeps, until it is ended.
class Child {
public:
    Child(const std::string& path, bool locks) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
            Run(path, locks, ready[1]);
        close(ready[1]);
        char answer = 0;
        m_ready = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    bool IsReady() const { return m_pid > 0 && m_ready; }
    // Whether it was killed; it is reaped then.
    bool WasKilled() {
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid)
            return false;
        m_pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    bool Runs() const { return waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    [[noreturn]] static void Run(const std::string& path, bool locks, int ready) {
        const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char answer = !locks || fcntl(file, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready, &answer, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }

    pid_t m_pid = -1;
    bool m_ready = false;
};

class LockHolderTest : public testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/tk-lock-holder.XXXXXX";
        const int file = mkstemp(path);
        ASSERT_GE(file, 0);
        close(file);
        m_path = path;
        m_file = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(m_file, 0);
    }
    void TearDown() override {
        close(m_file);
        unlink(m_path.c_str());
    }

    std::string m_path;
    int m_file = -1;
};

TEST_F(LockHolderTest, NamesTheProcessThatHoldsTheLockAndNoneOnceItIsGone) {
    EXPECT_EQ(LockHolder(m_file), 0);
    Child holder(m_path, true);
    ASSERT_TRUE(holder.IsReady());
    EXPECT_EQ(LockHolder(m_file), holder.Pid());
    kill(holder.Pid(), SIGKILL);
    ASSERT_TRUE(holder.WasKilled());
    EXPECT_EQ(LockHolder(m_file), 0);
}

TEST_F(LockHolderTest, EndsTheHolderAndNoProcessThatHoldsNoLock) {
    Child holder(m_path, true);
    Child bystander(m_path, false);
    ASSERT_TRUE(holder.IsReady());
    ASSERT_TRUE(bystander.IsReady());
    EXPECT_FALSE(EndLockHolder(m_file, bystander.Pid()));
    EXPECT_TRUE(bystander.Runs());
    EXPECT_TRUE(holder.Runs());

    const pid_t ended = holder.Pid();
    EXPECT_TRUE(EndLockHolder(m_file, ended));
    EXPECT_TRUE(holder.WasKilled());
    // Its pid, should it be given to another process, holds nothing now.
    EXPECT_FALSE(EndLockHolder(m_file, ended));
    EXPECT_TRUE(bystander.Runs());
}

} // namespace
