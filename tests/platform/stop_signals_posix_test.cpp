#include "platform/stop_signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vesk {
namespace {

// Signals go to the whole process: each case runs in a child of its own, which
// prepares itself as a program's main does and exits with 0 when all held.
int inChild(int (*body)()) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool waitFor(const std::atomic<int>& count, int atLeast) {
    for (int i = 0; i < 500 && count < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return count >= atLeast;
}

TEST(StopSignalsPosix, EachStopSignalBecomesACallAndAClosedOutputNoLongerKills) {
    EXPECT_EQ(inChild([] {
                  StopSignals::prepareProcess();
                  StopSignals signals;
                  std::atomic<int> stops{0};
                  signals.onStop([&] { ++stops; });
                  int expected = 0;
                  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                      ::kill(::getpid(), signal);
                      if (!waitFor(stops, ++expected)) return 1;
                  }
                  if (!signals.requested()) return 2;
                  // A write to a pipe nobody reads fails instead of ending the process.
                  int fds[2];
                  if (::pipe(fds) != 0) return 3;
                  ::close(fds[0]);
                  if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) return 4;
                  return 0;
              }),
              0);
}

TEST(StopSignalsPosix, ARequestBeforeTheWorkExistsReachesItWhenItDoes) {
    EXPECT_EQ(inChild([] {
                  StopSignals::prepareProcess();
                  StopSignals signals;
                  ::kill(::getpid(), SIGTERM);
                  for (int i = 0; i < 500 && !signals.requested(); ++i)
                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  bool stopped = false;
                  signals.onStop([&] { stopped = true; });
                  return stopped ? 0 : 1;
              }),
              0);
}

// While input is awaited and nothing has changed, a stop ends the process as the
// signal itself would; once there is work again, it reaches the work.
TEST(StopSignalsPosix, EndingTheProcessOnStopDiesOfTheSignal) {
    EXPECT_EQ(inChild([] {
                  StopSignals::prepareProcess();
                  StopSignals signals;
                  signals.endProcessOnStop();
                  ::kill(::getpid(), SIGTERM);
                  std::this_thread::sleep_for(std::chrono::seconds(5));
                  return 0;
              }),
              100 + SIGTERM);
    EXPECT_EQ(inChild([] {
                  StopSignals::prepareProcess();
                  StopSignals signals;
                  signals.endProcessOnStop();
                  std::atomic<int> stops{0};
                  signals.onStop([&] { ++stops; });
                  ::kill(::getpid(), SIGINT);
                  return waitFor(stops, 1) ? 0 : 1;
              }),
              0);
}

// The end of the work ends the watcher at once, not at its next look: a command ends
// when its last row is out. No call reaches the work once it has ended.
TEST(StopSignalsPosix, FinishEndsTheWatcherAtOnce) {
    EXPECT_EQ(inChild([] {
                  StopSignals::prepareProcess();
                  const auto started = std::chrono::steady_clock::now();
                  for (int i = 0; i < 10; ++i) {
                      StopSignals signals;
                      bool stopped = false;
                      signals.onStop([&] { stopped = true; });
                      signals.finish();
                      if (stopped) return 1;
                  }
                  // Ten watchers that each slept until a tick of 200 ms would take a second.
                  const auto took = std::chrono::steady_clock::now() - started;
                  return took < std::chrono::milliseconds(250) ? 0 : 2;
              }),
              0);
}

} // namespace
} // namespace vesk
