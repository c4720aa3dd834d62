# Third-party libraries: a build already made for the target wins (find_package);
# otherwise they are built here from the sources scripts/setup fetched.
set(RONDEX_DEPS "$ENV{RONDEX_DEPS}" CACHE PATH "Folder with the fetched dependency sources")
if(NOT RONDEX_DEPS)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(RONDEX_DEPS "$ENV{XDG_CACHE_HOME}/rondex-install-deps")
  else()
    set(RONDEX_DEPS "$ENV{HOME}/.cache/rondex-install-deps")
  endif()
endif()
if(NOT EXISTS "${RONDEX_DEPS}/pugixml-src" OR NOT EXISTS "${RONDEX_DEPS}/sqlite3-amalgamation/sqlite3.c"
   OR NOT EXISTS "${RONDEX_DEPS}/zlib-src")
  message(FATAL_ERROR "Dependency sources missing in ${RONDEX_DEPS}: run scripts/setup first.")
endif()

# zlib
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# pugixml
find_package(pugixml 1.13 QUIET)
if(NOT TARGET pugixml::pugixml)
  add_library(pugixml STATIC ${RONDEX_DEPS}/pugixml-src/src/pugixml.cpp)
  target_include_directories(pugixml SYSTEM PUBLIC ${RONDEX_DEPS}/pugixml-src/src)
  target_compile_definitions(pugixml PRIVATE ${RONDEX_WINDOWS_API})
  add_library(pugixml::pugixml ALIAS pugixml)
endif()

# SQLite, thread-safe
find_package(SQLite3 3.40 QUIET)
if(NOT TARGET SQLite::SQLite3)
  add_library(sqlite3 STATIC ${RONDEX_DEPS}/sqlite3-amalgamation/sqlite3.c)
  target_include_directories(sqlite3 SYSTEM PUBLIC ${RONDEX_DEPS}/sqlite3-amalgamation)
  target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION ${RONDEX_WINDOWS_API})
  target_compile_options(sqlite3 PRIVATE -w)
  add_library(SQLite::SQLite3 ALIAS sqlite3)
endif()

# minizip's unzip interface from zlib's sources
set(MINIZIP_DIR ${RONDEX_DEPS}/zlib-src/contrib/minizip)
add_library(minizip STATIC ${MINIZIP_DIR}/unzip.c ${MINIZIP_DIR}/ioapi.c ${MINIZIP_DIR}/iowin32.c)
target_include_directories(minizip SYSTEM PUBLIC ${MINIZIP_DIR})
target_link_libraries(minizip PUBLIC ZLIB::ZLIB)
target_compile_definitions(minizip PRIVATE ${RONDEX_WINDOWS_API})
target_compile_options(minizip PRIVATE -w)

# nlohmann's JSON, header-only, from Debian's nlohmann-json3-dev. Its header
# lies in the host's /usr/include, which the cross compiler must not search as
# a whole (glibc's headers would shadow MinGW's): a folder of this build holds
# a link to the nlohmann folder alone, and only targets linking rx_json see it.
add_library(rx_json INTERFACE)
find_package(nlohmann_json 3 QUIET)
if(TARGET nlohmann_json::nlohmann_json)
  target_link_libraries(rx_json INTERFACE nlohmann_json::nlohmann_json)
else()
  set(RONDEX_NLOHMANN_DIR /usr/include/nlohmann CACHE PATH "Folder holding nlohmann's json.hpp")
  if(NOT EXISTS "${RONDEX_NLOHMANN_DIR}/json.hpp")
    message(FATAL_ERROR "nlohmann's json.hpp is missing in ${RONDEX_NLOHMANN_DIR}: run scripts/setup "
                        "(it installs nlohmann-json3-dev), or set RONDEX_NLOHMANN_DIR.")
  endif()
  set(nlohmann_link_dir ${CMAKE_BINARY_DIR}/include-nlohmann)
  file(MAKE_DIRECTORY ${nlohmann_link_dir})
  file(CREATE_LINK ${RONDEX_NLOHMANN_DIR} ${nlohmann_link_dir}/nlohmann SYMBOLIC)
  target_include_directories(rx_json SYSTEM INTERFACE ${nlohmann_link_dir})
endif()

# GoogleTest from the distribution's sources
if(RONDEX_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
