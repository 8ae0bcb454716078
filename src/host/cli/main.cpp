#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/cli/app.h"
#include "host/output/output_file.h"

int main(int argc, char** argv) {
  // A standard stream closed by whoever started us is opened on /dev/null before anything
  // else, so that no file the program opens takes its number (and its messages).
  // Standard output kept closed that way is refused as an output, not written to nothing.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return 1;
      if (fd == STDOUT_FILENO) tatitati::OutputFile::NoteStandardOutputClosed();
    }
  return tatitati::Main(argc, argv);
}
