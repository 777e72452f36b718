# hz_package_check DEB: installs the package with apt-get as a user would,
# checks what it installed and removes it again (also when a check fails).
# Sourced by scripts/package --check after scripts/lib/deps.sh.
#   - Depends names the package of every library the programs link, and
#     every library ldd shows comes from a package Depends brings in;
#   - halvorn-zarvo-cli --version answers;
#   - the program starts off screen in the installed layout (a fresh home:
#     the store under ~/.local/share, the options under ~/.config, the
#     downloads in the download folder) and makes its folders; the check
#     asks it to quit once its window is shown (HZ_QUIT_WHEN_SHOWN);
#   - desktop-file-validate and appstreamcli validate pass on the installed
#     files.

hz_package_deps_closure() { # the packages halvorn-zarvo brings in, one a line
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances --no-pre-depends halvorn-zarvo 2>/dev/null |
        sed -n 's/^\([^ <][^ :]*\).*/\1/p' | sort -u
}

hz_package_of() { # the package that owns a library file, or nothing
    local lib=$1 real owner
    [ -n "$lib" ] || return 1
    real=$(readlink -f "$lib")
    for candidate in "$lib" "$real" "${lib#/usr}" "${real#/usr}" "/usr$lib" "/usr$real"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] &&
            { echo "$owner"; return 0; }
    done
    return 1
}

hz_package_check_libraries() {
    local fail=0 depends closure lib pkg needed program
    depends=$(dpkg-query -W -f='${Depends}' halvorn-zarvo | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')
    closure=$(hz_package_deps_closure)
    for program in /usr/bin/halvorn-zarvo /usr/bin/halvorn-zarvo-cli; do
        # Linked directly: Depends names the package itself.
        for needed in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            # "libz.so.1 => /lib/.../libz.so.1 (0x...)", or the loader's
            # "/lib64/ld-linux-x86-64.so.2 (0x...)".
            lib=$(ldd "$program" | awk -v n="$needed" '$1 == n { print $3 }
                $1 ~ /^\// && $1 ~ ("/" n "$") { print $1 }' | head -n1)
            pkg=$(hz_package_of "$lib") || { echo "FAIL: no package owns $lib" >&2; fail=1; continue; }
            if ! grep -qx "${pkg%%:*}" <<<"$depends"; then
                echo "FAIL: $program links $needed of $pkg, which Depends does not name" >&2
                fail=1
            fi
        done
        # Everything ldd shows: brought in through Depends.
        for lib in $(ldd "$program" | awk '$3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
            pkg=$(hz_package_of "$lib") || { echo "FAIL: no package owns $lib" >&2; fail=1; continue; }
            if ! grep -qx "${pkg%%:*}" <<<"$closure"; then
                echo "FAIL: $program loads $lib of $pkg, which Depends does not bring in" >&2
                fail=1
            fi
        done
    done
    return $fail
}

hz_package_check_installed_start() {
    local home fail=0
    home=$(mktemp -d /tmp/hz-package-home.XXXXXX)
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY \
        HOME="$home" QT_QPA_PLATFORM=offscreen HZ_QUIT_WHEN_SHOWN=1 \
        timeout 120 /usr/bin/halvorn-zarvo || { echo "FAIL: the installed program did not start and end" >&2; fail=1; }
    for folder in "$home/.local/share/halvorn-zarvo/NewsDB" "$home/.config/halvorn-zarvo" \
        "$home/Downloads/Halvorn Zarvo"; do
        [ -d "$folder" ] || { echo "FAIL: the installed program made no $folder" >&2; fail=1; }
    done
    [ -f "$home/.config/halvorn-zarvo/Options.ini" ] ||
        { echo "FAIL: the installed program wrote no Options.ini" >&2; fail=1; }
    if [ -e /usr/bin/NewsDB ] || [ -e /usr/bin/Download ]; then
        echo "FAIL: the installed program made folders beside itself" >&2
        fail=1
    fi
    rm -rf "$home"
    return $fail
}

hz_package_check() {
    local deb=$1 fail=0
    export DEBIAN_FRONTEND=noninteractive
    hz_sudo apt-get update -q >/dev/null
    (cd "$(dirname "$deb")" && hz_sudo apt-get install -y -q "./$(basename "$deb")" >/dev/null)
    echo "Depends: $(dpkg-query -W -f='${Depends}' halvorn-zarvo)"
    hz_package_check_libraries || fail=1
    /usr/bin/halvorn-zarvo-cli --version || { echo "FAIL: halvorn-zarvo-cli --version" >&2; fail=1; }
    hz_package_check_installed_start || fail=1
    desktop-file-validate /usr/share/applications/halvorn-zarvo.desktop ||
        { echo "FAIL: desktop-file-validate" >&2; fail=1; }
    appstreamcli validate --no-net /usr/share/metainfo/org.example.halvorn_zarvo.metainfo.xml ||
        { echo "FAIL: appstreamcli validate" >&2; fail=1; }
    hz_sudo apt-get remove -y -q halvorn-zarvo >/dev/null
    if [ -e /usr/bin/halvorn-zarvo ]; then
        echo "FAIL: removing the package left /usr/bin/halvorn-zarvo" >&2
        fail=1
    fi
    [ $fail -eq 0 ] && echo "The package installs, starts, validates and removes cleanly."
    return $fail
}
