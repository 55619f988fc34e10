// SPDX-License-Identifier: MIT
// Runs a command and writes its peak resident memory in KiB (the ru_maxrss
// that wait4 reports) to a file: peakrss OUTFILE COMMAND [ARG...]. The peak
// the kernel reports for a child includes the memory of the process it was
// forked from at the moment of its exec, so this launcher is linked
// statically and keeps nothing of its own: what it reports is the command's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 2;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%ld\n", usage.ru_maxrss);
  if (length <= 0 ||
      write(fd, text, static_cast<std::size_t>(length)) != length) {
    return 2;
  }
  close(fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
