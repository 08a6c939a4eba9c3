/* The sway floor: a raw i3-ipc client sending one RUN_COMMAND to $SWAYSOCK
 * and reading its reply; exits 0 when the reply says true (success).
 * Usage: i3ipc_floor COMMAND */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *path = getenv("SWAYSOCK");
  if (argc != 2 || path == NULL) return 64;
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, (struct sockaddr *)&address, sizeof address) != 0) return 1;
  uint32_t size = strlen(argv[1]), type = 0; /* little-endian host */
  char header[14];
  memcpy(header, "i3-ipc", 6);
  memcpy(header + 6, &size, 4);
  memcpy(header + 10, &type, 4);
  if (write(fd, header, 14) != 14 || write(fd, argv[1], size) != size) return 1;
  char reply[4096];
  size_t got = 0;
  ssize_t n;
  while (got < sizeof reply - 1 &&
         (n = read(fd, reply + got, sizeof reply - 1 - got)) > 0) {
    got += n;
    if (got >= 14) {
      memcpy(&size, reply + 6, 4);
      if (got >= 14 + size) break;
    }
  }
  reply[got] = '\0';
  return got > 14 && strstr(reply + 14, "true") ? 0 : 2;
}
