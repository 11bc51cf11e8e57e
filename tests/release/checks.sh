# Shared by the checks that try a release file where its users run it: in the
# Debian 11 chroot (in-chroot: check and finish) and in the ARM roots under
# emulation (in-arm64-root, in-armhf-root), which run inside release/arm-root's
# namespaces, the root at $OM_ARM_ROOT; window-pass takes u32 and none_left. Sourced, not run.
# shellcheck shell=bash
uri=https://ostrelmave.com/plugins/halcyra
ardour=/opt/hosts/usr/lib/ardour6
failures=0

# Runs one check, printing what it printed, indented, and the verdict.
check() { # name, command...
    local name=$1 output status
    shift
    output=$("$@" 2>&1)
    status=$?
    sed 's/^/    /' <<<"$output"
    if [ "$status" -eq 0 ]; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

# The verdict of all checks, as the script's status.
finish() { # name of the root
    [ "$failures" -eq 0 ] || { echo "$1: $failures check(s) failed"; exit 1; }
    echo "$1: every check passed"
}

# A program of the root, with a clean environment; in the chroot, where there is no
# root to enter, one of its own.
in_root() {
    local enter=()
    [ -z "${OM_ARM_ROOT:-}" ] || enter=(chroot "$OM_ARM_ROOT")
    "${enter[@]}" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="${HOME:-/root}" DISPLAY="${DISPLAY:-}" "$@"
}

# A command that starts a release file in the root as window-pass starts it, with
# the HOME and DISPLAY it is given (and any other settings after the file).
write_installer() { # command file, release file, [NAME=VALUE...]
    local file=$1 release=$2
    shift 2
    printf '#!/bin/sh\nexec chroot "%s" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$HOME" DISPLAY="$DISPLAY" %s "%s"\n' \
        "$OM_ARM_ROOT" "$*" "$release" >"$file"
    chmod +x "$file"
}

# An X server (this machine's) that programs here and in the root share, on DISPLAY=:5.
start_x() { # log file
    Xvfb :5 -screen 0 1280x1024x24 -nolisten tcp -noreset -nolock >"$1" 2>&1 &
    for _ in $(seq 600); do [ -S /tmp/.X11-unix/X5 ] && break; sleep 0.1; done
    [ -S /tmp/.X11-unix/X5 ] || { echo "Xvfb did not start: $(cat "$1")"; exit 1; }
    export DISPLAY=:5
}

lv2ls_lists() { # LV2 folder
    local out
    out=$(in_root env LV2_PATH="$1" lv2ls 2>&1)
    echo "$out"
    [ "$out" = "$uri" ]
}

# A quarter of a second of two tones, run through the plug-in at a gain: at 0 dB
# every sample comes out as it went in; at -6 dB they differ (the check can fail).
lv2apply_passes_through() { # LV2 folder, folder for the sound files
    local lv2=$1 sound=$2
    sox -n -r 48000 -c 2 -e floating-point -b 32 "$sound/in.wav" synth 0.25 sine 440 sine 660 vol 0.5 || return 1
    in_root env LV2_PATH="$lv2" lv2apply -i "$sound/in.wav" -o "$sound/out-0dB.wav" -c gain 0 "$uri" || return 1
    in_root env LV2_PATH="$lv2" lv2apply -i "$sound/in.wav" -o "$sound/out-6dB.wav" -c gain -6 "$uri" || return 1
    for file in in out-0dB out-6dB; do sox "$sound/$file.wav" -t f32 "$sound/$file.raw" || return 1; done
    echo "input: $(soxi -s "$sound/in.wav") samples of $(soxi -c "$sound/in.wav") channels; output at 0 dB: $(soxi -s "$sound/out-0dB.wav")"
    cmp "$sound/in.raw" "$sound/out-0dB.raw" && echo "at 0 dB the output equals the input" &&
        ! cmp -s "$sound/in.raw" "$sound/out-6dB.raw" && echo "at -6 dB it differs"
}

# None of the three bundles in a home.
none_left() { # home
    [ ! -e "$1/.vst3/Halcyra.vst3" ] && [ ! -e "$1/.clap/Halcyra.clap" ] && [ ! -e "$1/.lv2/Halcyra.lv2" ]
}

u32() { # file, offset: a big-endian 32-bit field of an XWD header
    local b
    read -r -a b <<<"$(od -An -tu1 -j"$2" -N4 "$1")"
    echo $(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))
}

# Ardour's VST3 scanner of the root on one bundle; environment settings may come first.
ardour_finds() { # [NAME=value...], bundle
    local out
    out=$(in_root env HOME=/tmp LD_LIBRARY_PATH=$ardour "${@:1:$#-1}" "$ardour/ardour-vst3-scanner" -f -v "${!#}" 2>&1)
    echo "$out"
    grep -q "Found Plugin: Halcyra" <<<"$out"
}
