# Installing what the project needs on a Debian 12 machine, shared by
# scripts/run, scripts/test and scripts/bench. Source it, then call
# hz_install <set>...  with sets: build, run, test, bench, demo, fuzz, package.

hz_packages_build="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libdeflate-dev zlib1g-dev libssl-dev qtkeychain-qt6-dev libarchive-dev"
hz_packages_run="qt6-qpa-plugins qt6-image-formats-plugins fonts-dejavu-core xdg-utils libdeflate0 zlib1g libsecret-1-0 libarchive13 7zip par2"
hz_packages_test="libgtest-dev libgmock-dev googletest sharutils python3 fonts-dejavu-core inn2 openssl dbus-bin dbus-daemon gnome-keyring nzbget help2man par2 7zip zip"
hz_packages_bench="sharutils python3 inn2 nzbget python3-sabyenc openssl time"
hz_packages_demo="python3 inn2 openssl"
hz_packages_fuzz="clang libclang-rt-dev"
# scripts/package and its check: the man page, CPack's Debian generator
# (dpkg-shlibdeps, file), the validators of the installed desktop files.
hz_packages_package="help2man dpkg-dev file desktop-file-utils appstream"

hz_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

hz_missing_packages() {
    local p missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]:-}"
}

# inn2's postinst insists on a host name with a domain; give inn.conf one
# before the package is configured (the conffile belongs to inn2-inews).
hz_install_inn2() {
    export DEBIAN_FRONTEND=noninteractive
    if ! dpkg-query -W -f='${Status}' inn2-inews 2>/dev/null | grep -q 'install ok installed'; then
        hz_sudo apt-get install -y -q inn2-inews
    fi
    if [ -f /etc/news/inn.conf ] && ! grep -q '^domain:' /etc/news/inn.conf; then
        hz_sudo sed -i 's/^#\?domain:.*/domain: localdomain/' /etc/news/inn.conf
        grep -q '^domain:' /etc/news/inn.conf || echo 'domain: localdomain' | hz_sudo tee -a /etc/news/inn.conf >/dev/null
    fi
    hz_sudo apt-get install -y -q inn2 || { hz_sudo dpkg --configure -a && hz_sudo apt-get install -y -q inn2; }
}

hz_install() {
    local set list="" want_inn=0
    for set in "$@"; do
        eval "list=\"\$list \$hz_packages_$set\""
    done
    local missing
    missing=$(hz_missing_packages $list)
    [ -z "$missing" ] && return 0
    echo "Installing: $missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    hz_sudo apt-get update -q
    local rest=()
    for p in $missing; do
        if [ "$p" = inn2 ]; then want_inn=1; else rest+=("$p"); fi
    done
    if [ ${#rest[@]} -gt 0 ]; then
        hz_sudo apt-get install -y -q --no-install-recommends "${rest[@]}"
    fi
    if [ $want_inn -eq 1 ]; then hz_install_inn2; fi
}

# hz_build <build dir> <build type> [cmake options...]
# ccache, when the machine has it, makes rebuilds in several checkouts cheap;
# the build does not need it.
hz_build() {
    local dir=$1 type=$2
    shift 2
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        # Paths relative to the checkout, so several checkouts share hits.
        export CCACHE_BASEDIR="$HZ_ROOT" CCACHE_NOHASHDIR=1
    fi
    cmake -S "$HZ_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
