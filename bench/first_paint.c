/* Times a program from exec to its window being mapped and to the first paint
 * of its page: starts the command, waits for its top-level window with the
 * given title to be mapped, then samples the window's pixels until light text
 * shows on it.
 *
 *   first-paint <window title> <command> [args...]
 *
 * Prints the milliseconds from exec to the window mapped and to first paint,
 * and the CPU milliseconds the program's own process had used when its window
 * was mapped ("<mapped> <painted> <cpu>"; the CPU figure counts the threads
 * still alive then and holds up on a busy machine), then ends the program.
 * Runs on the X display in $DISPLAY (the bench starts a private Xvfb).
 *
 * Until the window is mapped it sleeps on the X connection and looks only
 * when the server reports a window mapped: polling the window tree would
 * load the same X server and cores the program is starting on, and would
 * weigh most on a program that makes more X requests of its own. */
#define _GNU_SOURCE
#include <dirent.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* A mapped window with this title (GTK also makes unmapped helper windows
 * that carry the application's title). */
static int has_title(Display *dpy, Window w, const char *title) {
  char *name = NULL;
  int match = 0;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return 0;
  if (XFetchName(dpy, w, &name) && name) {
    match = strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

static Window find_window(Display *dpy, Window root, const char *title, int depth) {
  Window parent, *children = NULL;
  unsigned int n = 0;
  Window found = 0;
  if (has_title(dpy, root, title)) return root;
  if (depth > 3 || !XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; i++) found = find_window(dpy, children[i], title, depth + 1);
  if (children) XFree(children);
  return found;
}

/* Painted once the window holds some light pixels: the page's text on its
 * dark shell. */
static int painted(Display *dpy, Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return 0;
  XImage *img = XGetImage(dpy, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  int light = 0;
  for (int y = 0; y < img->height && light < 20; y++)
    for (int x = 0; x < img->width && light < 20; x++) {
      unsigned long p = XGetPixel(img, x, y);
      unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (r > 120 && g > 120 && b > 120) light++;
    }
  XDestroyImage(img);
  return light >= 20;
}

/* CPU time of every live thread of the process, from the scheduler's own
 * nanosecond account (the first field of each task's schedstat). */
static double cpu_ms(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR *dir = opendir(path);
  if (!dir) return -1;
  double total = 0;
  struct dirent *entry;
  while ((entry = readdir(dir))) {
    if (entry->d_name[0] == '.') continue;
    char stat_path[300];
    snprintf(stat_path, sizeof stat_path, "/proc/%d/task/%s/schedstat", (int)pid, entry->d_name);
    FILE *f = fopen(stat_path, "r");
    unsigned long long ns = 0;
    if (f) {
      if (fscanf(f, "%llu", &ns) == 1) total += ns / 1e6;
      fclose(f);
    }
  }
  closedir(dir);
  return total;
}

/* Waits up to timeout_ms for X events; true when a window was mapped. */
static int window_mapped_event(Display *dpy, int timeout_ms) {
  if (!XPending(dpy)) {
    struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return 0;
  }
  int mapped = 0;
  while (XPending(dpy)) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == MapNotify) mapped = 1;
  }
  return mapped;
}

static int x_error(Display *dpy, XErrorEvent *e) {
  (void)dpy, (void)e;
  return 0; /* windows come and go while we look */
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: first-paint <window title> <command> [args...]\n");
    return 2;
  }
  Display *dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  XSetErrorHandler(x_error);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  Window w = 0;
  double mapped = -1, result = -1, cpu = -1;
  while (now_ms() - start < 60000) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (!w) {
      /* A quiet second looks anyway, in case a map went unreported. */
      if (!window_mapped_event(dpy, 1000) && now_ms() - start < 1000) continue;
      double seen = now_ms();
      w = find_window(dpy, DefaultRootWindow(dpy), argv[1], 0);
      if (w) {
        mapped = seen - start;
        cpu = cpu_ms(pid);
      }
      continue;
    }
    if (painted(dpy, w)) {
      result = now_ms() - start;
      break;
    }
    usleep(2000);
  }
  kill(-pid, SIGTERM);
  waitpid(pid, NULL, 0);
  XCloseDisplay(dpy);
  if (result < 0) {
    fprintf(stderr, "no first paint within 60 s\n");
    return 1;
  }
  printf("%.1f %.1f %.1f\n", mapped, result, cpu);
  return 0;
}
