#pragma once
// Runs the news program as built, on its own, and collects what it wrote, how it ended and its
// peak memory (from the kernel's account of the child, which QProcess does not give: on Windows
// that of a job the child is put in before it runs).

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "NewsResult.h"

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

#ifdef _WIN32

// One argument as the C runtime splits a command line again.
inline QString quotedArgument(const QString& argument) {
  // (No regular expression: this runs on threads of the tests' own, where Qt's JIT stack for
  // them is not set up.)
  const bool plain = std::none_of(argument.begin(), argument.end(),
                                  [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'"'; });
  if (!argument.isEmpty() && plain) return argument;
  QString out = QStringLiteral("\"");
  int backslashes = 0;
  for (const QChar c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\') + c;
    backslashes = 0;
  }
  return out + QString(backslashes * 2, u'\\') + u'"';
}

inline NewsRun runNews(const QStringList& arguments, const char* program = VEXA_NEWS_PROGRAM_PATH) {
  NewsRun run;
  QString command = quotedArgument(QString::fromLocal8Bit(program));
  for (const QString& a : arguments) command += u' ' + quotedArgument(a);
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherited, 0) || !CreatePipe(&errRead, &errWrite, &inherited, 0)) return run;
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION started{};
  std::wstring line = command.toStdWString();
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  const bool spawned = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &started) != 0;
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (spawned) {
    AssignProcessToJobObject(job, started.hProcess);
    ResumeThread(started.hThread);
  }
  auto drain = [](HANDLE pipe, QByteArray* sink) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
      if (sink->size() < (8 << 20)) sink->append(buffer, static_cast<qsizetype>(n));
  };
  std::thread errors(drain, errRead, &run.err);
  drain(outRead, &run.out);
  errors.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  if (spawned) {
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    run.ran = true;
    // An exception's code (0xC0000005 and its kind) is Windows' way of a signal.
    run.exitCode = code >= 0xC0000000u ? -1 : static_cast<int>(code);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION account{};
    if (QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &account, sizeof account, nullptr))
      run.peakKb = static_cast<long>(account.PeakProcessMemoryUsed / 1024);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
  CloseHandle(job);
  return run;
}

#else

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

#endif
