#!/usr/bin/env bash
# Lays out the three bundles with the entries, order and permission bits the
# installer expects, then packs each with om_pack (folders stored, files deflated
# with a restart point every so many bytes). OUT holds moduleinfo.json and dsp.ttl
# as the build wrote them, and gets the stage and the archives. A size of 0 keeps a
# library as built; any other size pads it to that many bytes with om_pad, from the
# machine code of the shared libraries in the padding folder. With
# SOURCE_DATE_EPOCH set, every entry carries that time, so the archives are the
# same whenever they are made.
#
# usage: make-archives.sh --out OUT --plugins PLUGIN_SOURCES --vst3-folder x86_64-linux
#            --pack OM_PACK --restart-bytes N --pad OM_PAD --padding-libraries FOLDER
#            --lv2 LIBRARY --clap LIBRARY --vst3 LIBRARY [--sizes "LV2 CLAP VST3"]
set -euo pipefail
sizes=(0 0 0)
while [ $# -gt 0 ]; do
    case $1 in
    --out) out=$2 ;;
    --plugins) src=$2 ;;
    --vst3-folder) arch=$2 ;;
    --pack) pack=$2 ;;
    --restart-bytes) chunk=$2 ;;
    --pad) pad=$2 ;;
    --padding-libraries) padding=$2 ;;
    --lv2) libs[0]=$2 ;;
    --clap) libs[1]=$2 ;;
    --vst3) libs[2]=$2 ;;
    --sizes) read -r -a sizes <<<"$2" ;;
    *) echo "make-archives.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
for option in out src arch pack chunk pad padding "libs[0]" "libs[1]" "libs[2]"; do
    [ -n "${!option:-}" ] || { echo "make-archives.sh: missing $option" >&2; exit 2; }
done
stage=$out/stage
rm -rf "$stage" && mkdir -p "$stage"

place_library() { # source size destination
    if [ "$2" -eq 0 ]; then cp "$1" "$3"; else "$pad" "$1" "$3" "$2" "$padding"; fi
    chmod 0775 "$3"
}

mkdir -p "$stage/Halcyra.lv2" "$stage/Halcyra.vst3/Contents/$arch" "$stage/Halcyra.vst3/Contents/Resources"
cp "$out/dsp.ttl" "$src"/lv2/{ui,manifest}.ttl "$stage/Halcyra.lv2/"
chmod 0644 "$stage"/Halcyra.lv2/*.ttl
place_library "${libs[0]}" "${sizes[0]}" "$stage/Halcyra.lv2/libHalcyra.so"
place_library "${libs[1]}" "${sizes[1]}" "$stage/Halcyra.clap"
place_library "${libs[2]}" "${sizes[2]}" "$stage/Halcyra.vst3/Contents/$arch/Halcyra.so"
cp "$out/moduleinfo.json" "$stage/Halcyra.vst3/Contents/Resources/"
chmod 0664 "$stage/Halcyra.vst3/Contents/Resources/moduleinfo.json"
find "$stage" -type d -exec chmod 0775 {} +
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
fi

# Zip headers hold local time: the same in every build.
export TZ=UTC
cd "$stage"
rm -f "$out"/{lv2,clap,vst3}.zip
"$pack" "$out/lv2.zip" "$chunk" Halcyra.lv2/ Halcyra.lv2/dsp.ttl Halcyra.lv2/libHalcyra.so Halcyra.lv2/ui.ttl Halcyra.lv2/manifest.ttl
"$pack" "$out/clap.zip" "$chunk" Halcyra.clap
"$pack" "$out/vst3.zip" "$chunk" Halcyra.vst3/ Halcyra.vst3/Contents/ Halcyra.vst3/Contents/$arch/ \
    Halcyra.vst3/Contents/$arch/Halcyra.so Halcyra.vst3/Contents/Resources/ \
    Halcyra.vst3/Contents/Resources/moduleinfo.json
