# nzbget in standalone mode against the private news server: one server,
# one connection, no par checks, no unpacking, nothing kept between runs.
# Shared by the download benchmarks and the NZB round-trip test.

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
