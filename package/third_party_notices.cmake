# Writes vis_tobble_THIRD-PARTY.txt: the notices and licence texts of the runtime libraries
# that are linked into vis_tobble.dll, taken from the copyright files of the Debian packages
# that hold those libraries. Windows line ends.
#
# cmake -DOUTPUT=<file> -DGCC_COPYRIGHT=<file> -DMINGW_COPYRIGHT=<file> -DGPL3=<file>
#       -DGCC_VERSION=<version> -P third_party_notices.cmake

foreach(input GCC_COPYRIGHT MINGW_COPYRIGHT GPL3)
    if(NOT EXISTS "${${input}}")
        message(FATAL_ERROR "third-party notices: ${input} file '${${input}}' not found")
    endif()
endforeach()
file(READ "${GCC_COPYRIGHT}" gcc)
file(READ "${MINGW_COPYRIGHT}" mingw)
file(READ "${GPL3}" gpl3)

# The text from the start of `first` up to the start of `next`, without the blank lines
# around it. Stops the build when the file no longer reads that way.
function(text_between out text file first next)
    string(FIND "${text}" "${first}" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "third-party notices: '${first}' not found in ${file}")
    endif()
    string(LENGTH "${first}" skip)
    math(EXPR after "${start} + ${skip}")
    string(SUBSTRING "${text}" ${after} -1 rest)
    string(FIND "${rest}" "${next}" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "third-party notices: '${next}' not found after '${first}' in ${file}")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} piece)
    set(piece "${first}${piece}")
    string(STRIP "${piece}" piece)
    set(${out} "${piece}" PARENT_SCOPE)
endfunction()

# The paragraph of a machine-readable copyright file that starts with `first` (up to the next
# blank line), its licence text no longer indented.
function(paragraph out text file first)
    text_between(piece "\n\n${text}\n\n" "${file}" "\n\n${first}" "\n\n")
    string(REPLACE "\n .\n" "\n\n" piece "${piece}")
    string(REPLACE "\n .\n" "\n\n" piece "${piece}")
    string(REPLACE "\n " "\n" piece "${piece}")
    set(${out} "${piece}" PARENT_SCOPE)
endfunction()

text_between(gcc_notice "${gcc}" "${GCC_COPYRIGHT}" "GCC is Copyright (C)"
             "On Debian GNU/Linux systems, the complete text")
text_between(gcc_runtime "${gcc}" "${GCC_COPYRIGHT}" "The following runtime libraries are licensed"
             "The libbacktrace library")
text_between(gcc_exception "${gcc}" "${GCC_COPYRIGHT}" "GCC RUNTIME LIBRARY EXCEPTION"
             "libquadmath/")

set(winpthreads "")
foreach(first "Files: mingw-w64-libraries/winpthreads/*"
              "Files: mingw-w64-libraries/winpthreads/include/pthread.h"
              "Files: mingw-w64-libraries/winpthreads/src/clock.c"
              "Files: mingw-w64-libraries/winpthreads/src/libgcc/dll_math.c"
              "License: expat\n" "License: BSD-3-clause\n")
    paragraph(piece "${mingw}" "${MINGW_COPYRIGHT}" "${first}")
    string(APPEND winpthreads "${piece}\n\n")
endforeach()
# The runtime's own licence, and that of the number formatting that its printf functions use.
set(mingw_runtime "")
foreach(first "Files: *\n" "Files: mingw-w64-crt/gdtoa/*\n")
    paragraph(piece "${mingw}" "${MINGW_COPYRIGHT}" "${first}")
    string(APPEND mingw_runtime "${piece}\n\n")
endforeach()

set(rule "------------------------------------------------------------------------")
string(CONCAT notices
"Third-party software in vis_tobble.dll
======================================

vis_tobble.dll is built with Debian's MinGW-w64 cross compiler, GCC ${GCC_VERSION}, and
contains, linked in statically, parts of these libraries:

1. GCC's runtime library (libgcc) and the GNU C++ library (libstdc++), under
   the GNU General Public License version 3 with the GCC Runtime Library
   Exception, version 3.1.
2. winpthreads, the POSIX threads library of the MinGW-w64 project, under the
   MIT (expat) licence and the other terms listed below.
3. The MinGW-w64 runtime: the DLL's start-up code (in the public domain)
   and C library helpers, under the Zope Public License 2.1, with number
   formatting under Lucent Technologies' licence.

Their notices follow as the copyright files of Debian's packages give them,
and at the end the full text of the GNU General Public License version 3.


${rule}
1. GCC's runtime library and the GNU C++ library
${rule}

${gcc_notice}

${gcc_runtime}


${gcc_exception}


${rule}
2. winpthreads
${rule}

${winpthreads}
${rule}
3. The MinGW-w64 runtime
${rule}

${mingw_runtime}
${rule}
GNU General Public License version 3
${rule}

${gpl3}")

string(REPLACE "\r\n" "\n" notices "${notices}")
string(REPLACE "\n" "\r\n" notices "${notices}")
file(WRITE "${OUTPUT}" "${notices}")
