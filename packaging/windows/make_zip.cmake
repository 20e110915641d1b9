# Makes the Windows zip (cmake -P, from the veil_windows_zip target): FILES copied into
# STAGE/<the zip's name>/, the programs stripped there, each program's imports checked
# to be Windows' own DLLs, then zipped into ZIP, and copied into DIST when given.
cmake_minimum_required(VERSION 3.25)
foreach(var ZIP STAGE STRIP OBJDUMP FILES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_zip.cmake: ${var} is not given")
  endif()
endforeach()

# What a program may import: DLLs every Windows 10 has in System32. Anything else (the
# compiler's runtime, a library linked as a DLL) would have to lie beside the programs.
set(systemDlls
    advapi32.dll comctl32.dll comdlg32.dll gdi32.dll gdiplus.dll kernel32.dll msacm32.dll msvcrt.dll
    ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll winmm.dll windowscodecs.dll
    bcrypt.dll crypt32.dll ws2_32.dll version.dll
    api-ms-win-crt-runtime-l1-1-0.dll)

get_filename_component(name "${ZIP}" NAME_WLE)
set(folder "${STAGE}/${name}")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${folder}")
set(entries)
foreach(file IN LISTS FILES)
  get_filename_component(base "${file}" NAME)
  file(COPY_FILE "${file}" "${folder}/${base}" ONLY_IF_DIFFERENT)
  list(APPEND entries "${base}")
  if(base MATCHES "\\.exe$")
    execute_process(COMMAND "${STRIP}" --strip-all "${folder}/${base}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not strip ${base}")
    endif()
    execute_process(COMMAND "${OBJDUMP}" -p "${folder}/${base}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not read the imports of ${base}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
    set(dlls)
    foreach(import IN LISTS imports)
      string(REPLACE "DLL Name: " "" dll "${import}")
      string(TOLOWER "${dll}" dll)
      list(APPEND dlls ${dll})
      if(NOT dll IN_LIST systemDlls)
        message(FATAL_ERROR "${base} needs ${dll}, which is not one of Windows' own DLLs: link it statically")
      endif()
    endforeach()
    list(JOIN dlls ", " dlls)
    file(SIZE "${folder}/${base}" size)
    message(STATUS "${base}: ${size} bytes, imports ${dlls}")
  endif()
endforeach()

# Paths in the zip start with its name: unpacked, it makes one folder.
list(TRANSFORM entries PREPEND "${name}/")
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip -- ${entries}
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${ZIP}")
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
if(DEFINED DIST AND NOT DIST STREQUAL "")
  file(MAKE_DIRECTORY "${DIST}")
  file(COPY_FILE "${ZIP}" "${DIST}/${name}.zip")
  message(STATUS "${DIST}/${name}.zip")
endif()
