# What `cmake --install` and the Debian package carry: the binary, the
# manual page, the completion scripts, each where its tool looks, and the
# provisioning script.
include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/doc/vorn.1.in ${PROJECT_BINARY_DIR}/vorn.1 @ONLY)

# The scripts come from the built binary, so they list exactly its commands
# and flags.
set(completion_dir ${PROJECT_BINARY_DIR}/completions)
set(completion_files)
foreach(shell_file IN ITEMS "bash|vorn" "zsh|_vorn" "fish|vorn.fish")
  string(REPLACE "|" ";" shell_file "${shell_file}")
  list(GET shell_file 0 shell)
  list(GET shell_file 1 file)
  add_custom_command(OUTPUT ${completion_dir}/${shell}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}/${shell}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vorn> "-DARGS=completion\;${shell}"
            -DOUTPUT=${completion_dir}/${shell}/${file} -P ${PROJECT_SOURCE_DIR}/cmake/run_to_file.cmake
    DEPENDS vorn ${PROJECT_SOURCE_DIR}/cmake/run_to_file.cmake
    COMMENT "Writing the ${shell} completion script")
  list(APPEND completion_files ${completion_dir}/${shell}/${file})
endforeach()
add_custom_target(vorn_completions ALL DEPENDS ${completion_files})

install(TARGETS vorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/vorn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${completion_dir}/bash/vorn
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completion_dir}/zsh/_vorn DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${completion_dir}/fish/vorn.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The provisioning script whole, for use by hand.
install(PROGRAMS ${VORN_DEPLOY_SCRIPT} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorn)

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VENDOR "vorn")
set(CPACK_PACKAGE_CONTACT "vorn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launch and tear down personal proxy servers on Amazon EC2")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VORN_PRODUCT_URL}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries the binary links decide the dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_layout.cmake)
include(CPack)
