# Fails unless the provisioning script's own copies of the shared build
# settings equal the values the program is built with.
# Usage: cmake -DSCRIPT=path -DDEFAULT_SNI=v -DDOH_SERVER=v -DRELEASE_HOST=v -P check_settings.cmake
file(READ "${SCRIPT}" text)
foreach(name DEFAULT_SNI DOH_SERVER RELEASE_HOST)
  # NAME="value" or NAME="${OVERRIDE:-value}"
  if(NOT text MATCHES "\n${name}=\"(\\\${[A-Z_]+:-)?([^\"}]*)}?\"\n")
    message(FATAL_ERROR "${SCRIPT}: no ${name} setting")
  endif()
  if(NOT CMAKE_MATCH_2 STREQUAL "${${name}}")
    message(FATAL_ERROR "${SCRIPT}: ${name} is \"${CMAKE_MATCH_2}\", the build uses \"${${name}}\"")
  endif()
endforeach()
