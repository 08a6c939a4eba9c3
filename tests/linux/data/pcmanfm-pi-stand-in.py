#!/usr/bin/python3
# Stands in for Raspberry Pi OS's own pcmanfm on Wayland, which cannot be
# installed here, in what folderwall reads back: it serves pcmanfm's socket
# (named from DISPLAY as pcmanfm names it) and stores each --set-wallpaper
# as that pcmanfm does with a picture per monitor, in
# $XDG_CONFIG_HOME/pcmanfm/PROFILE/desktop-items-CONNECTOR.conf, written
# beside it and renamed. It draws nothing. The test copies it to a file
# named pcmanfm, so that its process is named so too.
# Usage: pcmanfm --desktop --profile PROFILE  (CONNECTOR from
# FOLDERWALL_CONNECTOR)
import codecs
import os
import socket
import sys

profile = sys.argv[sys.argv.index("--profile") + 1]
display = os.environ.get("DISPLAY")
host, number = display.rsplit(":", 1) if display else ("", "0")
path = "%s/pcmanfm-socket-%s-%d" % (os.environ["XDG_RUNTIME_DIR"], host,
                                    int(number.split(".")[0]))
folder = "%s/pcmanfm/%s" % (os.environ["XDG_CONFIG_HOME"], profile)
settings = "%s/desktop-items-%s.conf" % (folder,
                                         os.environ["FOLDERWALL_CONNECTOR"])
os.makedirs(folder, exist_ok=True)
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(5)
while True:
    client, _ = server.accept()
    request = b""
    while True:
        chunk = client.recv(4096)
        if not chunk:
            break
        request += chunk
    # cwd, screen, then the arguments, each escaped by g_strescape.
    lines = [codecs.escape_decode(line)[0] for line in request.split(b"\n")]
    args = lines[2:]
    if len(args) >= 2 and args[0] == b"--set-wallpaper":
        with open(settings + ".new", "wb") as out:
            out.write(b"[*]\nwallpaper_mode=crop\nwallpaper=" + args[1] +
                      b"\n")
        os.rename(settings + ".new", settings)
    client.close()
