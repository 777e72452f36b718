"""Posting uuencoded and yEnc-encoded multi-part binaries to a private INN
through innd's local feeding socket (IHAVE, one connection, so articles are
numbered in feeding order). Shared by the demo, the download benchmarks and
the NZB round-trip test."""
import binascii
import socket
import sys
import zlib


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


def yenc_line_bytes(piece):
    """The encoded bytes of piece, cut into lines of about 128 characters."""
    lines, line = [], bytearray()
    for i, byte in enumerate(piece):
        c = (byte + 42) % 256
        at_edge = not line or i == len(piece) - 1
        if c in (0, 10, 13, 61) or (c in (9, 32) and at_edge) or (c == 46 and not line):
            line += bytes((61, (c + 64) % 256))
        else:
            line.append(c)
        if len(line) >= 128:
            lines.append(bytes(line))
            line = bytearray()
    if line:
        lines.append(bytes(line))
    return lines


def yenc_parts(name, data, part_bytes, encode_lines=yenc_line_bytes):
    """The bodies of data as yEnc parts, each a list of lines; encode_lines
    turns one part's bytes into its encoded lines."""
    count = (len(data) + part_bytes - 1) // part_bytes
    file_crc = zlib.crc32(data)
    parts = []
    for number in range(1, count + 1):
        begin = (number - 1) * part_bytes
        piece = data[begin:begin + part_bytes]
        lines = [b"=ybegin part=%d total=%d line=128 size=%d name=%s"
                 % (number, count, len(data), name.encode()),
                 b"=ypart begin=%d end=%d" % (begin + 1, begin + len(piece))]
        lines += encode_lines(piece)
        lines.append(b"=yend size=%d part=%d pcrc32=%08x crc32=%08x"
                     % (len(piece), number, zlib.crc32(piece), file_crc))
        parts.append(lines)
    return parts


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
