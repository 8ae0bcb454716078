#include "host/window/renderer_probe.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tatitati {
namespace {

constexpr char kGpu = 'G';
constexpr char kProcessor = 'P';
// The descriptor the child answers on, once it has closed all others.
constexpr int kChildAnswerFd = 3;

int ThreadCount() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (const dirent* e = ::readdir(tasks))
    if (e->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

// What the child finds. TATITATI_RENDERER_PROBE=gpu or =processor makes it answer that without
// asking SDL, and =never makes it never answer: the window's tests use them to follow both
// answers and the time limit on a display that has no GPU.
char Probe() {
  if (const char* forced = std::getenv("TATITATI_RENDERER_PROBE")) {
    if (std::strcmp(forced, "gpu") == 0) return kGpu;
    if (std::strcmp(forced, "never") == 0)
      for (;;) ::pause();
    return kProcessor;
  }
  // Mesa's llvmpipe would start a rasterising thread per processor only to be asked its name.
  ::setenv("LP_NUM_THREADS", "0", 0);
  // The video driver as the window picks it (OpenVideo in window.cpp).
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!std::getenv("SDL_VIDEODRIVER") && !(wayland && *wayland))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kProcessor;
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (!window) return kProcessor;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return kProcessor;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return kProcessor;
  if (std::strcmp(info.name, "software") == 0 || !(info.flags & SDL_RENDERER_ACCELERATED))
    return kProcessor;
  return GlDrawsOnProcessor(renderer) ? kProcessor : kGpu;
}

// The child: ends with its parent, takes signals as a new process does, writes nothing to the
// parent's streams or files, answers one byte and ends without running the parent's exit
// handlers or flushing its buffers.
[[noreturn]] void RunChild(int answer_fd, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(answer_fd, kChildAnswerFd) < 0) ::_exit(1);
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) ::_exit(1);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  ::close_range(kChildAnswerFd + 1, ~0U, 0);
  const char answer = Probe();
  const ssize_t written = ::write(kChildAnswerFd, &answer, 1);
  ::_exit(written == 1 ? 0 : 1);
}

}  // namespace

bool GlDrawsOnProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
    if (std::strstr(name, soft)) return true;
  return false;
}

RendererProbe::RendererProbe() {
  if (ThreadCount() != 1) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) RunChild(fds[1], parent);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  pid_ = pid;
  answer_fd_ = fds[0];
  deadline_ = HostNow() + kTimeLimit;
  answer_ = Answer::Pending;
}

RendererProbe::~RendererProbe() {
  End();
}

RendererProbe::Answer RendererProbe::Poll() {
  if (answer_ != Answer::Pending) return answer_;
  char byte = 0;
  const ssize_t got = ::read(answer_fd_, &byte, 1);
  if (got < 0 && (errno == EAGAIN || errno == EINTR) && HostNow() < deadline_)
    return Answer::Pending;
  answer_ = got == 1 && byte == kGpu ? Answer::Gpu : Answer::Processor;
  End();
  return answer_;
}

// The child has answered or is no longer waited for: it is ended and reaped at once, so that
// nothing of it stays, not even an exit status.
void RendererProbe::End() {
  if (answer_fd_ >= 0) ::close(answer_fd_);
  answer_fd_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (answer_ == Answer::Pending) answer_ = Answer::Processor;
}

}  // namespace tatitati
