# Run by CPack on the staged files before it packs them. Debian's zsh looks
# for packaged completions in vendor-completions; site-functions under /usr
# is not on its path (it is under /usr/local, where `cmake --install` puts it).
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/zsh/site-functions/_vorn")
foreach(file IN LISTS staged)
  get_filename_component(site "${file}" DIRECTORY)
  get_filename_component(zsh "${site}" DIRECTORY)
  file(MAKE_DIRECTORY "${zsh}/vendor-completions")
  file(RENAME "${file}" "${zsh}/vendor-completions/_vorn")
  file(REMOVE_RECURSE "${site}")
endforeach()
