# A posted release for the post-processing benchmarks (sourced): random data
# in stored 7z volumes with par2 recovery files, posted yEnc-encoded to a
# private INN, and the NZB file a downloader reads. Needs HZ_ROOT, 7zz,
# par2, openssl and Debian's python3-sabyenc.
#
#   hz_release_make DIR [SIZE_MB] [REDUNDANCY_PERCENT]
#       Random data of SIZE_MB MiB (default 1024) stored (-mx0) in 7z volumes
#       of HZ_RELEASE_VOLUME_MB million bytes (default 50), with par2
#       recovery at REDUNDANCY_PERCENT % (default 10) in HZ_RELEASE_BLOCKS
#       source blocks (default 500; par2's own 2000 takes four times as long
#       to create): the index NAME.par2 and volumes NAME.volNN+MM.par2 of
#       growing size (+1, +2, +4, ...), as par2 create makes them.
#       Exports HZ_RELEASE_NAME (release), HZ_RELEASE_FILES (DIR/posted:
#       the volumes and the par2 files, nothing else), HZ_RELEASE_ORIGINAL
#       (DIR/original/NAME.bin, the data the volumes unpack to).
#   hz_release_start_inn DIR [GROUP]
#       A private INN under DIR (scripts/inn-server) with GROUP (default
#       hz.bench.release) made. Exports what inn-server prints (HZ_NNTP_HOST,
#       HZ_NNTP_PORT, HZ_INN_NNTPIN, HZ_INN_CONF, ...) and HZ_RELEASE_GROUP.
#       Stop it with hz_release_stop_inn DIR (in the caller's clean-up).
#   hz_release_post NZB [DROP_PERCENT]
#       Posts every file of HZ_RELEASE_FILES to HZ_RELEASE_GROUP through
#       HZ_INN_NNTPIN in yEnc parts of HZ_RELEASE_PART_BYTES (default
#       768000), subjects '"NAME.7z.001" yEnc (k/n)', over a few feeding
#       connections in parallel; writes NZB listing every part. With
#       DROP_PERCENT (default 0, decimals allowed) that share of the archive
#       volumes' articles is left unposted (chosen at random with a fixed
#       seed; at least one when above 0; par2 files are posted whole), as
#       articles a provider lost, while the NZB still lists them.
#       Exports HZ_RELEASE_NZB, HZ_RELEASE_ARTICLES (articles listed),
#       HZ_RELEASE_DROPPED (articles left out) and HZ_RELEASE_DROPPED_IDS (a
#       file of their message ids, one a line, without <>).
#   hz_release_fixture DIR [SIZE_MB] [DROP_PERCENT] [GROUP]
#       All three above in one: the release under DIR/release, the INN under
#       DIR/inn, the NZB at DIR/release.nzb.
#
# DIR must be reachable by the user news (innd runs as news): chmod 755 the
# mktemp folder it sits in.

hz_release_make() {
    local dir=$1 size_mb=${2:-1024} redundancy=${3:-10}
    local volume_mb=${HZ_RELEASE_VOLUME_MB:-50} blocks=${HZ_RELEASE_BLOCKS:-500} name=release
    command -v 7zz >/dev/null || { echo "release fixture: 7zz is missing (package 7zip)" >&2; return 1; }
    command -v par2 >/dev/null || { echo "release fixture: par2 is missing (package par2)" >&2; return 1; }
    mkdir -p "$dir/original" "$dir/posted"
    echo "Making a release of $size_mb MB: 7z volumes of $volume_mb MB, par2 at $redundancy %..." >&2
    # Random data fast: AES-CTR over zeros (openssl ends on the closed pipe).
    (
        set +o pipefail
        openssl enc -aes-128-ctr -pass pass:hz -nosalt -pbkdf2 </dev/zero 2>/dev/null |
            head -c $((size_mb << 20)) >"$dir/original/$name.bin"
    )
    (cd "$dir/original" && 7zz a -bso0 -bsp0 -mx0 -v"${volume_mb}000000b" "$dir/posted/$name.7z" "$name.bin") ||
        return 1
    # Enough memory for one pass over the data, which par2 would otherwise
    # read several times.
    (cd "$dir/posted" && par2 create -q -q -r"$redundancy" -b"$blocks" -m1024 "$name.par2" "$name".7z.*) ||
        return 1
    export HZ_RELEASE_NAME=$name HZ_RELEASE_FILES=$dir/posted HZ_RELEASE_ORIGINAL=$dir/original/$name.bin
}

hz_release_start_inn() {
    local dir=$1 group=${2:-hz.bench.release}
    eval "$("$HZ_ROOT/scripts/inn-server" start "$dir")" || return 1
    INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -s newgroup "$group" y bench || return 1
    export HZ_RELEASE_GROUP=$group
}

hz_release_stop_inn() {
    "$HZ_ROOT/scripts/inn-server" stop "$1" >/dev/null 2>&1 || true
}

hz_release_post() {
    local nzb=$1 drop=${2:-0} summary
    echo "Posting $(du -sm "$HZ_RELEASE_FILES" | cut -f1) MB to $HZ_RELEASE_GROUP (yEnc)..." >&2
    # Debian's interpreter: the encoder is python3-sabyenc.
    summary=$(/usr/bin/python3 - "$HZ_ROOT/scripts/lib" "$HZ_INN_NNTPIN" "$HZ_RELEASE_GROUP" \
        "$HZ_RELEASE_FILES" "${HZ_RELEASE_PART_BYTES:-768000}" "$drop" "$nzb" "$nzb.dropped" <<'PY'
import math, multiprocessing, os, random, sys, time, zlib
from xml.sax.saxutils import escape, quoteattr

lib, socket_path, group, folder, part_bytes, drop, nzb_path, dropped_path = sys.argv[1:]
sys.path.insert(0, lib)
from innfeed import Feeder  # noqa: E402
import sabyenc3  # noqa: E402

part_bytes = int(part_bytes)
FROM = "Bench Poster <bench@example.com>"
DATE = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime())


def message_id(name, number, total):
    return "%s.%d.%d@bench.invalid" % (name, number, total)


def body(name, data, number, total):
    """One yEnc part as posters write it, dot-stuffed for the wire."""
    begin = (number - 1) * part_bytes
    piece = data[begin:begin + part_bytes]
    encoded, _ = sabyenc3.encode(piece)
    encoded = encoded.replace(b"\r\n.", b"\r\n..")
    if encoded.startswith(b"."):
        encoded = b"." + encoded
    return (b"=ybegin part=%d total=%d line=128 size=%d name=%s\r\n"
            b"=ypart begin=%d end=%d\r\n" % (number, total, len(data), name.encode(),
                                              begin + 1, begin + len(piece)) +
            encoded + b"\r\n=yend size=%d part=%d pcrc32=%08x crc32=%08x\r\n.\r\n"
            % (len(piece), number, zlib.crc32(piece), zlib.crc32(data)))


def post(job):
    """Feeds one file's parts but those in skip; returns each part's size.
    A refusal ends the feeder with SystemExit, which a pool's worker would
    not hand back: it comes back as an error."""
    try:
        return post_file(*job)
    except SystemExit as refusal:
        raise RuntimeError(str(refusal))


def post_file(name, skip):
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    total = max(1, math.ceil(len(data) / part_bytes))
    feeder = Feeder(socket_path)
    sizes = []
    for number in range(1, total + 1):
        subject = '"%s" yEnc (%d/%d)' % (name, number, total)
        mid = message_id(name, number, total)
        head = ("Path: bench\r\nFrom: %s\r\nNewsgroups: %s\r\nSubject: %s\r\n"
                "Message-ID: <%s>\r\nDate: %s\r\n\r\n" % (FROM, group, subject, mid, DATE)).encode()
        text = head + body(name, data, number, total)
        if number not in skip:
            feeder.ihave(b"<" + mid.encode() + b">", text)
        sizes.append(len(text))
    feeder.close()
    return sizes


names = sorted(os.listdir(folder))
totals = {n: max(1, math.ceil(os.path.getsize(os.path.join(folder, n)) / part_bytes)) for n in names}
archive_parts = [(n, k) for n in names if not n.endswith(".par2") for k in range(1, totals[n] + 1)]
share = float(drop)
count = 0 if share <= 0 else max(1, round(len(archive_parts) * share / 100))
dropped = sorted(random.Random(31).sample(archive_parts, count))
skips = {n: {k for d, k in dropped if d == n} for n in names}
with multiprocessing.Pool(min(4, len(names))) as pool:
    sizes = pool.map(post, [(n, skips[n]) for n in names], chunksize=1)

now = int(time.time())
nzb = ['<?xml version="1.0" encoding="utf-8"?>',
       '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">']
for name, part_sizes in zip(names, sizes):
    total = len(part_sizes)
    nzb.append('<file poster=%s date="%d" subject=%s>' %
               (quoteattr(FROM), now, quoteattr('"%s" yEnc (1/%d)' % (name, total))))
    nzb.append("<groups><group>%s</group></groups><segments>" % escape(group))
    for number, size in enumerate(part_sizes, 1):
        nzb.append('<segment bytes="%d" number="%d">%s</segment>' %
                   (size, number, escape(message_id(name, number, total))))
    nzb.append("</segments></file>")
nzb.append("</nzb>")
with open(nzb_path, "w") as f:
    f.write("\n".join(nzb) + "\n")
with open(dropped_path, "w") as f:
    f.writelines(message_id(n, k, totals[n]) + "\n" for n, k in dropped)
print(sum(totals.values()), len(dropped))
PY
    ) || return 1
    export HZ_RELEASE_NZB=$nzb HZ_RELEASE_DROPPED_IDS=$nzb.dropped
    read -r HZ_RELEASE_ARTICLES HZ_RELEASE_DROPPED <<<"$summary"
    export HZ_RELEASE_ARTICLES HZ_RELEASE_DROPPED
    echo "posted $((HZ_RELEASE_ARTICLES - HZ_RELEASE_DROPPED)) of $HZ_RELEASE_ARTICLES articles" >&2
}

hz_release_fixture() {
    local dir=$1 size_mb=${2:-1024} drop=${3:-0} group=${4:-hz.bench.release}
    hz_release_make "$dir/release" "$size_mb" || return 1
    hz_release_start_inn "$dir/inn" "$group" || return 1
    hz_release_post "$dir/release.nzb" "$drop"
}
