#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/cli/app.h"

int main(int argc, char** argv) {
  // A standard stream closed by whoever started us is opened on /dev/null before anything
  // else, so that no file the program opens takes its number (and its messages).
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return 1;
  return tatitati::Main(argc, argv);
}
