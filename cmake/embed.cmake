# Turns a text file into a C++ source holding its bytes unchanged, so the
# binary carries the user-data template byte for byte.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=identifier -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"payload/assets.h\"\n\n"
  "namespace vorn::assets {\n\nnamespace {\nconst unsigned char ${NAME}Bytes[] = {\n${bytes}0};\n}  // namespace\n\n"
  "const std::string_view ${NAME}(reinterpret_cast<const char*>(${NAME}Bytes), ${size});\n\n}  // namespace vorn::assets\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
