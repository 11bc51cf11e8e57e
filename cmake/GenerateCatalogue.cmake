# cmake -DOUT_DIR=dir -DFILES=a;b;c -P GenerateCatalogue.cmake
# Writes BinaryData.h, BinaryData.cpp and BinaryData.S for the given files, in order.
# Section and symbol types are written %progbits and %object: "@" starts a comment
# in the 32-bit ARM assembler, and every assembler takes "%".
file(MAKE_DIRECTORY ${OUT_DIR})

set(header "// Generated from the resources folder; do not edit.\n#pragma once\n\nnamespace BinaryData\n{\n")
set(source "// Generated from the resources folder; do not edit.\n#include \"BinaryData.h\"\n\n#include <cstdint>\n#include <cstring>\n\n")
set(assembly "// Generated from the resources folder; do not edit.\n    .section .rodata.om_resources,\"a\",%progbits\n")
set(symbols "")
set(names "")
set(cases "")
set(index 0)

foreach(path IN LISTS FILES)
    get_filename_component(fileName ${path} NAME)
    string(REPLACE "." "_" symbol "${fileName}")
    string(REPLACE "-" "" symbol "${symbol}")
    file(SIZE ${path} size)

    string(APPEND header "    extern const char* ${symbol};\n    const int ${symbol}Size = ${size};\n\n")
    string(APPEND source "extern \"C\" const char om_resource_${index}[];\n")
    string(APPEND assembly "\n    .global om_resource_${index}\n    .type om_resource_${index}, %object\n    .balign 16\nom_resource_${index}:\n    .incbin \"${path}\"\n    .byte 0\n    .size om_resource_${index}, . - om_resource_${index}\n")
    string(APPEND symbols "const char* ${symbol} = om_resource_${index};\n")
    string(APPEND names "    \"${symbol}\",\n")
    list(APPEND fileNames "    \"${fileName}\",\n")
    string(APPEND cases "        case nameHash (\"${symbol}\"):\n            if (std::strcmp (resourceNameUTF8, \"${symbol}\") == 0)\n            {\n                numBytes = ${symbol}Size;\n                return ${symbol};\n            }\n            break;\n")
    math(EXPR index "${index} + 1")
endforeach()
string(REPLACE ";" "" fileNames "${fileNames}")

string(APPEND header "    const int namedResourceListSize = ${index};\n    extern const char* namedResourceList[];\n    extern const char* originalFilenames[];\n\n")
string(APPEND header "    // Looks a resource up by its symbol; a null or unknown name gives null and size 0.\n")
string(APPEND header "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n")
string(APPEND header "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n}\n")

string(APPEND source "\nnamespace BinaryData\n{\n${symbols}\nconst char* namedResourceList[] = {\n${names}};\n\nconst char* originalFilenames[] = {\n${fileNames}};\n\n")
string(APPEND source [=[
namespace
{
    // 31 * h + c over the name's bytes taken as signed chars, wrapping at 32 bits.
    constexpr uint32_t nameHash (const char* name)
    {
        uint32_t hash = 0;

        if (name != nullptr)
            while (*name != 0)
                hash = 31u * hash + (uint32_t) (int32_t) (signed char) *name++;

        return hash;
    }
}

const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)
{
    // Duplicate hashes would be duplicate case labels, so the compiler checks they are distinct.
    // The name is compared too: another name may share a hash.
    switch (nameHash (resourceNameUTF8))
    {
]=])
string(APPEND source "${cases}")
string(APPEND source [=[
        default:
            break;
    }

    numBytes = 0;
    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    if (resourceNameUTF8 != nullptr)
        for (int i = 0; i < namedResourceListSize; ++i)
            if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
                return originalFilenames[i];

    return nullptr;
}
} // namespace BinaryData
]=])

string(APPEND assembly "\n    .section .note.GNU-stack,\"\",%progbits\n")

file(WRITE ${OUT_DIR}/BinaryData.h "${header}")
file(WRITE ${OUT_DIR}/BinaryData.cpp "${source}")
file(WRITE ${OUT_DIR}/BinaryData.S "${assembly}")
