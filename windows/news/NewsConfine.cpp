// The news program's confinement: resource limits, no new privileges, Landlock; on Windows a job
// object and the low integrity level.
#include "NewsConfine.h"

#include <algorithm>
#include <cstdio>

#ifdef __linux__
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace vexa::news {

#ifdef __linux__

namespace {

void say(const char* what) { std::fprintf(stderr, "vexa-news: %s\n", what); }

bool limit(int resource, rlim_t value) {
  rlimit current{};
  if (getrlimit(resource, &current) != 0) return false;
  // Never raised: a lower limit set from outside stays.
  const rlim_t soft = current.rlim_max == RLIM_INFINITY ? value : std::min(value, current.rlim_max);
  const rlimit next{std::min(soft, current.rlim_cur), std::min(soft, current.rlim_max)};
  return setrlimit(resource, &next) == 0;
}

bool setLimits() {
  bool ok = true;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A page's parse tree and the libraries come to well under this; a bomb that would grow past
  // it fails the load instead of the machine. (AddressSanitizer reserves terabytes of shadow
  // address space up front, so its builds go without.)
  ok = limit(RLIMIT_AS, rlim_t{1} << 30) && ok;
#endif
  // The game gives up after 10 s of wall time; this catches a spin it somehow does not see.
  ok = limit(RLIMIT_CPU, 15) && ok;
  // Standard streams, one connection (two while both address families are tried), curl's
  // resolver pair, certificate files: far fewer than this.
  ok = limit(RLIMIT_NOFILE, 64) && ok;
  ok = limit(RLIMIT_CORE, 0) && ok;
  return ok;
}

#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif

int createRuleset(const landlock_ruleset_attr* attr, std::size_t size, std::uint32_t flags) {
  return static_cast<int>(syscall(SYS_landlock_create_ruleset, attr, size, flags));
}

// The rights this kernel's Landlock can take away: every one it knows, so that what is not
// granted below is denied (writing, creating, removing, renaming, truncating, device ioctls).
std::uint64_t handledRights(int abi) {
  std::uint64_t rights = (1ULL << 13) - 1;  // execute ... make symlink (ABI 1)
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= 1ULL << 14;  // truncate
  if (abi >= 5) rights |= 1ULL << 15;  // ioctl on devices
  return rights;
}

// What name resolution (glibc's files and DNS sources), the TLS library's configuration and
// certificate store, the dynamic loader (for the name service modules and curl's own plugins)
// and the character tables need; nothing of the player's.
constexpr const char* kReadable[] = {
    "/etc/resolv.conf",
    "/etc/hosts",
    "/etc/nsswitch.conf",
    "/etc/host.conf",
    "/etc/gai.conf",
    "/etc/services",
    "/etc/protocols",
    "/etc/ld.so.cache",
    "/etc/localtime",
    "/etc/ssl",
    "/etc/pki",
    "/etc/gnutls",
    "/etc/ca-certificates",
    "/usr/share/ca-certificates",
    "/usr/lib",
    "/usr/lib64",
    "/lib",
    "/lib64",
    "/usr/share/zoneinfo",
    "/dev/urandom",
    "/dev/null",
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers read the process's own maps to report.
    "/proc/self",
#endif
};

bool allowRead(int ruleset, const char* path) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;  // absent here: nothing to grant
  struct stat info {};
  bool ok = fstat(fd, &info) == 0;
  landlock_path_beneath_attr rule{};
  rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
  if (ok && S_ISDIR(info.st_mode)) rule.allowed_access |= LANDLOCK_ACCESS_FS_READ_DIR;
  rule.parent_fd = fd;
  ok = ok && syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
  close(fd);
  return ok;
}

bool landlock(const std::vector<std::string>& extraReadable) {
  const int abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    std::fprintf(stderr, "vexa-news: Landlock is not available here (%s); reading and writing files is not confined\n",
                 std::strerror(errno));
    return false;
  }
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = handledRights(abi);
  // The structure grew with later kernels; this one's size is what this header knows.
  const int ruleset = createRuleset(&attr, sizeof attr, 0);
  if (ruleset < 0) {
    std::fprintf(stderr, "vexa-news: Landlock refused a rule set (%s); files are not confined\n", std::strerror(errno));
    return false;
  }
  bool ok = true;
  for (const char* path : kReadable) ok = allowRead(ruleset, path) && ok;
  for (const std::string& path : extraReadable) ok = allowRead(ruleset, path.c_str()) && ok;
  ok = ok && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  if (!ok)
    std::fprintf(stderr, "vexa-news: Landlock could not be applied (%s); files are not confined\n",
                 std::strerror(errno));
  close(ruleset);
  return ok;
}

}  // namespace

Confinement confine(const std::vector<std::string>& extraReadable) {
  Confinement done;
  done.limits = setLimits();
  if (!done.limits) say("some resource limits could not be set");
  // Required by Landlock for an unprivileged process, and wanted anyway: nothing this program
  // could start would gain privileges.
  done.noNewPrivs = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  if (!done.noNewPrivs) say("no-new-privileges could not be set");
  done.landlock = done.noNewPrivs && landlock(extraReadable);
  return done;
}

#elif defined(_WIN32)

namespace {

void say(const char* what) { std::fprintf(stderr, "vexa-news: %s (error %lu)\n", what, GetLastError()); }

// The program's own job: it may be in the game's already (which ends it with the game); jobs
// nest since Windows 8, and the tighter limits of both hold.
bool jobLimits() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return false;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // One process, this one: it starts nothing. A page's parse tree and the libraries come to well
  // under the memory bound; the game gives up after 10 s, and the CPU bound catches a spin it
  // somehow does not see. An unhandled exception ends it at once, without an error dialogue.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = 15LL * 10'000'000;  // in 100 ns
  limits.ProcessMemoryLimit = SIZE_T{1} << 30;
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                           JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                           JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                           JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
  const bool ok = SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0 &&
                  SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui) != 0 &&
                  AssignProcessToJobObject(job, GetCurrentProcess()) != 0;
  // The job lasts as long as the process in it; the handle is kept for the program's life anyway.
  if (!ok) CloseHandle(job);
  return ok;
}

// The low integrity level: whatever the player's account may write, this process may write
// only where low-integrity programs may (nothing of the player's). Lowering one's own level
// needs no privilege.
bool lowIntegrity() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_DEFAULT | TOKEN_QUERY, &token) == 0) return false;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID low = nullptr;
  bool ok = AllocateAndInitializeSid(&authority, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0, &low) != 0;
  if (ok) {
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    ok = SetTokenInformation(token, TokenIntegrityLevel, &label, sizeof label + GetLengthSid(low)) != 0;
    FreeSid(low);
  }
  CloseHandle(token);
  return ok;
}

}  // namespace

Confinement confine(const std::vector<std::string>& /*extraReadable*/) {
  Confinement done;
  done.limits = done.noNewPrivs = jobLimits();
  if (!done.limits) say("the job's limits could not be set; memory, CPU time and new processes are not confined");
  done.landlock = lowIntegrity();
  if (!done.landlock) say("the low integrity level could not be set; writing files is not confined");
  return done;
}

#else

Confinement confine(const std::vector<std::string>& /*extraReadable*/) {
  std::fprintf(stderr, "vexa-news: no confinement on this platform; running without it\n");
  return {};
}

#endif

}  // namespace vexa::news
