#pragma once
// Runs the news program as built, on its own, and collects what it wrote, how it ended and its
// peak memory (from the kernel's account of the child, which QProcess does not give).

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "NewsResult.h"

extern char** environ;

struct NewsRun {
  bool ran = false;
  int exitCode = -1;  // -1: killed by a signal
  QByteArray out;
  QByteArray err;
  long peakKb = 0;

  // The result header, if the output starts with a well-formed one.
  std::optional<vexa::news::ResultHead> head() const {
    bool malformed = false;
    return vexa::news::parseResultHead(std::string_view(out.constData(), static_cast<std::size_t>(out.size())),
                                       &malformed);
  }
  bool isPage() const { return head() && head()->outcome == vexa::news::Outcome::Page; }
  // The subset after the address line.
  QByteArray subset() const {
    const auto h = head();
    if (!h) return {};
    const QByteArray payload = out.mid(static_cast<qsizetype>(h->headerBytes));
    return payload.mid(payload.indexOf('\n') + 1);
  }
};

inline NewsRun runNews(const QStringList& arguments, const char* program = VEXA_NEWS_PROGRAM_PATH) {
  NewsRun run;
  std::vector<std::string> args{program};
  for (const QString& a : arguments) args.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  QByteArray* sinks[2] = {&run.out, &run.err};
  int open = spawned ? 2 : 0;
  while (open > 0 && poll(fds, 2, 60000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else if (sinks[i]->size() < (8 << 20)) {
        sinks[i]->append(buffer, n);
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  if (!spawned) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ran = true;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKb = usage.ru_maxrss;
  return run;
}
