#!/usr/bin/python3
"""Checks the screen KVTERM left in FOLDER/SCREEN.BIN (its /SCREEN: file: the PC's video
memory, 25 rows of 80 character and attribute bytes, then the cursor's row and column).

    screen_check.py stream FOLDER   the 24 terminal rows and the cursor are what pyte
                                    (tests/kvterm/reference_screen.py) makes of what the
                                    peer sent, FOLDER/SENT.BIN
    screen_check.py shell FOLDER    a shell's "$ echo hello" and its answer are on it, the
                                    file sz sent (FOLDER/SENT.BIN) came whole as DATA.BIN,
                                    and FOLDER/LOG.BIN holds the session
    screen_check.py download FOLDER the file alone
    screen_check.py download-beside FOLDER  the file beside a DATA.BIN already there (100
                                    bytes of make_file's seed 7), which stays as it was: the
                                    file came as DATA~1.BIN, and no temporary file is left
    screen_check.py upload NAME FOLDER  rz received the PC's file NAME whole into FOLDER/shell
In both the status line names the port, the rate and the line format.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "..", "kvterm", "reference_screen.py")
COLUMNS, ROWS = 80, 24


def fail(why):
    print(why)
    sys.exit(1)


def read_screen(folder):
    path = os.path.join(folder, "SCREEN.BIN")
    if not os.path.exists(path):
        fail("KVTERM wrote no SCREEN.BIN")
    data = open(path, "rb").read()
    if len(data) != (ROWS + 1) * COLUMNS * 2 + 2:
        fail("SCREEN.BIN has %d bytes" % len(data))
    rows = [data[r * COLUMNS * 2:(r + 1) * COLUMNS * 2] for r in range(ROWS + 1)]
    status = bytes(rows[ROWS][0::2]).decode("cp437")
    if not status.startswith("COM1 "):
        fail("the status line reads %r" % status)
    return rows[:ROWS], (data[-2], data[-1])


def text(row):
    return bytes(row[0::2]).decode("cp437").rstrip()


def stream(folder):
    path = os.path.join(folder, "SENT.BIN")
    rows, cursor = read_screen(folder)
    out = subprocess.run(["/usr/bin/python3", REFERENCE, "--pc", path], capture_output=True, text=True, check=True).stdout
    lines = out.split("\n")
    want_cursor = tuple(int(v) for v in lines[0].split()[1:3])
    want = [bytes.fromhex(line) for line in lines[1:1 + ROWS]]
    for r in range(ROWS):
        if rows[r] != want[r]:
            c = next(c for c in range(COLUMNS) if rows[r][2 * c:2 * c + 2] != want[r][2 * c:2 * c + 2])
            fail("row %d column %d (character, attribute): the PC shows %s, pyte %s\n  PC:   %s\n  pyte: %s" % (
                r, c, rows[r][2 * c:2 * c + 2].hex(), want[r][2 * c:2 * c + 2].hex(), text(rows[r]), text(want[r])))
    if cursor != want_cursor:
        fail("the cursor is at row %d column %d, pyte's at row %d column %d" % (cursor + want_cursor))
    print("figure: %d cells and the cursor as pyte has them" % (ROWS * COLUMNS))


def shell(folder, session=True, saved="DATA.BIN"):
    rows, _ = read_screen(folder)
    shown = [text(r) for r in rows]
    screen = "\n".join("  " + s for s in shown)
    if session and not any(shown[r].endswith("$ echo hello") and shown[r + 1] == "hello" for r in range(ROWS - 1)):
        fail("no \"$ echo hello\" with its answer on the screen:\n" + screen)
    # sz's file, received by the download.
    got = os.path.join(folder, saved)
    sent = open(os.path.join(folder, "SENT.BIN"), "rb").read()
    if not os.path.exists(got):
        fail("no %s came through the download:\n%s" % (saved, screen))
    received = open(got, "rb").read()
    if received != sent:
        first = next((i for i in range(min(len(sent), len(received))) if sent[i] != received[i]), min(len(sent), len(received)))
        fail("%s has %d bytes, sz sent %d; they differ from byte %d" % (saved, len(received), len(sent), first))
    log = open(os.path.join(folder, "LOG.BIN"), "rb").read() if os.path.exists(os.path.join(folder, "LOG.BIN")) else b""
    if session and b"hello\r\n" not in log:
        fail("the log does not hold the session: %r" % log[-200:])
    print("figure: %ssz's %d bytes received intact" % ("the session on the screen and in the log, " if session else "",
                                                      len(sent)))


def download_beside(folder):
    kept = subprocess.run([os.path.join(HERE, "make_file"), "100", "7"], capture_output=True, check=True).stdout
    if open(os.path.join(folder, "DATA.BIN"), "rb").read() != kept:
        fail("the DATA.BIN that was there did not stay as it was")
    left = [f for f in os.listdir(folder) if f.upper().endswith(".$$$")]
    if left:
        fail("the download left %s" % ", ".join(left))
    shell(folder, session=False, saved="DATA~1.BIN")


def upload(name, folder):
    read_screen(folder)
    sent, got = os.path.join(folder, name), os.path.join(folder, "shell", name)
    if not os.path.exists(got):
        fail("rz received no %s" % name)
    if open(got, "rb").read() != open(sent, "rb").read():
        fail("rz's %s differs from the PC's" % name)
    print("figure: rz took the PC's %s (%d bytes) intact" % (name, os.path.getsize(sent)))


if __name__ == "__main__":
    if sys.argv[1] == "stream":
        stream(sys.argv[2])
    elif sys.argv[1] == "shell":
        shell(sys.argv[2])
    elif sys.argv[1] == "download":
        shell(sys.argv[2], session=False)
    elif sys.argv[1] == "download-beside":
        download_beside(sys.argv[2])
    elif sys.argv[1] == "upload":
        upload(sys.argv[2], sys.argv[3])
    else:
        fail("usage: screen_check.py stream FOLDER | shell FOLDER | download FOLDER | download-beside FOLDER | upload NAME FOLDER")
