// The diagnostic line as a host program meets it.  The host's errno
// survives the report whether standard output works, is closed (EBADF) or
// is a pipe nobody reads (EPIPE, SIGPIPE ignored); and the line has reached
// file descriptor 1 when the call returns, after what the host printed
// before it, so a forked child's exit() does not print it a second time and
// abort() does not lose it.  Each case runs report_host in a process of its
// own, with standard output set up as the case says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "report_sites.h"

namespace {

enum class Stdout { kFile, kClosed, kBrokenPipe };

struct HostRun {
  int status;          // as waitpid reports it
  std::string output;  // what reached the file (kFile only)
};

std::string contents_of(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

// Runs `report_host <scenario>` with file descriptor 1 set up as `fd1` says.
HostRun run_host(const char *scenario, Stdout fd1) {
  char path[] = "/tmp/logpdf_report_XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return {-1, "<mkstemp failed>"};
  unlink(path);
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    int pipe_ends[2];
    switch (fd1) {
      case Stdout::kFile:
        dup2(file, STDOUT_FILENO);
        break;
      case Stdout::kClosed:
        close(STDOUT_FILENO);
        break;
      case Stdout::kBrokenPipe:
        if (pipe(pipe_ends) != 0) _exit(3);
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        signal(SIGPIPE, SIG_IGN);
        break;
    }
    close(file);
    execl(REPORT_HOST, REPORT_HOST, scenario, static_cast<char *>(nullptr));
    _exit(4);
  }
  HostRun run{-1, ""};
  if (child > 0) waitpid(child, &run.status, 0);
  run.output = contents_of(file);
  close(file);
  return run;
}

bool exited_with_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The line the host's first reporting call prints, from a host that returns
// from main normally.
std::string plain_line() { return run_host("plain", Stdout::kFile).output; }

TEST(Report, KeepsTheHostsErrno) {
  const struct {
    const char *name;
    Stdout fd1;
  } cases[] = {
      {"stdout a file", Stdout::kFile},
      {"stdout closed", Stdout::kClosed},
      {"stdout a broken pipe", Stdout::kBrokenPipe},
  };
  for (const auto &c : cases) {
    EXPECT_TRUE(exited_with_zero(run_host("errno", c.fd1).status)) << c.name;
  }
}

TEST(Report, PrintsTheLineOfTheCheck) {
  const HostRun run = run_host("plain", Stdout::kFile);
  ASSERT_TRUE(exited_with_zero(run.status));
  EXPECT_EQ(run.output, logpdf_test::report_line(logpdf_test::kMultNormalBadCode) + "\n");
}

TEST(Report, ForkedChildsExitDoesNotPrintTheLineAgain) {
  const HostRun run = run_host("fork-exit", Stdout::kFile);
  ASSERT_TRUE(exited_with_zero(run.status));
  EXPECT_EQ(run.output, plain_line());
}

TEST(Report, LineAndWhatTheHostPrintedBeforeItSurviveAbort) {
  const HostRun run = run_host("abort", Stdout::kFile);
  ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT);
  EXPECT_EQ(run.output, "host line\n" + plain_line());
}

}  // namespace
