# nzbget in standalone mode against the private news server: one server,
# one connection, no par checks, no unpacking, nothing kept between runs.
# Shared by the download benchmarks and the NZB round-trip test;
# hz_nzbget_postprocess switches its own par2 repair and 7-Zip unpack on
# for the repair benchmark.

# hz_nzbget_config DIR CRC_CHECK(yes|no): writes DIR/nzbget.conf for the
# server in HZ_NNTP_HOST / HZ_NNTP_PORT, with every folder under DIR.
hz_nzbget_config() {
    local nz=$1 crc_check=$2
    local template=/usr/share/nzbget/webui/nzbget.conf
    [ -f "$template" ] || template=
    mkdir -p "$nz"
    cat >"$nz/nzbget.conf" <<CONF
MainDir=$nz
DestDir=$nz/dst
InterDir=$nz/inter
NzbDir=$nz/nzb
QueueDir=$nz/queue
TempDir=$nz/tmp
ScriptDir=$nz/scripts
LockFile=$nz/nzbget.lock
LogFile=$nz/nzbget.log
WebDir=
ConfigTemplate=$template
Server1.Active=yes
Server1.Name=inn
Server1.Level=0
Server1.Host=$HZ_NNTP_HOST
Server1.Port=$HZ_NNTP_PORT
Server1.Username=
Server1.Password=
Server1.JoinGroup=no
Server1.Encryption=no
Server1.Connections=1
ControlIP=127.0.0.1
ControlPort=0
AppendCategoryDir=no
DupeCheck=no
FlushQueue=no
ContinuePartial=no
ArticleCache=0
DirectWrite=yes
FileNaming=article
ReorderFiles=no
DiskSpace=0
KeepHistory=0
OutputMode=loggable
CrcCheck=$crc_check
ParCheck=manual
ParRepair=no
ParRename=no
RarRename=no
DirectRename=no
HealthCheck=none
Unpack=no
DirectUnpack=no
NzbLog=no
CrashTrace=no
UpdateCheck=none
CONF
}

# hz_nzbget_postprocess DIR UNPACK(yes|no): turns the configuration that
# hz_nzbget_config wrote in DIR into one that ends a job as its content:
# par2 checked only when articles failed, recovery volumes held back until
# a repair needs them (auto) and repaired with every core, 7z volumes
# unpacked through Debian's 7zz (UNPACK=yes), and after success the
# archives and the par2 files deleted.
hz_nzbget_postprocess() {
    local conf=$1/nzbget.conf unpack=$2
    sed -i -e '/^ParCheck=/d' -e '/^ParRepair=/d' -e '/^Unpack=/d' "$conf"
    cat >>"$conf" <<CONF
ParCheck=auto
ParRepair=yes
ParScan=limited
ParQuick=yes
ParThreads=0
ParBuffer=1024
ParIgnoreExt=
PostStrategy=sequential
Unpack=$unpack
UnpackPauseQueue=no
UnpackCleanupDisk=yes
SevenZipCmd=7zz
ExtCleanupDisk=.par2, .sfv
CONF
}
