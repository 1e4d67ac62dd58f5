# make install: the server and its three libraries, the site assets, and a
# settings file with every key at its default and its meaning as a comment,
# whose docroot names the installed site assets.
include(GNUInstallDirs)

set_target_properties(golvia-server PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
set_target_properties(platform kerbix golvia PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS golvia-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform kerbix golvia LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/site/ DESTINATION ${CMAKE_INSTALL_DATADIR}/golvia/site)

# CMAKE_INSTALL_PREFIX is read when the install runs, so that
# `cmake --install --prefix` is honoured.
install(CODE "
  execute_process(COMMAND $<TARGET_FILE:golvia-server> --example-settings
                  OUTPUT_VARIABLE settings_text COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE \"docroot = '${CMAKE_SOURCE_DIR}/site'\"
                 \"docroot = '\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/golvia/site'\"
                 settings_text \"\${settings_text}\")
  set(example \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/golvia/golvia.toml.example\")
  message(STATUS \"Installing: \${example}\")
  file(WRITE \"\${example}\" \"\${settings_text}\")
")
