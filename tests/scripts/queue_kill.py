#!/usr/bin/env python3
"""The download queue proved by killing it.

Posts 20 yEnc binaries (uuencoded ones with --uu) to a private INN and
writes their NZB file. The
companion reaches the server through a proxy here that logs every BODY
request by message-id. One clean run counts the articles a download takes;
then another download is killed with SIGKILL at random moments, at least
--kills times, and restarted each time with `queue SERVER --resume`, until
it ends by itself. At the end every file equals its original, the queue is
empty, no work file is left, no article the journal had recorded done
before a run was asked for in it, and the articles fetched in all are
those of the clean run plus, per kill, the requests in flight at that
moment (asked for in the killed run and not recorded done when it died,
read from the journal).

Then the journal's last record torn by hand (the queue still lists its
job, and resumes to whole files), and a journal that cannot be written (a
full disk, a small tmpfs when run as root): the download stops with a
message and the job stays queued.

--bench prints the kill loop's articles against the clean run's, and the
start-up of `queue SERVER` with a journal of 10,000 jobs against none.

--uu runs the kill loop only, with uuencoded binaries and no memory for
waiting bodies (HZ_HELD_BODY_BYTES=0), so every body that comes before its
turn waits in a part file: a part counts as done for the
checks above when its bytes are recorded in the binary's joined work file,
or when its part file is recorded and still holds the length and CRC the
journal gives it.
"""
import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from innfeed import Feeder, article, split_in, uuencode_lines, yenc_parts  # noqa: E402
from tapproxy import TapProxy  # noqa: E402

JOURNAL = "queue.journal"
WORK_FILE_PREFIXES = (".hzdecode", "dnl")


def fail(text):
    print("queue-kill: " + text, file=sys.stderr)
    sys.exit(1)


# ----- the proxy: every BODY request, by message-id, per run --------------

class Proxy(TapProxy):
    def __init__(self, host, port):
        self.requests = []  # message-ids asked for, in order
        self.pending = {}  # per connection, the start of a line not ended yet
        super().__init__(host, port)

    def from_client(self, connection, data):
        *lines, self.pending[connection] = (self.pending.get(connection, b"") + data).split(b"\r\n")
        for line in lines:
            if line[:5].upper() == b"BODY ":
                self.requests.append(line[5:].strip().decode())

    def count(self):
        with self.lock:
            return len(self.requests)

    def since(self, start):
        with self.lock:
            return self.requests[start:]


# ----- the journal, read as the program writes it ---------------------------

def varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def text(data, at):
    length, at = varint(data, at)
    return data[at:at + length], at + length


def part_file_holds(path, length, crc):
    try:
        data = open(path, "rb").read()
    except OSError:
        return False
    return len(data) == length and zlib.crc32(data) == crc


def journal_done(path, stats=None):
    """The message-ids of the parts recorded done and not undone (or waiting
    in a part file that checks out), and how many records the file holds
    whole. stats, when given, counts the part files that check out."""
    data = open(path, "rb").read()
    at = 12
    ids = {}   # (job, binary, part) -> message-id
    done = set()
    part_files = {}  # (job, binary, part) -> (path, length, crc)
    records = 0
    while at + 8 <= len(data):
        length, crc = struct.unpack_from("<II", data, at)
        payload = data[at + 8:at + 8 + length]
        if len(payload) < length or zlib.crc32(data[at:at + 4] + payload) != crc:
            break
        at += 8 + length
        records += 1
        kind, p = varint(payload, 0)
        if kind == 1:  # a job added, with its binaries' parts
            job, p = varint(payload, p)
            _, p = text(payload, p)
            _, p = text(payload, p)
            _, p = varint(payload, p)
            binaries, p = varint(payload, p)
            for b in range(binaries):
                _, p = text(payload, p)
                _, p = text(payload, p)
                parts, p = varint(payload, p)
                for k in range(parts):
                    mid, p = text(payload, p)
                    _, p = varint(payload, p)
                    _, p = varint(payload, p)
                    ids[(job, b, k)] = mid.decode()
        elif kind in (2, 3):  # a part done, a part not done
            job, p = varint(payload, p)
            b, p = varint(payload, p)
            k, p = varint(payload, p)
            (done.add if kind == 2 else done.discard)((job, b, k))
        elif kind == 13:  # a part file kept (an empty path: no more)
            job, p = varint(payload, p)
            b, p = varint(payload, p)
            k, p = varint(payload, p)
            name, p = text(payload, p)
            length, p = varint(payload, p)
            crc, p = varint(payload, p)
            if name:
                part_files[(job, b, k)] = (name.decode(), (length >> 1) ^ -(length & 1), crc)
            else:
                part_files.pop((job, b, k), None)
    waiting = {key for key, kept in part_files.items() if part_file_holds(*kept)}
    if stats is not None:
        stats["part files"] = stats.get("part files", 0) + len(waiting)
    return {ids[key] for key in done | waiting if key in ids}, records


# ----- posting ---------------------------------------------------------------

def uu_parts(name, data, parts):
    return split_in(uuencode_lines(name, data), parts)


def post(socket_path, group, originals, nzb, binaries, parts, part_bytes, seed, uu=False):
    rng = random.Random(seed)
    os.makedirs(originals, exist_ok=True)
    feeder = Feeder(socket_path)
    files = []
    for index in range(binaries):
        name = "kill%02d.bin" % index
        data = rng.randbytes(parts * part_bytes - rng.randrange(part_bytes // 2))
        with open(os.path.join(originals, name), "wb") as out:
            out.write(data)
        segments = []
        bodies = uu_parts(name, data, parts) if uu else yenc_parts(name, data, part_bytes)
        for number, lines in enumerate(bodies, 1):
            mid = "<qk%d.%d.%d@kill.test>" % (seed, index, number)
            subject = '"%s"%s (%d/%d)' % (name, "" if uu else " yEnc", number, parts)
            feeder.ihave(mid.encode(), article(
                [("From", "kill@example.com"), ("Newsgroups", group), ("Subject", subject),
                 ("Message-ID", mid), ("Date", "Mon, 14 Dec 2026 10:20:30 GMT"), ("Path", "hz")],
                lines))
            segments.append((number, sum(len(l) + 2 for l in lines), mid[1:-1]))
        files.append((name, segments))
    feeder.close()
    out = ['<?xml version="1.0" encoding="utf-8"?>', '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">']
    for name, segments in files:
        out.append(' <file poster="kill@example.com" date="1797243630" subject=\'"%s"%s (1/%d)\'>'
                   % (name, "" if uu else " yEnc", len(segments)))
        out.append('  <groups><group>%s</group></groups>' % group)
        out.append('  <segments>')
        for number, size, mid in segments:
            out.append('   <segment bytes="%d" number="%d">%s</segment>' % (size, number, mid))
        out.append('  </segments>')
        out.append(' </file>')
    out.append('</nzb>')
    with open(nzb, "w") as f:
        f.write("\n".join(out) + "\n")


# ----- the companion ---------------------------------------------------------

class Companion:
    def __init__(self, cli, home, port, connections=4):
        self.cli, self.home = cli, home
        self.run("add-server", "inn", "127.0.0.1", str(port), "--connections", str(connections))
        self.run("set-limit", "inn", "off")

    def command(self, *args):
        return [self.cli, "--home", self.home] + list(args)

    def run(self, *args, check=True):
        done = subprocess.run(self.command(*args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60)
        if check and done.returncode != 0:
            fail("%s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done

    def download(self, job):
        return os.path.join(self.home, "Download", job)


def journal_path(companion):
    # The server's folder, wherever the store keeps it.
    for root, _, names in os.walk(companion.home):
        if JOURNAL in names:
            return os.path.join(root, JOURNAL)
    return None


def check_files(originals, folder, what):
    for name in sorted(os.listdir(originals)):
        got = os.path.join(folder, name)
        if not os.path.exists(got) or open(got, "rb").read() != open(os.path.join(originals, name), "rb").read():
            fail("%s: %s is missing or differs from its original" % (what, name))
    extra = sorted(set(os.listdir(folder)) - set(os.listdir(originals)))
    if extra:
        fail("%s: files beside the originals: %s" % (what, extra))


def check_no_work_files(home, what):
    for root, _, names in os.walk(os.path.join(home, "Download")):
        left = [n for n in names if n.startswith(WORK_FILE_PREFIXES)]
        if left:
            fail("%s: work files left in %s: %s" % (what, root, left))


def check_queue_empty(companion, what):
    listed = companion.run("queue", "inn").stdout
    if listed.strip():
        fail("%s: the queue is not empty: %s" % (what, listed))


class Stderr:
    """The lines of a process's stderr, read on a thread so it never blocks."""

    def __init__(self, process):
        self.lines = []
        self.seen = threading.Condition()
        self.thread = threading.Thread(target=self.read, args=(process,), daemon=True)
        self.thread.start()

    def read(self, process):
        for line in process.stderr:
            with self.seen:
                self.lines.append(line)
                self.seen.notify_all()

    def wait_for(self, needle, limit):
        with self.seen:
            self.seen.wait_for(lambda: any(needle in l for l in self.lines), timeout=limit)

    def text(self):
        self.thread.join(timeout=10)
        return "".join(self.lines)


def launch(companion, *args):
    process = subprocess.Popen(companion.command(*args), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    return process, Stderr(process)


def kill_loop(companion, proxy, nzb, job, kills, rate, rng, stats=None):
    """Returns (articles asked for, kills, in flight summed over the kills)."""
    start = proxy.count()
    in_flight = 0
    killed = 0
    first = True
    journal = None
    while True:
        done_before = journal_done(journal)[0] if journal else set()
        run_start = proxy.count()
        args = ["download-nzb", "inn", nzb] if first else ["queue", "inn", "--resume"]
        process, err = launch(companion, *args, "--limit-rate", rate)
        if first:
            # The job is in the journal before the worker connects.
            err.wait_for("Connecting", 20)
        ended = False
        if killed < kills:
            deadline = time.monotonic() + rng.uniform(0.05, 0.45)
            while time.monotonic() < deadline and process.poll() is None:
                time.sleep(0.005)
            ended = process.poll() is not None
            if not ended:
                process.send_signal(signal.SIGKILL)
        code = process.wait(timeout=60)
        journal = journal or journal_path(companion)
        if journal is None:
            fail("no journal after the first run")
        asked = proxy.since(run_start)
        refetched = [mid for mid in asked if mid in done_before]
        if refetched:
            fail("run %d asked again for %d articles recorded done: %s" % (killed, len(refetched), refetched[:3]))
        if code == -signal.SIGKILL:
            killed += 1
            first = False
            done_after = journal_done(journal, stats)[0]
            in_flight += sum(1 for mid in set(asked) if mid not in done_after)
            continue
        if code != 0:
            fail("%s ended with %d" % (" ".join(args), code))
        if killed >= kills or ended:
            if killed < kills:
                fail("the download ended after %d kills only; slow it down" % killed)
            return proxy.count() - start, killed, in_flight


def torn_journal(companion, originals, nzb, job, rate):
    """Kills a download early, cuts the journal's last record in two, and
    resumes: the job is still listed, the files come out whole."""
    process, err = launch(companion, "download-nzb", "inn", nzb, "--limit-rate", rate)
    err.wait_for("Connecting", 20)
    time.sleep(0.3)
    process.send_signal(signal.SIGKILL)
    process.wait()
    journal = journal_path(companion)
    size = os.path.getsize(journal)
    _, records = journal_done(journal)
    with open(journal, "r+b") as f:
        f.truncate(size - 3)
    if journal_done(journal)[1] != records - 1:
        fail("torn journal: the cut did not fall in the last record")
    listed = companion.run("queue", "inn")
    if job not in listed.stdout:
        fail("torn journal: the job is gone: %s %s" % (listed.stdout, listed.stderr))
    companion.run("queue", "inn", "--resume")
    check_files(originals, companion.download(job), "torn journal")
    check_queue_empty(companion, "torn journal")
    check_no_work_files(companion.home, "torn journal")


def full_disk(companion, originals, nzb, job, rate):
    """The server's folder on a tmpfs of 256 KB, filled once the job is
    queued (the journal's last page has room for a few records more, not
    for a run's): the download stops with a message, the job stays listed,
    and resumes once there is room."""
    companion.run("queue", "inn")
    server_folder = os.path.dirname(journal_path(companion))
    if os.geteuid() != 0 or shutil.which("mount") is None:
        print("queue-kill: full disk skipped (needs root for a small tmpfs)")
        return
    process = None
    saved = server_folder + ".saved"
    shutil.copytree(server_folder, saved)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", server_folder]).returncode != 0:
        shutil.rmtree(saved)
        print("queue-kill: full disk skipped (no tmpfs could be mounted)")
        return
    try:
        for name in os.listdir(saved):
            shutil.copy2(os.path.join(saved, name), server_folder)
        process, err = launch(companion, "download-nzb", "inn", nzb, "--limit-rate", rate)
        err.wait_for("Connecting", 20)
        # Every byte but a few goes: the next records cannot be written.
        filler = os.path.join(server_folder, "filler")
        try:
            with open(filler, "wb", buffering=0) as f:
                while True:
                    f.write(b"\0" * 512)
        except OSError:
            pass
        process.wait(timeout=60)
        seen = err.text()
        if process.returncode == 0:
            fail("full disk: the download went on without its journal")
        if "could not be kept on disk" not in seen:
            fail("full disk: no message: %s" % seen[-500:])
        os.remove(filler)
        listed = companion.run("queue", "inn")
        if job not in listed.stdout:
            fail("full disk: the job was lost: %s %s" % (listed.stdout, listed.stderr))
        companion.run("queue", "inn", "--resume")
        check_files(originals, companion.download(job), "full disk")
        check_queue_empty(companion, "full disk")
        check_no_work_files(companion.home, "full disk")
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        subprocess.run(["umount", server_folder])
        shutil.rmtree(saved, ignore_errors=True)


def startup(companion, jobs):
    """Seconds `queue inn` takes with a journal of jobs jobs (written by
    queueing them through the companion itself would take a server; this
    writes the records as the program does)."""
    journal = journal_path(companion)
    body = bytearray(b"HZQUEUE\x1a" + struct.pack("<I", 1))

    def put_varint(out, value):
        while value >= 0x80:
            out.append((value & 0x7F) | 0x80)
            value >>= 7
        out.append(value)

    def put_text(out, data):
        put_varint(out, len(data))
        out += data

    for job in range(1, jobs + 1):
        payload = bytearray([1])
        put_varint(payload, job)
        put_text(payload, b"job %d" % job)
        put_text(payload, b"")
        put_varint(payload, 0)
        put_varint(payload, 1)
        put_text(payload, b"alt.binaries.test")
        put_text(payload, b'"file%d.bin" yEnc (1/4)' % job)
        put_varint(payload, 4)
        for k in range(4):
            put_text(payload, b"<p%d.%d@bench>" % (job, k))
            put_varint(payload, 0)
            put_varint(payload, 2 * 400000)
        length = struct.pack("<I", len(payload))
        body += length + struct.pack("<I", zlib.crc32(length + payload)) + payload
    with open(journal, "wb") as f:
        f.write(body)
    best = None
    for _ in range(3):
        began = time.monotonic()
        companion.run("queue", "inn")
        took = time.monotonic() - began
        best = took if best is None else min(best, took)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--socket", required=True)
    ap.add_argument("--host", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--kills", type=int, default=30)
    ap.add_argument("--rate", default="200K")
    ap.add_argument("--binaries", type=int, default=20)
    ap.add_argument("--parts", type=int, default=8)
    ap.add_argument("--part-bytes", type=int, default=12000)
    ap.add_argument("--connections", type=int, default=4)
    ap.add_argument("--bench", action="store_true")
    ap.add_argument("--uu", action="store_true")
    args = ap.parse_args()
    if args.uu:
        os.environ["HZ_HELD_BODY_BYTES"] = "0"

    seed = os.getpid()
    rng = random.Random(seed)
    originals = os.path.join(args.work, "originals")
    nzb = os.path.join(args.work, "kill.nzb")
    job = "kill"
    # Eight parts a binary: a run's records are more than a page of the
    # full disk's journal holds.
    post(args.socket, args.group, originals, nzb, args.binaries, args.parts, args.part_bytes, seed,
         args.uu)
    proxy = Proxy(args.host, args.port)

    clean = Companion(args.cli, os.path.join(args.work, "clean"), proxy.port, args.connections)
    before = proxy.count()
    clean.run("download-nzb", "inn", nzb)
    clean_articles = proxy.count() - before
    check_files(originals, clean.download(job), "clean run")

    killed = Companion(args.cli, os.path.join(args.work, "killed"), proxy.port, args.connections)
    stats = {}
    articles, kills, in_flight = kill_loop(killed, proxy, nzb, job, args.kills, args.rate, rng, stats)
    check_files(originals, killed.download(job), "kill loop")
    check_queue_empty(killed, "kill loop")
    check_no_work_files(killed.home, "kill loop")
    if articles > clean_articles + in_flight:
        fail("%d articles fetched: more than the clean run's %d plus the %d in flight at the kills"
             % (articles, clean_articles, in_flight))
    print("kill loop: %d kills, %d articles against %d of a clean run (%d in flight at the kills)"
          % (kills, articles, clean_articles, in_flight))
    if args.uu:
        # Without any, the part files' resume went untried.
        if not stats.get("part files"):
            fail("no part file was kept at any kill")
        print("kill loop: %d part files kept at the kills" % stats["part files"])
        return

    if args.bench:
        ratio = articles / clean_articles
        print("resume: articles fetched over %d kills %d, one clean run %d, ratio %.3f"
              % (kills, articles, clean_articles, ratio))
        bench = Companion(args.cli, os.path.join(args.work, "bench"), proxy.port)
        bench.run("queue", "inn", "--clear")
        empty = startup(bench, 0)
        full = startup(bench, 10000)
        print("resume: start-up with 10000 jobs queued %.3f s, with none %.3f s, %.3f s more"
              % (full, empty, full - empty))
        print("resume: ours %.3f s, peer %.3f s, ratio %.3f" % (full, empty, ratio))
        return

    torn = Companion(args.cli, os.path.join(args.work, "torn"), proxy.port)
    torn_journal(torn, originals, nzb, job, args.rate)
    print("torn journal: the job kept, its files whole")
    disk = Companion(args.cli, os.path.join(args.work, "disk"), proxy.port)
    full_disk(disk, originals, nzb, job, args.rate)
    print("full disk: the download stopped with a message, the job kept")


if __name__ == "__main__":
    main()
