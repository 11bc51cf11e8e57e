#!/usr/bin/env bash
# make-archives.sh OUT SRC VST3_ARCH PACK CHUNK PAD LV2_LIB CLAP_LIB VST3_LIB LV2_SIZE CLAP_SIZE VST3_SIZE PAD_LIBRARIES
# Lays out the three bundles with the entries, order and permission bits the
# installer expects, then packs each with PACK (om_pack: folders stored, files
# deflated with a restart point every CHUNK bytes). VST3_ARCH is the VST3 bundle's
# folder for the library ("x86_64-linux"). A size of 0 keeps a library as built;
# any other size pads it to that many bytes with the machine code of the shared
# libraries in PAD_LIBRARIES. With SOURCE_DATE_EPOCH set, every entry carries that
# time, so the archives are the same whenever they are made.
set -euo pipefail
out=$1 src=$2 arch=$3 pack=$4 chunk=$5 pad=$6
libs=("$7" "$8" "$9") sizes=("${10}" "${11}" "${12}") padding=${13}
stage=$out/stage
rm -rf "$stage" && mkdir -p "$stage"

place_library() { # source size destination
    if [ "$2" -eq 0 ]; then cp "$1" "$3"; else "$pad" "$1" "$3" "$2" "$padding"; fi
    chmod 0775 "$3"
}

mkdir -p "$stage/Halcyra.lv2" "$stage/Halcyra.vst3/Contents/$arch" "$stage/Halcyra.vst3/Contents/Resources"
cp "$src"/lv2/{dsp,ui,manifest}.ttl "$stage/Halcyra.lv2/"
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
