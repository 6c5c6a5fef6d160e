"""How far the PC lags behind what its line's peer wrote: the bytes written to a TCP socket on
loopback that the emulator at its other end (QEMU's or DOSBox's COM1) has not read yet. Both
read the socket only as their UART has room, so this is what would still reach the PC after
the peer stops: a real serial port holds no more than its transmit FIFO there.

    backlog = PcBacklog(line)   # line: the peer's connected socket
    backlog.bytes()             # ours not yet sent plus theirs unread
"""
import fcntl
import socket
import struct

NETLINK_SOCK_DIAG, SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST, NLMSG_ERROR = 4, 20, 1, 2
NO_COOKIE = 0xFFFFFFFF
# What a socket holds that it has not sent yet (not counting what waits for an acknowledgement,
# which on loopback is already in the far end's queue, or read, by then).
SIOCOUTQNSD = 0x894B


class PcBacklog:
    def __init__(self, line):
        self.line = line
        here, there = line.getsockname(), line.getpeername()
        # The far end's socket, found by its own address and port and ours (sock_diag's exact
        # lookup: one answer, a few microseconds).
        address = lambda host: socket.inet_aton(host) + bytes(12)
        sockid = struct.pack("!HH16s16s", there[1], here[1], address(there[0]), address(here[0]))
        sockid += struct.pack("=III", 0, NO_COOKIE, NO_COOKIE)
        request = struct.pack("=BBBBI", socket.AF_INET, socket.IPPROTO_TCP, 0, 0, 0xFFFFFFFF) + sockid
        self.request = struct.pack("=IHHII", 16 + len(request), SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST, 0, 0) + request
        self.diag = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_SOCK_DIAG)
        self.bytes()

    def unread_there(self):
        self.diag.send(self.request)
        answer = self.diag.recv(8192)
        kind = struct.unpack_from("=H", answer, 4)[0]
        if kind != SOCK_DIAG_BY_FAMILY:
            error = struct.unpack_from("=i", answer, 16)[0] if kind == NLMSG_ERROR else kind
            raise RuntimeError("the far end's socket cannot be asked what it has not read (%d)" % error)
        # inet_diag_msg: family, state, timer, retrans, the socket's id (48 bytes), expires,
        # then the receive queue: what its owner has not read.
        return struct.unpack_from("=I", answer, 16 + 4 + 48 + 4)[0]

    def bytes(self):
        unsent = struct.unpack("=i", fcntl.ioctl(self.line.fileno(), SIOCOUTQNSD, b"\0" * 4))[0]
        return unsent + self.unread_there()
