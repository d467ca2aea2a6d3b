# cmake -DMETAINFO=<file> -DVERSION=<x.y.z> -P CheckMetainfoVersion.cmake
# Fails unless the first <release> of the metainfo (the newest, by AppStream's rules) is VERSION
# and carries a date.
file(READ "${METAINFO}" text)
string(REGEX MATCH "<release [^>]*>" first "${text}")
if(NOT first)
  message(FATAL_ERROR "${METAINFO}: no <release> element")
endif()
string(REGEX MATCH "version=\"([^\"]*)\"" _ "${first}")
set(found "${CMAKE_MATCH_1}")
if(NOT found STREQUAL VERSION)
  message(FATAL_ERROR "${METAINFO}: newest release is '${found}', the project is ${VERSION}: add a <release> first")
endif()
if(NOT first MATCHES "date=\"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\"")
  message(FATAL_ERROR "${METAINFO}: release ${found} has no date (YYYY-MM-DD)")
endif()
