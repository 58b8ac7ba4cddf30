# Each source folder is one static library; its *_test.cpp files join the
# single test binary, as ninja and leveldb do.
# The headers nearly every unit includes, parsed once into one precompiled
# header that every library shares (their flags are the same).
set(vorn_common_headers <algorithm> <chrono> <functional> <memory> <optional> <string>
    <string_view> <utility> <vector> <fmt/format.h>)

function(vorn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(name STREQUAL vorn_base)
    target_precompile_headers(${name} PRIVATE ${vorn_common_headers})
  else()
    target_precompile_headers(${name} REUSE_FROM vorn_base)
  endif()
  if(VORN_TESTS AND tests)
    target_sources(vorn_tests PRIVATE ${tests})
    target_link_libraries(vorn_tests PRIVATE ${name})
  endif()
endfunction()
