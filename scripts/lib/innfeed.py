"""Posting uuencoded multi-part binaries to a private INN through innd's
local feeding socket (IHAVE, one connection, so articles are numbered in
feeding order). Shared by the demo and the download benchmark."""
import binascii
import socket
import sys


def uuencode_lines(name, data):
    """The lines of data uuencoded as file name (mode 644), 45 bytes a line
    and "`" for zero, as sharutils writes them."""
    lines = [b"begin 644 " + name.encode()]
    for offset in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[offset:offset + 45], backtick=True).rstrip(b"\n"))
    lines += [b"`", b"end"]
    return lines


def split_parts(lines, part_bytes):
    """Cuts lines on line boundaries into parts of at most part_bytes."""
    parts, current, size = [], [], 0
    for line in lines:
        if current and size + len(line) + 2 > part_bytes:
            parts.append(current)
            current, size = [], 0
        current.append(line)
        size += len(line) + 2
    parts.append(current)
    return parts


def split_in(lines, count):
    """Cuts lines into count parts of about the same size."""
    size = -(-len(lines) // count)
    return [lines[i:i + size] for i in range(0, len(lines), size)]


def article(head_fields, lines):
    """One article on the wire: headers, a blank line, the dot-stuffed body
    and the closing dot."""
    head = "".join("%s: %s\r\n" % field for field in head_fields).encode()
    body = b"\r\n".join(b"." + l if l.startswith(b".") else l for l in lines)
    return head + b"\r\n" + body + b"\r\n.\r\n"


class Feeder:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.file = self.sock.makefile("rb")
        self.expect(b"200")

    def expect(self, code):
        line = self.file.readline()
        if not line.startswith(code):
            sys.exit("feed: expected %s, got %r" % (code.decode(), line))

    def ihave(self, message_id, text):
        self.sock.sendall(b"IHAVE " + message_id + b"\r\n")
        self.expect(b"335")
        self.sock.sendall(text)
        self.expect(b"235")

    def close(self):
        try:
            self.sock.sendall(b"QUIT\r\n")
        finally:
            self.sock.close()
