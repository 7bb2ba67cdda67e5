# Keeps the subsystems above the platform layer off what lies beneath it.
#   cmake -DROOT=<source dir> -DSUBSYSTEMS=<a;b;...> [-DCHECK=backend-names] -P cmake/check-os-headers.cmake
# By default it fails when such a subsystem includes an operating system's
# header: that code belongs in a back-end folder of the platform layer
# (platform/files/unix/, platform/files/windows/, ...).  With
# CHECK=backend-names it fails when one reaches a back end of the platform by
# name: a header of a back-end folder of a platform service, or a name of SDL,
# OpenGL, X11 or GTK in its code (comments and string literals aside); each
# service has a factory in the platform layer for that.
set(os_headers
    "unistd\\.h" "fcntl\\.h" "sys/.*" "dirent\\.h" "pwd\\.h" "grp\\.h" "dlfcn\\.h" "signal\\.h" "csignal"
    "pthread\\.h" "sched\\.h" "poll\\.h" "termios\\.h" "syslog\\.h" "spawn\\.h" "libgen\\.h" "glob\\.h"
    "windows\\.h" "winbase\\.h" "winuser\\.h" "io\\.h" "direct\\.h" "process\\.h" "shlobj\\.h" "objbase\\.h"
    "X11/.*" "SDL2?/.*" "SDL\\.h" "gtk/.*" "glib.*" "gdk/.*" "epoxy/.*" "GL/.*" "EGL/.*")
set(backend_headers "platform/[a-z]+/(unix|windows|sdl|gl|x11|gtk|win32|d3d8|directsound|gdi)/.*")
# Any identifier holding SDL, X11, GTK or OpenGL, and the C names of SDL,
# GTK and OpenGL (sdl_..., gtk_..., glClear, GL_...).
set(name_pattern "[A-Za-z0-9_]*(SDL|Sdl|X11|x11|GTK|Gtk|OpenGL|Epoxy|epoxy)[A-Za-z0-9_]*|(^|[^A-Za-z0-9_])(sdl[A-Z_]|gtk_|gdk_|gl[A-Z]|GL_|glX)[A-Za-z0-9_]*")

if(NOT ROOT OR NOT SUBSYSTEMS)
  message(FATAL_ERROR "usage: cmake -DROOT=... -DSUBSYSTEMS=a;b [-DCHECK=backend-names] -P check-os-headers.cmake")
endif()
if(CHECK STREQUAL "backend-names")
  set(headers ${backend_headers})
  set(what "platform back ends named")
else()
  set(headers ${os_headers})
  set(what "operating system headers")
endif()
list(JOIN headers "|" header_pattern)

set(found "")
set(checked 0)
foreach(sub ${SUBSYSTEMS})
  file(GLOB files ${ROOT}/${sub}/*.cpp ${ROOT}/${sub}/*.h ${ROOT}/${sub}/*.c)
  if(NOT files)
    message(FATAL_ERROR "no source files in ${ROOT}/${sub}")
  endif()
  foreach(f ${files})
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH rel ${ROOT} ${f})
    if(CHECK STREQUAL "backend-names")
      file(STRINGS ${f} lines)
    else()
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    endif()
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
        if(CMAKE_MATCH_1 MATCHES "^(${header_pattern})$")
          list(APPEND found "${rel}: ${CMAKE_MATCH_1}")
        endif()
        continue()
      endif()
      # Code only: string and character literals, then comments, go.
      string(REGEX REPLACE "\\\\." "" code "${line}")
      string(REGEX REPLACE "\"[^\"]*\"" "\"\"" code "${code}")
      string(REGEX REPLACE "'[^']*'" "''" code "${code}")
      string(REGEX REPLACE "//.*$" "" code "${code}")
      string(REGEX REPLACE "/\\*.*\\*/" "" code "${code}")
      if(NOT code MATCHES "^[ \t]*\\*" AND code MATCHES "${name_pattern}")
        string(STRIP "${CMAKE_MATCH_0}" name)
        list(APPEND found "${rel}: ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "${what} above the platform layer:\n  ${listing}")
endif()
message(STATUS "${checked} files of ${SUBSYSTEMS}: no ${what}")
