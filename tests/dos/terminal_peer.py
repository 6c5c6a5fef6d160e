#!/usr/bin/python3
"""The far end of KVTERM's line in the DOS cases, on the PC's COM1 TCP port.

    terminal_peer.py --port P --limit S --folder F stream FILE BAUD [SCREEN]
        sends FILE at no more than BAUD (ten bits a byte), held while the PC's XOFF holds,
        and prints the rate it went at as a figure; F/SENT.BIN gets what was sent. With
        SCREEN, a capture's screen: FILE up to the length line SCREEN (from 0) of FILE's
        .cuts names (tests/kvterm/capture-streams)
    terminal_peer.py --port P --limit S --folder F redraws COUNT BAUD
        the same with COUNT full-screen redraws
    terminal_peer.py --port P --limit S --folder F keys
        records what the keys pressed on the PC send, until the PC closes the line, and
        compares it with what the keys case presses (KEYS below)
    terminal_peer.py --port P --limit S --folder F shell BAUD
        joins the line to a Linux shell on a pseudo-terminal, through socat and the relay
        at BAUD, in F/shell, which holds data.bin (256 KB) for sz; F/SENT.BIN is the same
    terminal_peer.py --port P --limit S --folder F sz BAUD
        the same, with sz sending data.bin in place of the shell
    terminal_peer.py --port P --limit S --folder F sz-stray-xoff BAUD
        the same with a window of 2 KB, and an XOFF slipped in at 64 KB
    terminal_peer.py --port P --limit S --folder F rz BAUD
        the same, with rz receiving into F/shell in place of the shell

Each first waits for KVTERM: a device status request (ESC [ 5 n) every 300 ms until its
answer (ESC [ 0 n) comes, which a terminal gives only once it runs (DOSBox drops what comes
before). Then it creates F/type-now, which tells the harness to start pressing keys. A
stream ends with one more request, whose answer says that KVTERM has taken every byte.
"""
import argparse
import os
import select
import socket
import sys
import time

from pc_backlog import PcBacklog

DSR, READY = b"\x1b[5n", b"\x1b[0n"
XON, XOFF = 0x11, 0x13
# What the deepest of the 16550's kin (a 16C950) holds in its transmit FIFO: what a real port
# may still send once an XOFF came. QEMU takes its line in bursts, as its clock catches up with
# the host's; a 16-byte FIFO's worth would hold the line to half its rate there.
TRANSMIT_FIFO = 128


def fail(why):
    print("terminal_peer: " + why, file=sys.stderr)
    sys.exit(1)


def connect(port, deadline):
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port))
        except OSError:
            if time.time() > deadline:
                fail("the PC never listened on port %d" % port)
            time.sleep(0.05)


def wait_ready(line, deadline):
    got = b""
    while READY not in got:
        if time.time() > deadline:
            fail("KVTERM never answered a device status request; it sent %r" % got[-80:])
        line.sendall(DSR)
        line.settimeout(0.3)
        try:
            data = line.recv(4096)
            if not data:
                fail("the PC closed the line before KVTERM answered")
            got += data
        except socket.timeout:
            pass
    # The requests a PC held while KVTERM was not yet running are answered now: their
    # answers are no part of what follows.
    line.settimeout(1)
    try:
        while line.recv(4096):
            pass
    except socket.timeout:
        pass
    return got


def redraws(count):
    """Full-screen redraws as a busy program sends them: each frame homes the cursor and
    writes every row in colours and renditions, with line drawing and a scrolled region."""
    out = bytearray(b"\x1b[H\x1b[2J")
    for frame in range(count):
        out += b"\x1b[H"
        for row in range(24):
            colour = 30 + (frame + row) % 8
            out += b"\x1b[%d;1H\x1b[%d;%dm" % (row + 1, colour, 40 + (frame * 3 + row) % 8)
            if row % 6 == 0:
                out += b"\x1b[1;7m"
            out += (b"frame %05d row %02d " % (frame, row)) * 3
            out += b"\x1b[0m\x1b(0lqqk\x1b(B\x1b[4m%04d\x1b[24m\x1b[K" % (frame * row)
        out += b"\x1b[5;20r\x1b[20;1H\n\n\x1b[r\x1b[0m"
    return bytes(out)


def stream(line, deadline, data, baud):
    start, sent, held, xoffs, behind_xoff = time.time(), 0, False, 0, 0
    # What the line may carry now: its rate since the last send, at most 256 bytes (22 ms at
    # 115200) ahead, so that a busy host's late turn keeps the rate. A line held by XOFF
    # earns nothing meanwhile, as a UART does not send in a burst what it did not send
    # while held: that burst, unpaced on QEMU, would land on the PC faster than any serial
    # line brings it, past the room the PC keeps above its XOFF.
    credit, credited = 16.0, start
    # And never more than a transmit FIFO's worth that the PC has not taken: a PC that runs
    # behind the host's clock (a busy host) takes less than the line's rate, and what the
    # socket holds beyond it would still arrive after an XOFF, where a real port stops
    # within its FIFO.
    backlog = PcBacklog(line)
    line.setblocking(False)
    while sent < len(data):
        now = time.time()
        if now > deadline:
            fail("time limit reached with %d of %d bytes sent" % (sent, len(data)))
        try:
            for c in line.recv(4096):
                if c == XOFF:
                    xoffs += 1
                    behind_xoff = max(behind_xoff, backlog.bytes())
                held = c == XOFF if c in (XON, XOFF) else held
        except BlockingIOError:
            pass
        credit = 0.0 if held else min(credit + (now - credited) * baud / 10, 256.0)
        credited = now
        room = 0 if held else min(int(credit), TRANSMIT_FIFO - backlog.bytes())
        if room < 1:
            select.select([line], [], [], 0.0005)
            continue
        try:
            n = line.send(data[sent:sent + room])
            sent += n
            credit -= n
        except BlockingIOError:
            select.select([line], [], [], 0.0005)
    line.setblocking(True)
    # Its answer comes after every byte before it is taken: then the stream is on screen.
    line.sendall(DSR)
    got = b""
    line.settimeout(1)
    while READY not in got:
        if time.time() > deadline:
            fail("KVTERM never answered the request after the stream")
        try:
            got += line.recv(4096)
        except socket.timeout:
            pass
    seconds = time.time() - start
    print("figure: KVTERM took %d bytes at %d baud in %.1f s: %.0f bytes a second, %.0f%% of the line rate, %d XOFF, "
          "at most %d bytes behind one" % (len(data), baud, seconds, len(data) / seconds,
                                          100.0 * len(data) * 10 / seconds / baud, xoffs, behind_xoff))


# What the keys of the keys case send, in the order the case presses them: a, shift-a, Enter,
# Backspace, Tab, Esc, Ctrl-C, the four arrows, Home, End, PgUp, PgDn, Insert, Delete, F1-F4.
KEYS = (b"aA\r\x7f\t\x1b\x03\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~"
        b"\x1bOP\x1bOQ\x1bOR\x1bOS")


def keys(line, deadline, want):
    got = b""
    line.settimeout(0.5)
    while True:
        if time.time() > deadline:
            break
        try:
            data = line.recv(4096)
        except socket.timeout:
            continue
        if not data:
            break
        got += data
    # XON and XOFF are the line's own, not a key's.
    got = bytes(c for c in got if c not in (XON, XOFF))
    if got != want:
        fail("the keys sent %r; expected %r" % (got, want))
    print("terminal_peer: the keys sent %d bytes as expected" % len(got))


def shell(line, folder, baud, command=None, relay_options=""):
    # The shell runs in a folder of its own with data.bin, 256 KB of varied bytes for sz to
    # send; F/SENT.BIN is the same, for the check. What it writes comes through the relay at
    # the line's rate, as from a serial port: QEMU's UART is not paced, and sz unpaced would
    # outrun any PC's disk with no flow control on the line.
    home = os.path.join(folder, "shell")
    os.makedirs(home, exist_ok=True)
    data = bytes((i * 7 + (i >> 8) * 13 + (i >> 16)) & 0xFF for i in range(256 * 1024))
    for path in (os.path.join(home, "data.bin"), os.path.join(folder, "SENT.BIN")):
        with open(path, "wb") as f:
            f.write(data)
    # The prompt from a start-up file of its own: the environment does not carry PS1 through
    # the relay's Python.
    with open(os.path.join(home, "prompt.rc"), "w") as f:
        f.write("PS1='$ '\n")
    command = command or "bash --rcfile %s --noprofile -i" % os.path.join(home, "prompt.rc")
    os.chdir(home)
    os.dup2(line.fileno(), 3)
    os.set_inheritable(3, True)
    env = dict(os.environ, PS1="$ ", TERM="vt100", HOME=home)
    relay = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay")
    os.execvpe("socat", ["socat", "FD:3", "EXEC:%s --baud %d --pty %s -- %s" % (relay, baud, relay_options, command)],
               env)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--limit", type=int, default=60)
    a.add_argument("--folder", required=True)
    a.add_argument("mode")
    a.add_argument("args", nargs="*")
    o = a.parse_args()
    deadline = time.time() + o.limit
    line = connect(o.port, deadline)
    line.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    wait_ready(line, deadline)
    open(os.path.join(o.folder, "type-now"), "w").close()
    if o.mode in ("stream", "redraws"):
        if o.mode == "stream":
            with open(o.args[0], "rb") as f:
                data = f.read()
            if len(o.args) > 2:
                with open(os.path.splitext(o.args[0])[0] + ".cuts") as f:
                    data = data[:int(f.read().split()[int(o.args[2])])]
        else:
            data = redraws(int(o.args[0]))
        # What the screen must show, for the check after the run.
        with open(os.path.join(o.folder, "SENT.BIN"), "wb") as f:
            f.write(data)
        stream(line, deadline, data, int(o.args[1]))
    elif o.mode == "keys":
        keys(line, deadline, KEYS)
    elif o.mode == "shell":
        shell(line, o.folder, int(o.args[0]))
    elif o.mode == "sz":
        shell(line, o.folder, int(o.args[0]), "sz data.bin")
    elif o.mode == "sz-stray-xoff":
        # sz waits for the PC's answer every 2 KB, and the line slips in an XOFF at 64 KB.
        shell(line, o.folder, int(o.args[0]), "sz -w 2048 data.bin", "--xoff-after 65536")
    elif o.mode == "rz":
        shell(line, o.folder, int(o.args[0]), "rz")
    else:
        fail("unknown mode " + o.mode)


if __name__ == "__main__":
    main()
