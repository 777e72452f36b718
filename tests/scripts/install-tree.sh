#!/usr/bin/env bash
# install-tree.sh BUILD-DIR: cmake --install into a DESTDIR and checks the
# tree it lays out: both programs in bin/ and no "portable" beside them, the
# menu entry with its name, generic name, categories, MIME type and command,
# the icon in every size, the AppStream metainfo with screenshots and the
# companion's man page. The validators run when the machine has them
# (scripts/package installs them).
set -euo pipefail
build=$1
dest=$(mktemp -d /tmp/hz-install.XXXXXX)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr
fail=0
check() { # check DESCRIPTION COMMAND...
    if ! "${@:2}"; then echo "FAIL: $1" >&2; fail=1; fi
}
for program in halvorn-zarvo halvorn-zarvo-cli; do
    check "bin/$program is installed" test -x "$usr/bin/$program"
done
check "no portable file is installed" test -z "$(find "$dest" -name portable)"
desktop=$usr/share/applications/halvorn-zarvo.desktop
check "the menu entry is installed" test -f "$desktop"
for line in 'Name=Halvorn Zarvo' 'GenericName=Usenet Newsreader' \
    'Categories=Network;News;FileTransfer;' 'MimeType=application/x-nzb;' \
    'Exec=halvorn-zarvo %F' 'Icon=halvorn-zarvo'; do
    check "the menu entry says $line" grep -qxF "$line" "$desktop"
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/halvorn-zarvo.png
    check "icon ${size}x${size}" test -s "$icon"
    if command -v file >/dev/null && [ -s "$icon" ]; then
        check "icon ${size}x${size} is ${size} pixels wide" \
            grep -q "PNG image data, $size x $size" <(file "$icon")
    fi
done
metainfo=$usr/share/metainfo/org.example.halvorn_zarvo.metainfo.xml
check "the metainfo is installed" test -f "$metainfo"
check "the metainfo has screenshots" grep -q '<screenshot type="default">' "$metainfo"
check "the metainfo launches the menu entry" \
    grep -qF '<launchable type="desktop-id">halvorn-zarvo.desktop</launchable>' "$metainfo"
man=$usr/share/man/man1/halvorn-zarvo-cli.1.gz
check "the companion's man page is installed" test -s "$man"
check "the man page lists the commands" grep -q 'subscribe SERVER GROUP' <(zcat "$man")
check "the man page carries the version" grep -q '1\.01' <(zcat "$man")
if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate" desktop-file-validate "$desktop"
fi
if command -v appstreamcli >/dev/null; then
    check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
fi
exit $fail
