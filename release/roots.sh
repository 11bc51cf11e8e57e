# Shared by the scripts that make Debian 11 roots (release/chroot, release/arm-root):
# where they are cached, the host's mirror, and making one only when it is missing.
# Sourced, not run.
# shellcheck shell=bash

cache=${OM_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/om_installer}

# The host's mirror of an archive ("debian" or "debian-security"), from its apt sources.
mirror_for() {
    local uri
    uri=$({
        grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | cut -d: -f2- | tr ' ' '\n'
        grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed -E 's/^deb +(\[[^]]*\] +)?//' | cut -d' ' -f1
    } | grep -E "/$1/?\$" | head -n 1)
    [ -n "$uri" ] || { echo "$(basename "$0"): no '$1' archive in the host's apt sources" >&2; return 1; }
    echo "${uri%/}"
}

# The folder of a root: its name and a key made from the files of its recipe, so a
# change to any of them makes a new one.
root_folder() { # name, recipe files...
    local name=$1
    shift
    echo "$cache/$name-$(cat "$@" | sha256sum | cut -c1-16)"
}

# Makes the root with the given function when it is missing. It is built as
# <folder>.partial (an interrupted build is started again) and only then given its
# name; the roots of an older recipe of the same name are removed.
ensure_root() { # folder, function that builds into the folder it is given
    local folder=$1 build=$2
    [ -d "$folder" ] && return
    local partial=$folder.partial prefix
    prefix=$(basename "${folder%-*}")
    rm -rf "$partial"
    mkdir -p "$cache"
    "$build" "$partial"
    find "$cache" -maxdepth 1 -name "$prefix-*" ! -name "$(basename "$folder")*" -exec rm -rf {} +
    mv "$partial" "$folder"
}
