# Run by the build (cmake -DROOT=<src folder> -P CheckIncludes.cmake): fails
# when a file under ROOT includes through "..". Each layer sees the folders
# below it through its include path alone; a path that climbs out of its
# folder would reach one above or beside it all the same.
file(GLOB_RECURSE files "${ROOT}/*")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*\\.\\.")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name "${ROOT}" "${file}")
    string(APPEND found "\n  src/${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "An include in src/ may not climb out of its folder with \"..\":${found}")
endif()
