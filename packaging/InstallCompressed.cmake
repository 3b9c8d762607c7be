# Part of the install step (see CMakeLists.txt): fills in the manual pages and the changelog for
# this installation and installs them compressed with gzip -9n, as Debian wants them.
set(ZORV_DATADIR "${CMAKE_INSTALL_PREFIX}/${ZORV_DATA_DIR}")
# A scratch folder of this run: a package may be made while another install runs.
string(RANDOM LENGTH 12 run)
set(ZORV_WORK "${ZORV_WORK}/${run}")

function(zorv_install_gz template destination)
  get_filename_component(name "${template}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  # Pages of the same name in two languages need two scratch folders.
  string(MD5 scratch "${destination}")
  set(final "${ZORV_WORK}/${scratch}/${name}")
  configure_file("${ZORV_SOURCE}/${template}" "${final}" @ONLY)
  execute_process(COMMAND gzip -9nf "${final}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${final} failed")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${final}.gz")
endfunction()

foreach(page zorv-regras.1 zorv-catalogo.1)
  zorv_install_gz("man/${page}" "${ZORV_MAN_DIR}/man1")
  zorv_install_gz("man/pt_BR/${page}" "${ZORV_MAN_DIR}/pt_BR/man1")
endforeach()
zorv_install_gz("changelog.in" "${ZORV_DOC_DIR}")
file(REMOVE_RECURSE "${ZORV_WORK}")
