/* The LXDE floor: a raw request on pcmanfm's single-instance socket, as its
 * own client sends it (cwd, screen, --set-wallpaper, path; the path needs no
 * escape here), then EOF, pcmanfm's only answer once it has redrawn.
 * Usage: pcmanfm_floor SOCKET PATH */
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3) return 64;
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, (struct sockaddr *)&address, sizeof address) != 0) return 1;
  char cwd[4096], request[8400];
  if (getcwd(cwd, sizeof cwd) == NULL) return 1;
  int size = snprintf(request, sizeof request, "%s\n0\n--set-wallpaper\n%s\n",
                      cwd, argv[2]);
  if (size < 0 || (size_t)size >= sizeof request ||
      write(fd, request, size) != size)
    return 1;
  shutdown(fd, SHUT_WR);
  char sink[256];
  while (read(fd, sink, sizeof sink) > 0) {
  }
  return 0;
}
