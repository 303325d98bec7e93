# The Windows build of the test command (cmake/mingw-w64.cmake), included by CMakeLists.txt in
# place of the Linux targets. It makes two things:
#
# - kir_windows_tests.exe: the portable core, the Windows file layer, the SQL bridge on SQLite and
#   the iTunes XML reader on expat, linked with their C++ tests (GoogleTest, from Debian's
#   googletest sources), to run under Wine. SQLite's amalgamation and expat's sources come from
#   npm packages that carry them (scripts/install-deps.sh unpacks them into
#   build-windows-sources/).
# - kir_windows_check: what needs a library that has no Windows build here (libcurl for the HTTP
#   bridge, the mail command and the URL parser, libzip for the ZIP commands, TagLib for the tag
#   reader), compiled without making code against the build machine's own headers: a port starts
#   from code that compiles. The test program links small stand-ins for these
#   (tests/cpp/windows/not_built.cpp).

enable_language(C)

set(KIR_WINDOWS_SOURCES_DIR ${CMAKE_SOURCE_DIR}/build-windows-sources
    CACHE PATH "SQLite's amalgamation and expat's sources for the Windows test program")
set(KIR_SQLITE_SOURCE ${KIR_WINDOWS_SOURCES_DIR}/sqlite3/sqlite3.c)
set(KIR_EXPAT_SOURCE_DIR ${KIR_WINDOWS_SOURCES_DIR}/expat)

# The headers of the build machine's portable libraries, for what only compiles (and JSON's for
# everything: nlohmann-json is headers only).
set(KIR_CHECK_INCLUDE ${CMAKE_BINARY_DIR}/check-include)
file(MAKE_DIRECTORY ${KIR_CHECK_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${KIR_CHECK_INCLUDE}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/x86_64-linux-gnu/curl ${KIR_CHECK_INCLUDE}/curl SYMBOLIC)
file(CREATE_LINK /usr/include/taglib ${KIR_CHECK_INCLUDE}/taglib SYMBOLIC)
file(CREATE_LINK /usr/include/zip.h ${KIR_CHECK_INCLUDE}/zip.h SYMBOLIC)
file(CREATE_LINK /usr/include/zipconf.h ${KIR_CHECK_INCLUDE}/zipconf.h SYMBOLIC)

set(KIR_WINDOWS_LINKED ${KIR_PORTABLE_CORE_SOURCES} ${KIR_WINDOWS_SOURCES})
# The URL parser is libcurl's (ipc/url.cpp): only compiled, as the HTTP bridge is.
list(REMOVE_ITEM KIR_WINDOWS_LINKED src/lib/ipc/url.cpp)
set(KIR_WINDOWS_COMPILED_ONLY src/lib/bridges/http.cpp src/lib/bridges/http_client.cpp
                              src/lib/bridges/http_cookies.cpp src/lib/bridges/http_request.cpp
                              src/lib/bridges/http_response.cpp src/lib/bridges/http_tls.cpp
                              src/lib/commands/enviar_musica_mail.cpp src/lib/ipc/url.cpp)
# The ZIP commands on libzip and the tag reader on TagLib: no Windows build of either library here.
# (The folder scan's side of the tag reader, its client and the process, is linked and tested.)
set(KIR_TAG_READER_ONLY ${KIR_TAG_READER_SOURCES} ${KIR_WINDOWS_TAG_READER_SOURCES})
list(REMOVE_ITEM KIR_TAG_READER_ONLY ${KIR_PORTABLE_CORE_SOURCES})
list(APPEND KIR_WINDOWS_COMPILED_ONLY ${KIR_ARCHIVE_SOURCES} ${KIR_TAG_READER_ONLY})
set(KIR_SQL_BRIDGE_SOURCES ${KIR_LIBRARY_BRIDGE_SOURCES})
list(REMOVE_ITEM KIR_SQL_BRIDGE_SOURCES ${KIR_WINDOWS_COMPILED_ONLY})
if(NOT EXISTS ${KIR_SQLITE_SOURCE} OR NOT EXISTS ${KIR_EXPAT_SOURCE_DIR}/lib/xmlparse.c)
  message(FATAL_ERROR "SQLite's and expat's sources are missing from ${KIR_WINDOWS_SOURCES_DIR}: "
                      "run scripts/install-deps.sh")
endif()

# The options of the program's SQLite: JSON (built in), FTS3 and FTS5, R*Tree, DBSTAT, STAT4,
# column metadata and URI file names.
add_library(kir_sqlite STATIC ${KIR_SQLITE_SOURCE})
target_include_directories(kir_sqlite SYSTEM PUBLIC ${KIR_WINDOWS_SOURCES_DIR}/sqlite3)
target_compile_definitions(kir_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_ENABLE_FTS3
    SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS5 SQLITE_ENABLE_RTREE
    SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ENABLE_STAT4 SQLITE_ENABLE_COLUMN_METADATA SQLITE_USE_URI=1)
# Their own code is not under test: built without the host's warnings, and without optimisation,
# which compiles the amalgamation in less than half the time of -O1 (the tests' few statements run
# as quickly either way).
target_compile_options(kir_sqlite PRIVATE -O0 -w)

add_library(kir_expat STATIC ${KIR_EXPAT_SOURCE_DIR}/lib/xmlparse.c
                             ${KIR_EXPAT_SOURCE_DIR}/lib/xmlrole.c
                             ${KIR_EXPAT_SOURCE_DIR}/lib/xmltok.c)
target_include_directories(kir_expat SYSTEM PUBLIC ${KIR_EXPAT_SOURCE_DIR}/lib)
target_compile_definitions(kir_expat PUBLIC XML_STATIC PRIVATE XML_DTD XML_NS)
target_compile_options(kir_expat PRIVATE -O0 -w)

list(APPEND KIR_WINDOWS_LINKED ${KIR_SQL_BRIDGE_SOURCES} src/lib/commands/itunes_xml_reader.cpp)

# The searches' case folding: Debian has no MinGW-w64 build of ICU, so the Windows program carries
# a table of ICU's folds (case_fold_table.cpp), made here by tools/foldtable, built with the build
# machine's own compiler against its ICU (icu-uc, libicu-dev); the Linux tests compare that table
# with ICU for every letter.
list(APPEND KIR_WINDOWS_LINKED ${KIR_TABLE_FOLD_SOURCES} ${CMAKE_BINARY_DIR}/generated/fold_table.inc)
find_program(KIR_BUILD_MACHINE_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(KIR_PKG_CONFIG NAMES pkg-config REQUIRED NO_CMAKE_FIND_ROOT_PATH)
execute_process(COMMAND env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR ${KIR_PKG_CONFIG}
                        --cflags --libs icu-uc
                OUTPUT_VARIABLE KIR_ICU_FLAGS OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(KIR_ICU_FLAGS UNIX_COMMAND "${KIR_ICU_FLAGS}")
set(KIR_FOLD_TABLE_TOOL ${CMAKE_BINARY_DIR}/kir-fold-table)
set(KIR_FOLD_TABLE ${CMAKE_BINARY_DIR}/generated/fold_table.inc)
add_custom_command(
  OUTPUT ${KIR_FOLD_TABLE}
  COMMAND ${KIR_BUILD_MACHINE_CXX} -O1 -o ${KIR_FOLD_TABLE_TOOL}
          ${CMAKE_SOURCE_DIR}/tools/foldtable/main.cpp ${KIR_ICU_FLAGS}
  COMMAND ${KIR_FOLD_TABLE_TOOL} > ${KIR_FOLD_TABLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/foldtable/main.cpp
  COMMENT "Making the fold table from the build machine's ICU")
set_property(SOURCE src/lib/core/case_fold_table.cpp APPEND PROPERTY OBJECT_DEPENDS
             ${KIR_FOLD_TABLE})

add_library(kir_windows_core STATIC ${KIR_WINDOWS_LINKED})
target_include_directories(kir_windows_core PUBLIC src/lib ${CMAKE_BINARY_DIR}/generated)
target_include_directories(kir_windows_core SYSTEM PUBLIC ${KIR_CHECK_INCLUDE})
target_precompile_headers(kir_windows_core PRIVATE <nlohmann/json.hpp> <string> <vector>)
# The known folders are shell32's and ole32's; the credentials (the secret store) and the registry
# advapi32's; the digest of the computer's identity bcrypt's (CNG).
target_link_libraries(kir_windows_core PUBLIC kir_sqlite kir_expat shell32 ole32 uuid bcrypt)

# What only compiles: each source read and checked whole (templates instantiated too) without
# making code. The library is one of objects, so nothing links what was never made.
add_library(kir_windows_check OBJECT ${KIR_WINDOWS_COMPILED_ONLY})
target_include_directories(kir_windows_check PRIVATE src/lib ${CMAKE_BINARY_DIR}/generated)
target_include_directories(kir_windows_check SYSTEM PRIVATE ${KIR_CHECK_INCLUDE})
set_source_files_properties(${KIR_WINDOWS_COMPILED_ONLY} PROPERTIES COMPILE_OPTIONS -fsyntax-only)

if(KIR_BUILD_TESTS)
  # GoogleTest from its sources (Debian's googletest package), built by the same compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # The tests whose subject is portable and that need no POSIX call of their own (nor the URL
  # parser: the capability, the content policy and the bulk path's addresses stay with Linux),
  # and the tests of Windows' own rules (tests/cpp/windows/).
  set(KIR_WINDOWS_TEST_SOURCES
      tests/cpp/command_table_test.cpp
      tests/cpp/file_answer_test.cpp
      tests/cpp/message_check_test.cpp
      tests/cpp/sql_bridge_test.cpp
      tests/cpp/sql_transaction_test.cpp
      tests/cpp/utc_date_test.cpp
      tests/cpp/windows/not_built.cpp)
  file(GLOB KIR_WINDOWS_OWN_TESTS CONFIGURE_DEPENDS tests/cpp/windows/*_test.cpp)
  list(APPEND KIR_WINDOWS_TEST_SOURCES ${KIR_WINDOWS_OWN_TESTS})
  add_executable(kir_windows_tests ${KIR_WINDOWS_TEST_SOURCES})
  target_include_directories(kir_windows_tests PRIVATE tests/cpp)
  target_link_libraries(kir_windows_tests PRIVATE kir_windows_core gtest gtest_main)
  target_precompile_headers(kir_windows_tests PRIVATE <nlohmann/json.hpp> <gtest/gtest.h> <string>
                            <vector>)
  # One file to copy or run anywhere: the C and C++ run-time libraries and the thread library are
  # linked in, so Wine needs no MinGW DLL beside it.
  target_link_options(kir_windows_tests PRIVATE -static)
  target_compile_options(kir_windows_tests PRIVATE -O0)
endif()
