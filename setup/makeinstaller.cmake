# Lays out the product in a staging directory beside a copy of setup, packs
# it with `setup --unattended /pack` and keeps the result as OUT.
#   SETUP SAVER BIN STAGE LICENSE VERSION OUT [STRIP] [WINE WINESERVER]
# (WINE: setup is a Windows program, run under wine.)
set(title Lumenmere)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/${title})
file(COPY ${SETUP} DESTINATION ${STAGE})
get_filename_component(setup_name ${SETUP} NAME)

file(COPY_FILE ${SAVER} ${STAGE}/${title}/${title}.exe)
# Both programs without their debugging information: a tenth of the
# download.
if(STRIP)
  foreach(program ${STAGE}/${setup_name} ${STAGE}/${title}/${title}.exe)
    execute_process(COMMAND ${STRIP} --strip-debug ${program} RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "installer: ${STRIP} failed on ${program}")
    endif()
  endforeach()
endif()
# The boat picture is made by the build beside the screen saver (the
# installer target depends on it).
if(NOT EXISTS ${BIN}/boat.tga)
  message(FATAL_ERROR "installer: no ${BIN}/boat.tga: build the boat_picture target first")
endif()
file(COPY_FILE ${BIN}/boat.tga ${STAGE}/${title}/boat.tga)
file(COPY_FILE ${LICENSE} ${STAGE}/${title}/license.txt)

# The parameter file, with CR LF line ends.  The work shortcut tries the
# saver, the start menu opens its settings, the desktop icon starts it.
set(params
  "Title:${title}"
  "version:${VERSION}"
  "screensaver:1"
  "setscreensaver:1"
  "workshortcut:$%appexe%$Try %Title%$Show %Title% in a window$ /t$"
  "startmenu:$%appexe%$%Title% settings$Settings of the %Title% screen saver$ /c$"
  "desktopicon:$%appexe%$%app%$Start %Title%$ /s$")
string(REPLACE ";" "\r\n" text "${params}")
file(WRITE ${STAGE}/${title}/installparam.txt "${text}\r\n")

if(WINE)
  # A Windows setup.exe packs under wine, in a prefix and HOME of this step's
  # own (made here, removed after): nothing of the user's or of another run
  # is touched.  The environment of every wine run (scripts/wine.env), no
  # display.  The output goes to files: wine's background services would
  # hold a pipe open after the program ends.
  set(wine_root ${STAGE}-wine)
  file(REMOVE_RECURSE ${wine_root})
  file(MAKE_DIRECTORY ${wine_root}/prefix ${wine_root}/home)
  set(wine_env ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY WINEPREFIX=${wine_root}/prefix
               HOME=${wine_root}/home)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.env wine_settings REGEX "^[A-Z_][A-Z0-9_]*[?]?=")
  foreach(setting IN LISTS wine_settings)
    string(REGEX MATCH "^([A-Z_][A-Z0-9_]*)([?]?)=(.*)$" matched "${setting}")
    # NAME?=VALUE: the caller's own value, where it set one, is inherited.
    if(NOT (CMAKE_MATCH_2 STREQUAL "?" AND DEFINED ENV{${CMAKE_MATCH_1}}))
      list(APPEND wine_env "${CMAKE_MATCH_1}=${CMAKE_MATCH_3}")
    endif()
  endforeach()
  execute_process(COMMAND ${wine_env} ${WINE} ${STAGE}/${setup_name} --unattended /pack
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc
    OUTPUT_FILE ${wine_root}/pack.out ERROR_FILE ${wine_root}/pack.err)
  file(READ ${wine_root}/pack.out pack_out)
  file(READ ${wine_root}/pack.err pack_err)
  execute_process(COMMAND ${wine_env} ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE ${wine_root})
else()
  execute_process(COMMAND ${STAGE}/${setup_name} --unattended /pack
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE pack_out ERROR_VARIABLE pack_err)
endif()
# Wine answers 0 for a program it could not start: the result itself must
# be there, setup's bytes followed by a container (its signature first).
set(packed_ok FALSE)
if(rc EQUAL 0 AND EXISTS ${STAGE}/test.exe)
  file(SIZE ${STAGE}/${setup_name} program_size)
  file(SIZE ${STAGE}/test.exe packed_size)
  if(packed_size GREATER program_size)
    file(READ ${STAGE}/test.exe signature OFFSET ${program_size} LIMIT 24 HEX)
    if(signature STREQUAL "dc8a671555785622aa6d35f35934a2ee0c3b45411aa86c16")
      set(packed_ok TRUE)
    endif()
  endif()
endif()
if(NOT packed_ok)
  message(FATAL_ERROR "installer: packing failed (${rc})\n${pack_out}${pack_err}")
endif()
file(RENAME ${STAGE}/test.exe ${OUT})
