# Fails when a subsystem above the platform layer includes an operating
# system's header: such code belongs in platform/unix/ or platform/windows/.
#   cmake -DROOT=<source dir> -DSUBSYSTEMS=<a;b;...> -P cmake/check-os-headers.cmake
set(os_headers
    "unistd\\.h" "fcntl\\.h" "sys/.*" "dirent\\.h" "pwd\\.h" "grp\\.h" "dlfcn\\.h" "signal\\.h" "csignal"
    "pthread\\.h" "sched\\.h" "poll\\.h" "termios\\.h" "syslog\\.h" "spawn\\.h" "libgen\\.h" "glob\\.h"
    "windows\\.h" "winbase\\.h" "winuser\\.h" "io\\.h" "direct\\.h" "process\\.h" "shlobj\\.h" "objbase\\.h"
    "X11/.*" "SDL2?/.*" "SDL\\.h" "gtk/.*" "glib.*" "gdk/.*" "epoxy/.*" "GL/.*" "EGL/.*")
list(JOIN os_headers "|" os_pattern)

if(NOT ROOT OR NOT SUBSYSTEMS)
  message(FATAL_ERROR "usage: cmake -DROOT=... -DSUBSYSTEMS=a;b -P check-os-headers.cmake")
endif()
set(found "")
set(checked 0)
foreach(sub ${SUBSYSTEMS})
  file(GLOB files ${ROOT}/${sub}/*.cpp ${ROOT}/${sub}/*.h ${ROOT}/${sub}/*.c)
  if(NOT files)
    message(FATAL_ERROR "no source files in ${ROOT}/${sub}")
  endif()
  foreach(f ${files})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      if(header MATCHES "^(${os_pattern})$")
        file(RELATIVE_PATH rel ${ROOT} ${f})
        list(APPEND found "${rel}: ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "operating system headers above the platform layer:\n  ${listing}")
endif()
message(STATUS "${checked} files of ${SUBSYSTEMS}: no operating system header")
