# make install: the server, its three libraries in a folder of their own
# (they serve no other program), the site assets, the manual page, and a
# settings file with every key at its default and its meaning as a
# comment, whose docroot names the installed site assets.
include(GNUInstallDirs)

set(GOLVIA_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}/golvia")
file(RELATIVE_PATH libraries_from_binary "/${CMAKE_INSTALL_BINDIR}" "/${GOLVIA_INSTALL_LIBDIR}")
set_target_properties(golvia-server PROPERTIES INSTALL_RPATH "$ORIGIN/${libraries_from_binary}")
set_target_properties(platform kerbix golvia PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS golvia-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform kerbix golvia LIBRARY DESTINATION ${GOLVIA_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/site/ DESTINATION ${CMAKE_INSTALL_DATADIR}/golvia/site)

# The manual page comes from the binary's own flag and key tables.
add_custom_command(OUTPUT golvia-server.8
                   COMMAND golvia-server --man > golvia-server.8
                   DEPENDS golvia-server
                   COMMENT "Writing the manual page golvia-server.8")
add_custom_target(manual_page ALL DEPENDS golvia-server.8)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/golvia-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# The source tree's site folder, docroot's default in the tree, is the only
# path the example holds. CMAKE_INSTALL_PREFIX is read when the install
# runs, so that `cmake --install --prefix` is honoured; a package build
# gives SYSCONFDIR as /etc, outside the prefix.
install(CODE "
  execute_process(COMMAND $<TARGET_FILE:golvia-server> --example-settings
                  OUTPUT_VARIABLE settings_text COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE \"${CMAKE_SOURCE_DIR}/site\"
                 \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/golvia/site\"
                 settings_text \"\${settings_text}\")
  set(settings_dir \"${CMAKE_INSTALL_SYSCONFDIR}/golvia\")
  cmake_path(ABSOLUTE_PATH settings_dir BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
  set(example \"\$ENV{DESTDIR}\${settings_dir}/golvia.toml.example\")
  message(STATUS \"Installing: \${example}\")
  file(WRITE \"\${example}\" \"\${settings_text}\")
")
